// The 8-bit streams, decoded by Debian's libjpeg-turbo.
constexpr bool kTwelveBit = false;
#define JPEG_ORACLE_SUITE JpegOracleTest
#include "output/jpeg_oracle_cases.h"
