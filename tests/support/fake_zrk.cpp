/*
 * Imitates the halftone library with simple arithmetic, so a test can work out each expected dot,
 * and records the raster output that follows. FakeZrk installs a table of static functions; an
 * instance is created, fed pages and lines, and deleted through it, with all of them reporting to
 * the current fake. The first instance logs its halftoning steps and events, while later ones only
 * count their calls under a lock. RecordingOutput sits at the receiving end and can write into an
 * event list as well, which shows the order of its calls.
 */
#include "support/fake_zrk.h"

#include <algorithm>
#include <cstring>

#include "core/zrk_dll.h"

namespace qrtest {

namespace {

FakeZrk *g_fake = nullptr;

// What a handle really points to: a copy of the image record, the position of its creation in the
// creates list, and the state carried from line to line.
struct Instance {
    ZRK_IMAGE_INFO image;
    int index;
    // With FakeZrk::carry: per ink, what the lines halftoned since the last break in the line
    // numbers leave for the next line.
    int last_line = -1;
    uint32_t carry[16] = {};
};

} // namespace

struct FakeZrkEntries {
    static FakeZrk &F() { return *g_fake; }

    static int32_t GetDefaultValue(ZRK_OPTION_INFO *option)
    {
        *option = {};
        option->gamma = -1;
        option->second_doc_type = -1;
        return 0;
    }
    static int32_t Rough(int32_t, int8_t *codes, const void *)
    {
        for (int i = 0; i < F().inks; ++i) codes[i] = static_cast<int8_t>(i + 1);
        return F().inks;
    }
    static int32_t Create(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                          const ZRK_OPTION_INFO *option, const void *callbacks, int32_t kinds)
    {
        FakeZrk &f = F();
        const auto *cb = static_cast<const ZRK_CALLBACK_FUNC *>(callbacks);
        // Stored before the outcome is decided, so refused creations are listed too. The callback
        // record must not be null, because its context is read here.
        f.creates.push_back({*image, *halftone, *option, callbacks, cb->context, kinds});
        f.calls.push_back("CreateInstance");
        // A refusal writes no handle and leaves the live count alone, so there is nothing to
        // delete.
        if (f.refused_doc_types.count(halftone->doc_type) != 0) return 20001;
        // The index is the place in creates, so a refused creation uses up a number as well.
        auto *in = new Instance{*image, static_cast<int>(f.creates.size()) - 1};
        *handle = reinterpret_cast<ZRKInstance *>(in);
        ++f.live_;
        // Code 202 comes with a valid handle that is counted as live, and the caller still has to
        // delete it.
        return f.start_failing_doc_types.count(halftone->doc_type) != 0 ? 202 : 0;
    }
    static int32_t Delete(ZRKInstance *handle)
    {
        delete reinterpret_cast<Instance *>(handle);
        --F().live_;
        ++F().deleted;
        return 0;
    }
    static int32_t SetBRS(ZRKInstance *, const ZRK_BRS_FUNC *)
    {
        F().calls.push_back("SetBRSFunc");
        return 0;
    }
    static int32_t StartPage(ZRKInstance *handle, const int32_t *)
    {
        auto *inst = reinterpret_cast<Instance *>(handle);
        inst->last_line = -1;
        std::fill(std::begin(inst->carry), std::end(inst->carry), 0u);
        F().calls.push_back("StartPage");
        return 0;
    }
    static int32_t Reset(ZRKInstance *, const int32_t *)
    {
        F().calls.push_back("ResetSwitchingPos");
        return 0;
    }
    static int32_t Halftone(ZRKInstance *handle, uint8_t **out, int32_t *flag, const void **in,
                            const uint8_t **attributes, int32_t width, int32_t first, int32_t lines, int32_t line)
    {
        FakeZrk &f = F();
        const auto *inst = reinterpret_cast<Instance *>(handle);
        const ZRK_IMAGE_INFO &im = inst->image;
        // A later instance whose input is one separate plane per ink. Its samples are used as they
        // are, without gathering a pixel first.
        const bool ink_instance = inst->index != 0 && im.input_kind > 100 && im.pixel_step == 1;
        // The number of input pointers per line: 3 or 4 for those kinds, otherwise the kind less
        // 100, so 106 means 6.
        const int entries = im.input_kind == 3 ? 3 : (im.input_kind == 4 ? 4 : im.input_kind - 100);
        if (inst->index == 0) {
            // Steps and events are written without the lock, so calls on the first instance must
            // not overlap.
            f.steps.push_back({0, lines, width, first, line, attributes != nullptr,
                               FakeZrk::SameRows(in, attributes, lines, entries)});
            std::string event = "H";
            for (int l = 0; l < lines; ++l) {
                if (l > 0) event += ',';
                // Two lines whose first pixels decode to rows 4 and 5 give the event "H4,5".
                event += std::to_string(FakeZrk::RowOf(Pixel(in, l, entries, first, im.pixel_step)[0]));
            }
            f.events.push_back(event);
        } else {
            std::lock_guard<std::mutex> lock(f.mu_);
            // The number is counted from zero over all later instances together, so 0 fails the
            // first such call. Only the counter is under the lock; the halftoning itself may run
            // in parallel.
            if (f.ink_calls_++ == f.fail_ink_call) return f.ink_failure;
        }
        int dots = 0;
        auto *state = reinterpret_cast<Instance *>(handle);
        if (f.carry && line != state->last_line + 1) std::fill(std::begin(state->carry), std::end(state->carry), 0u);
        for (int l = 0; l < lines; ++l) {
            for (int c = 0; c < f.inks; ++c) {
                uint8_t *plane = out[l * f.inks + c];
                // An ink without an output plane gets no dots and its carry stays as it was.
                if (plane == nullptr) continue;
                uint32_t sum = 0;
                for (int x = 0; x < width; ++x) {
                    uint8_t value;
                    if (ink_instance)
                        value = static_cast<const uint8_t *>(in[l * entries + c])[first + x];
                    else
                        value = Ink(im.input_kind, Pixel(in, l, entries, first + x, im.pixel_step), c);
                    // Sums the value before the carry is mixed in, so the sum depends on the input
                    // alone.
                    sum += value;
                    // Blank pixels stay blank whatever the carry is, and the lowest bit keeps an
                    // inked pixel from turning into 0.
                    if (f.carry && value != 0) value = static_cast<uint8_t>((value ^ state->carry[c % 16]) | 1);
                    plane[first + x] = FakeZrk::Dot(value, line + l, first + x, c);
                    dots += plane[first + x] != 0;
                }
                // Each line's carry depends on all lines since the last break, so skipped or
                // reordered lines change the dots after them. The unsigned product wraps by
                // definition, and the shift brings higher bits down into the byte used above.
                if (f.carry) state->carry[c % 16] = ((state->carry[c % 16] ^ sum) * 0x9E3779B1u) >> 8;
            }
        }
        state->last_line = line + lines - 1;
        if (flag != nullptr) *flag = dots != 0;
        return 0;
    }
    static uint8_t Ink(int input_kind, const uint8_t *pixel, int ink)
    {
        // white_ink acts as a lower limit: at 5, a pixel without ink yields 5. Samples read
        // directly by an ink instance do not pass through here.
        return std::max(FakeZrk::InkValue(input_kind, pixel, ink), F().white_ink);
    }
    // The samples of one pixel, gathered from the entries of one line; an entry without a plane (an
    // ink a per-ink instance does not halftone, as the library allows) reads as 0.
    static const uint8_t *Pixel(const void **in, int l, int entries, int x, int step)
    {
        // Each thread has its own buffer, so parallel calls do not mix. The next call on the same
        // thread overwrites it, so the result must be used before that.
        static thread_local uint8_t pixel[16];
        for (int k = 0; k < entries && k < 16; ++k) {
            const auto *plane = static_cast<const uint8_t *>(in[l * entries + k]);
            pixel[k] = plane != nullptr ? plane[static_cast<size_t>(x) * step] : 0;
        }
        return pixel;
    }
    static int32_t Convert(ZRKInstance *handle, uint8_t **ink_lines, int32_t *start, int32_t *length, const void **in,
                           const uint8_t **attributes, int32_t width, int32_t first, int32_t lines, int32_t line)
    {
        FakeZrk &f = F();
        const ZRK_IMAGE_INFO &im = reinterpret_cast<Instance *>(handle)->image;
        const int entries = im.input_kind == 3 ? 3 : (im.input_kind == 4 ? 4 : im.input_kind - 100);
        // Conversion threads call at once, each on its own instance.
        std::lock_guard<std::mutex> lock(f.mu_);
        f.conversions.push_back(
            {0, lines, width, first, line, attributes != nullptr, FakeZrk::SameRows(in, attributes, lines, entries)});
        for (int l = 0; l < lines; ++l)
            for (int c = 0; c < f.inks; ++c)
                for (int x = 0; x < width; ++x)
                    ink_lines[l * f.inks + c][first + x] =
                        Ink(im.input_kind, Pixel(in, l, entries, first + x, im.pixel_step), c);
        *start = first;
        *length = width;
        return 0;
    }
    static int32_t EndPage(ZRKInstance *)
    {
        F().calls.push_back("EndPage");
        return 0;
    }
    static int32_t Order(ZRKInstance *, int8_t *codes)
    {
        for (int i = 0; i < F().inks; ++i) codes[i] = static_cast<int8_t>(i + 1);
        return F().inks;
    }
    static int32_t BufferSize(ZRKInstance *, int32_t *) { return 0; }
    static int32_t DotCount(ZRKInstance *, uint32_t *counts, uint32_t)
    {
        for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) counts[i] = static_cast<uint32_t>(i + 1);
        return F().dot_count_result;
    }
    // The raw counts behind DotCount's thousands.
    static int32_t DotCount64(ZRKInstance *, uint64_t *counts)
    {
        for (int i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) counts[i] = static_cast<uint64_t>(i + 1) * 1000;
        return F().dot_count_result;
    }
    static int32_t Slut(ZRKInstance *, uint8_t **data, int32_t *size)
    {
        *data = F().slut.empty() ? nullptr : F().slut.data();
        *size = static_cast<int32_t>(F().slut.size());
        // Data and size are already written at this point, even when the chosen result is a
        // failure.
        return F().slut_result;
    }
};

namespace {

// Filled by position, so the order must match the members of ZrkEntryPoints. Reset comes after
// Slut, not beside the other page functions.
const ZrkEntryPoints kFakeTable{FakeZrkEntries::GetDefaultValue,
                                FakeZrkEntries::Rough,
                                FakeZrkEntries::Create,
                                FakeZrkEntries::Delete,
                                FakeZrkEntries::SetBRS,
                                FakeZrkEntries::StartPage,
                                FakeZrkEntries::Halftone,
                                FakeZrkEntries::Convert,
                                FakeZrkEntries::EndPage,
                                FakeZrkEntries::Order,
                                FakeZrkEntries::BufferSize,
                                FakeZrkEntries::DotCount,
                                FakeZrkEntries::Slut,
                                FakeZrkEntries::Reset,
                                FakeZrkEntries::DotCount64};

} // namespace

// Fakes may be nested: the new one takes over and remembers the one before it. They must therefore
// be destroyed in reverse order.
FakeZrk::FakeZrk(int ink_count) : inks(ink_count), previous_(g_fake)
{
    g_fake = this;
    CZRKDLL::SetEntryPointsForTests(&kFakeTable);
}

FakeZrk::~FakeZrk()
{
    g_fake = previous_;
    // The table stays installed while an outer fake is still there to answer.
    if (g_fake == nullptr) CZRKDLL::SetEntryPointsForTests(nullptr);
}

uint8_t FakeZrk::InkValue(int input_kind, const uint8_t *pixel, int ink)
{
    // Kind 3 is inverted, so a sample of 200 gives 55. Inks beyond the channel count wrap round,
    // ink 3 reading channel 0 again.
    if (input_kind == 3) return static_cast<uint8_t>(255 - pixel[ink % 3]);
    if (input_kind == 4) return pixel[ink % 4];
    return pixel[ink % (input_kind - 100)];
}

uint8_t FakeZrk::Dot(uint8_t value, int line, int x, int ink)
{
    if (value == 0) return 0;
    return static_cast<uint8_t>((value ^ (line * 31 + x * 17 + ink * 5)) | 1);
}

// A letter and a number, built by appending: gcc 12 warns (falsely) of an overlapping copy on a
// literal added to a temporary string.
static std::string Event(char letter, unsigned number)
{
    std::string event(1, letter);
    event += std::to_string(number);
    return event;
}

int RecordingOutput::RasterOut(unsigned count, unsigned position, unsigned char **raster, unsigned stride)
{
    raster_calls.emplace_back(count, position);
    if (events_ != nullptr) events_->push_back(Event('R', count) + '@' + std::to_string(position));
    // fail_at counts calls from zero, and a negative value never fails. The failing call is in
    // raster_calls, but none of its lines are kept.
    if (fail_at >= 0 && static_cast<int>(raster_calls.size()) - 1 == fail_at) return -2001;
    for (unsigned i = 0; i < count; ++i) {
        Line line{position + i, false, {}};
        // Only the used bytes of each plane are joined, without the padding: with 10 bytes and a
        // stride of 12, plane 1 comes from offsets 12 to 21.
        for (int j = 0; j < planes_; ++j)
            line.bytes.insert(line.bytes.end(), raster[i] + static_cast<size_t>(j) * stride,
                              raster[i] + static_cast<size_t>(j) * stride + bytes_);
        lines.push_back(std::move(line));
    }
    return 0;
}

int RecordingOutput::EmptyRasterOut(unsigned count, unsigned position)
{
    if (events_ != nullptr) events_->push_back(Event('E', count));
    // Blank lines take their place among the others with a position but no bytes. These calls do
    // not count towards fail_at.
    for (unsigned i = 0; i < count; ++i) lines.push_back({position + i, true, {}});
    return 0;
}

std::vector<RecordingOutput::Line> RecordingOutput::Printed() const
{
    // The lines keep their order and positions, so blank stretches remain visible as jumps in the
    // position.
    std::vector<Line> out;
    for (const Line &l : lines)
        if (!l.blank) out.push_back(l);
    return out;
}

} // namespace qrtest
