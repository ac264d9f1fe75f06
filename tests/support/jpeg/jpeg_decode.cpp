// One JPEG decoder of the page-language decoder, compiled once per sample precision against the
// libjpeg of that precision (QR_JPEG_DECODER_NAME names the function). Without a libjpeg the
// function reports every stream as not decoded, so programs link it on every target.
#include <string>
#include <vector>

#include "output/jpeg_oracle.h"
#include "support/prcl3_decoder.h"

namespace qrtest {

JpegSamples QR_JPEG_DECODER_NAME(const uint8_t *data, size_t size)
{
    JpegSamples out;
#ifndef QR_HAVE_JPEG_ORACLE
    (void)data;
    (void)size;
    out.message = "no JPEG decoder of this precision in this program";
#else
    const jpegtest::Decoded d = jpegtest::Decode(std::vector<uint8_t>(data, data + size), false, true);
    if (!d.ok) {
        out.malformed = true;
        out.message = d.message.empty() ? "refused by libjpeg" : d.message;
        return out;
    }
    out.decoded = true;
    out.width = static_cast<uint32_t>(d.width);
    out.height = static_cast<uint32_t>(d.height);
    out.components = static_cast<unsigned>(d.components);
    out.precision = static_cast<unsigned>(d.precision);
    out.samples.assign(d.samples.begin(), d.samples.end());
#endif
    return out;
}

} // namespace qrtest
