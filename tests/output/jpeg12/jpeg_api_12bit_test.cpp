// The 12-bit streams, decoded by a 12-bit build of Debian's libjpeg-turbo source.
constexpr bool kTwelveBit = true;
#define JPEG_ORACLE_SUITE JpegOracle12BitTest
#include "output/jpeg_oracle_cases.h"
