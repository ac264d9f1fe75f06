// One picture of qrdecode, written a row at a time as qrtest::ImageWriter writes it (the same PNG,
// PGM, PPM or PAM pixels; a four-channel picture as an RGB preview in PNG), where a run of equal
// rows costs next to nothing in a PNG: the run's deflate data is made once for one row, with the
// compressor's history cut before it, and then repeated, so that the blank rows of a page cost a
// few dozen bytes each whatever its width. Without zlib (the i386 build) and in PNM every row is
// written out in full.
#ifndef QRELL_TOOLS_PICTURE_FILE_H
#define QRELL_TOOLS_PICTURE_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "support/image/image_file.h"

namespace qrtool {

class PictureFile {
public:
    PictureFile();
    ~PictureFile(); // a picture not closed is removed
    PictureFile(PictureFile &&) noexcept;
    PictureFile &operator=(PictureFile &&) noexcept;

    // Whether runs of equal rows cost next to nothing in this format on this build.
    static bool runs_are_cheap(qrtest::ImageFormat format);

    // Creates the file and writes the header; false (nothing made) with the reason in `error`.
    bool open(const std::string &path, qrtest::ImageFormat format, const qrtest::ImageShape &shape, std::string *error);
    // Writes the next row (width x channels bytes); false once the file has failed.
    bool put(const uint8_t *row) { return put(row, 1); }
    // Writes `count` rows, each equal to `row`.
    bool put(const uint8_t *row, uint64_t count);
    // Ends the picture; false when a write or the close failed, or rows are missing: the file is
    // then removed and `error` receives the reason.
    bool close(std::string *error);

private:
    struct Png;
    qrtest::ImageWriter plain_;
    std::unique_ptr<Png> png_;
};

} // namespace qrtool

#endif
