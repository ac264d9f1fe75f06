// A fake halftone library behind the library binding, and an output module that keeps copies of
// the lines handed to it. The fake's colour conversion and halftoning are simple functions of the
// pixel, the line number, the position and the ink, so a test can tell which source row, which line
// number and which ink produced every dot, and the per-ink path (conversion on the main instance,
// halftoning on one instance per ink) gives exactly the dots of the one-instance path.
#ifndef QRELL_TEST_SUPPORT_FAKE_ZRK_H
#define QRELL_TEST_SUPPORT_FAKE_ZRK_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/mw_output.h"
#include "zrk.h"

namespace qrtest {

class FakeZrk {
public:
    // Installs itself behind every library binding made while it lives; a second fake takes over
    // until it goes.
    explicit FakeZrk(int inks = 4);
    ~FakeZrk();
    FakeZrk(const FakeZrk &) = delete;
    FakeZrk &operator=(const FakeZrk &) = delete;

    // The ink value the fake converts a pixel to, and the dot byte it halftones a value to (one
    // byte per dot; 0 = no dot). A white RGB pixel (or a zero CMYK or ink pixel) gives no dot.
    static uint8_t InkValue(int input_kind, const uint8_t *pixel, int ink);
    static uint8_t Dot(uint8_t value, int line, int x, int ink);

    int inks;
    // Creation fails (code 20001) for these document types.
    std::set<int32_t> refused_doc_types;
    // Creation makes the instance but its job start fails (code 202, the handle stored).
    std::set<int32_t> start_failing_doc_types;
    // The n-th halftoning call on an ink instance (counting from 0) fails with 8254; -1: never.
    std::atomic<int> fail_ink_call{-1};
    int32_t dot_count_result = 0;
    // The least ink value any pixel converts to: above 0, white paper takes ink (as a tinted-paper
    // table may make it), and a row with nothing to print in its input format still has dots.
    uint8_t white_ink = 0;
    // Each instance's dots also depend on the lines it halftoned before, since its page start or
    // the last break in the line numbers, as error diffusion's do: a path gives the one-instance
    // dots only if each ink's instance halftoned the same lines.
    bool carry = false;

    struct Create {
        ZRK_IMAGE_INFO image;
        ZRK_HALFTONE_INFO halftone;
        ZRK_OPTION_INFO option;
        const void *callbacks;
        void *context;
        int32_t kinds;
    };
    struct Step {
        int instance; // 0 = main
        int lines;
        int width;
        int first;
        int line;
        bool attributes;
        bool same_rows; // two lines given the same planes (and attribute row): one source row twice
    };
    std::vector<Create> creates;
    std::vector<Step> steps;       // main-instance halftoning calls
    std::vector<Step> conversions; // main-instance colour conversions
    std::vector<std::string> calls;
    // Main-instance steps as "H" and the source rows of its lines (read back through RowOf), shared
    // with a RecordingOutput so the order of steps and hand-overs shows.
    std::vector<std::string> events;
    // A source row's identity: its first sample is 200 - row; a white row reads as -1.
    static bool SameRows(const void **in, const uint8_t **attributes, int lines, int entries)
    {
        if (lines != 2) return false;
        for (int k = 0; k < entries; ++k)
            if (in[k] != in[entries + k]) return false;
        return attributes == nullptr || attributes[0] == attributes[1];
    }
    static int RowOf(uint8_t first_sample) { return first_sample == 255 ? -1 : 200 - first_sample; }
    int32_t ink_failure = 5001;
    // The tone-table stream the main instance hands out, and the code it answers with.
    std::vector<uint8_t> slut{'S', 'L', 'U', 'T', 1, 2, 3, 4};
    int32_t slut_result = 0;
    int deleted = 0;
    int live() const { return live_; }

private:
    friend struct FakeZrkEntries;
    std::mutex mu_;
    int live_ = 0;
    int ink_calls_ = 0;
    FakeZrk *previous_;
};

// Keeps a copy of every line handed on: position, and the plane bytes of each raster line.
class RecordingOutput : public COutModule {
public:
    RecordingOutput(int planes, unsigned bytes_per_plane_line, std::vector<std::string> *events = nullptr)
        : planes_(planes),
          bytes_(bytes_per_plane_line),
          events_(events)
    {}

    struct Line {
        unsigned position;
        bool blank;
        std::vector<uint8_t> bytes; // planes x bytes per plane line; empty for a blank line
        bool operator==(const Line &) const = default;
    };
    std::vector<Line> lines;
    std::vector<std::pair<unsigned, unsigned>> raster_calls; // lines, position
    int fail_at = -1;                                        // the n-th RasterOut fails with -2001

    int RasterOut(unsigned count, unsigned position, unsigned char **raster, unsigned stride) override;
    int EmptyRasterOut(unsigned count, unsigned position) override;

    // Printed lines only, by position.
    std::vector<Line> Printed() const;

private:
    int planes_;
    unsigned bytes_;
    std::vector<std::string> *events_;
};

} // namespace qrtest

#endif
