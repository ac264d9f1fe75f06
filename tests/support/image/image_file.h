// Picture files of the tools: PNG, which any viewer shows, or the plain PNM forms (PGM, PPM and
// PAM). Rows are produced one at a time, so a page is never held whole.
#ifndef QRELL_TEST_SUPPORT_IMAGE_FILE_H
#define QRELL_TEST_SUPPORT_IMAGE_FILE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qrtest {

enum class ImageFormat { png, pnm };

// channels: 1 grey, 3 RGB, 4 CMYK ink amounts (0 no ink). PNG has no CMYK: such a picture is
// written as an RGB preview there and as a four-channel PAM in the PNM form.
struct ImageShape {
    uint32_t width = 0, height = 0;
    unsigned channels = 1;
};

// Fills row y (width * channels bytes) of the picture.
using ImageRows = std::function<void(uint32_t y, uint8_t *row)>;

// ".png"; ".pgm", ".ppm" or ".pam".
const char *image_extension(ImageFormat format, unsigned channels);

// Writes the picture to `path`. On failure the file is removed and `error` receives the reason
// (the system's where there is one). A PNG's data is deflated where the build has zlib and kept in
// stored blocks otherwise or when `stored` asks for them.
bool write_image(const std::string &path, ImageFormat format, const ImageShape &shape, const ImageRows &rows,
                 std::string *error, bool stored = false);

// The same picture given a row at a time, for pictures whose rows are made as a stream is read.
// A picture not closed after its last row is removed.
class ImageWriter {
public:
    ImageWriter();
    ImageWriter(ImageWriter &&) noexcept;
    ImageWriter &operator=(ImageWriter &&) noexcept;
    ~ImageWriter(); // a picture not closed is removed
    // Creates the file and writes the header; false (nothing made) with the reason in `error`.
    bool open(const std::string &path, ImageFormat format, const ImageShape &shape, std::string *error,
              bool stored = false);
    // Writes the next row (width * channels bytes); false once the file has failed (close() then
    // gives the reason).
    bool put(const uint8_t *row);
    // Ends the picture; false when a write or the close failed, or rows are missing: the file is
    // then removed and `error` receives the reason.
    bool close(std::string *error);
    bool is_open() const { return state_ != nullptr; }

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether this build deflates PNG data.
bool image_png_deflates();

} // namespace qrtest

#endif
