// The 8-bit streams, decoded by Debian's libjpeg-turbo.
constexpr bool kTwelveBit = false;
#include "output/jpeg_oracle_cases.h"
