// Decodes streams with libjpeg-turbo (the 8-bit library, or the 12-bit build for the 12-bit test
// program, whichever jpeglib.h is on the include path). Any warning or error is reported.
#ifndef QRELL_TESTS_OUTPUT_JPEG_ORACLE_H
#define QRELL_TESTS_OUTPUT_JPEG_ORACLE_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef QR_HAVE_JPEG_ORACLE
#include <jpeglib.h>
#endif

namespace jpegtest {

struct Decoded {
    bool ok = false;
    std::string message; // first warning or the error
    int warnings = 0;
    int width = 0, height = 0, components = 0, precision = 0;
    std::vector<int> samples;                    // interleaved, row-major
    std::vector<std::vector<int>> firstBlockRow; // per component: DC of every block of block row 0
};

#ifndef QR_HAVE_JPEG_ORACLE
// No decoder for this target: the oracle tests skip before they decode.
inline Decoded Decode(const std::vector<uint8_t> &, bool = false, bool = false)
{
    Decoded result;
    result.message = "no decoder";
    return result;
}
#else
namespace detail {
struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
    Decoded *result;
};
inline void OnError(j_common_ptr cinfo)
{
    auto *mgr = reinterpret_cast<ErrorMgr *>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    mgr->result->message = text;
    longjmp(mgr->jump, 1);
}
inline void OnMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return; // trace messages
    auto *mgr = reinterpret_cast<ErrorMgr *>(cinfo->err);
    if (mgr->result->warnings++ == 0) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        mgr->result->message = text;
    }
}
} // namespace detail

// Decodes to samples (float IDCT, colour converted to RGB for three components unless
// `keepYCbCr`) or, with `coefficients`, reads the quantised DC coefficients of the first block row
// instead.
inline Decoded Decode(const std::vector<uint8_t> &stream, bool coefficients = false, bool keepYCbCr = false)
{
    Decoded result;
    jpeg_decompress_struct cinfo{};
    detail::ErrorMgr err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::OnError;
    err.pub.emit_message = detail::OnMessage;
    err.result = &result;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        result.ok = false;
        return result;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    result.width = static_cast<int>(cinfo.image_width);
    result.height = static_cast<int>(cinfo.image_height);
    result.components = cinfo.num_components;
    result.precision = cinfo.data_precision;
    if (coefficients) {
        jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo);
        for (int c = 0; c < cinfo.num_components; ++c) {
            jpeg_component_info *comp = &cinfo.comp_info[c];
            JBLOCKARRAY rows =
                (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], 0, 1, FALSE);
            std::vector<int> dcs;
            for (JDIMENSION b = 0; b < comp->width_in_blocks; ++b) dcs.push_back(rows[0][b][0]);
            result.firstBlockRow.push_back(dcs);
        }
    } else {
        cinfo.dct_method = JDCT_FLOAT;
        if (keepYCbCr && cinfo.jpeg_color_space == JCS_YCbCr) cinfo.out_color_space = JCS_YCbCr;
        jpeg_start_decompress(&cinfo);
        const int rowSamples = static_cast<int>(cinfo.output_width) * cinfo.output_components;
        result.components = cinfo.output_components;
        result.samples.resize(static_cast<size_t>(rowSamples) * cinfo.output_height);
        std::vector<JSAMPLE> row(static_cast<size_t>(rowSamples));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rp = row.data();
            const int y = static_cast<int>(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, &rp, 1);
            for (int i = 0; i < rowSamples; ++i)
                result.samples[static_cast<size_t>(y) * rowSamples + i] = row[static_cast<size_t>(i)];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    result.ok = result.warnings == 0;
    return result;
}

#endif // QR_HAVE_JPEG_ORACLE

} // namespace jpegtest

#endif // QRELL_TESTS_OUTPUT_JPEG_ORACLE_H
