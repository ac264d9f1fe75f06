// The page-language decoder on 12-bit JPEG objects, decoded by the 12-bit libjpeg of this program.
#include <gtest/gtest.h>

#include "support/prcl3_decoder.h"
