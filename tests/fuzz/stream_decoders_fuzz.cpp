// The print-stream decoders qrdecode runs on streams from anywhere: the raster stream decoder, in
// both its plane forms, and the page-language decoder (RHV2 and 8-bit JPEG objects, the
// page-printer mode). Input: a selector byte, then the stream.
// - selector bits 0-1: rasters between a command's rows (0: from the stream's ESC ( D), bits 2-3:
//   positions between dots (the same), bit 4: colour 3 as the staggered second row of colour 1,
//   bit 5: the head starts 7 rasters down.
// Properties: nothing is read or written outside the input and the decoders' own blocks; the
// commands listed lie end to end from the stream's first byte (to its last when it decodes); the
// packed planes hold exactly the byte-a-dot planes' dots, and the rolling form hands on exactly
// the rows of the pages held whole (or refuses a feed back past the head's reach); a stream cut
// short is told by the reason decode() gave, a job the next job's start cut short as that job's
// cut (the stream's first fault), and a whole one by its shape alone; every page image
// is as large as it says; every page, raster or page language, is one sheet of its own, in stream
// order.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "support/prcl3_decoder.h"
#include "support/stream_decoder.h"

namespace {

template <typename Decoder>
void CheckCommands(const Decoder &d, bool ok, size_t size)
{
    size_t end = 0;
    for (const qrtest::StreamCommand &c : d.commands()) {
        if (c.offset != end) qrfuzz::fail("a command does not begin where the one before it ends");
        if (c.length == 0 || c.length > size - c.offset) qrfuzz::fail("a command's length leaves the stream");
        end = c.offset + c.length;
    }
    if (ok && end != size) qrfuzz::fail("a stream that decodes has bytes no command covers");
    if (!ok && d.error().empty()) qrfuzz::fail("a refused stream without a reason");
    // A job that the next job's start cut short is the stream's first fault, whatever the rest of
    // the stream does; any other cut is the stream's end, or the decoding's reason.
    const std::string cut = d.truncation();
    const bool job_cut = cut.rfind("the job before the job start at byte ", 0) == 0;
    if (!ok && !cut.empty() && !job_cut && cut != d.error()) qrfuzz::fail("a cut that is not the decoding's reason");
    if (ok && !cut.empty() && !job_cut && cut.rfind("the stream ends ", 0) != 0)
        qrfuzz::fail("a whole stream's odd truncation");
}

void ComparePlanes(const qrtest::StreamDecoder &bytes, const qrtest::StreamDecoder &packed)
{
    if (bytes.pages().size() != packed.packed_pages().size() || !packed.pages().empty())
        qrfuzz::fail("the plane forms count other pages");
    if (bytes.printed_lines().size() != packed.printed_lines().size())
        qrfuzz::fail("the plane forms record other lines");
    std::vector<uint8_t> row;
    for (size_t k = 0; k < bytes.pages().size(); ++k) {
        const auto &want = bytes.pages()[k];
        const auto &got = packed.packed_pages()[k];
        if (want.size() != got.size()) qrfuzz::fail("the plane forms hold other colours");
        for (const auto &[colour, plane] : want) {
            const auto it = got.find(colour);
            if (it == got.end()) qrfuzz::fail("a colour missing from the packed planes");
            const qrtest::PackedPlane &q = it->second;
            if (plane.dots != q.dots || plane.collisions != q.collisions || plane.rows.size() != q.rows.size())
                qrfuzz::fail("the plane forms count other dots");
            size_t width = 0;
            for (const auto &[y, r] : plane.rows) {
                const auto qr = q.rows.find(y);
                if (qr == q.rows.end() || qr->second.size() != (r.size() + 3) / 4)
                    qrfuzz::fail("a packed row of another length");
                row.assign(r.size() + 4, 0xAA);
                q.unpack(y, row.data(), row.size());
                for (size_t x = 0; x < row.size(); ++x)
                    if (row[x] != (x < r.size() ? r[x] : 0)) qrfuzz::fail("a packed dot differs");
                width = std::max(width, r.size());
            }
            if (width != q.width) qrfuzz::fail("the packed width is not the rightmost dot's");
        }
    }
}

// The rolling form, which hands on the rows the head has left behind: every row once, and together
// the rows of the page held whole; or, where the stream feeds back further than the head reaches
// and inks a row handed on, a refusal that says so.
struct Gatherer : qrtest::StreamDecoder {
    explicit Gatherer(const qrtest::DecoderOptions &o) : StreamDecoder(o) {}
    bool rows_final(size_t index, int64_t below) override
    {
        if (handed.size() <= index) handed.resize(index + 1);
        for (const auto &[colour, plane] : packed_pages()[index])
            for (auto it = plane.rows.begin(); it != plane.rows.end() && it->first < below; ++it)
                if (!handed[index][colour].emplace(it->first, it->second).second) qrfuzz::fail("a row handed on twice");
        return true;
    }
    std::vector<std::map<uint8_t, std::map<int64_t, std::vector<uint8_t>>>> handed;
};

void CompareRolling(const qrtest::StreamDecoder &whole, bool whole_ok, const qrtest::DecoderOptions &options,
                    const uint8_t *data, size_t size)
{
    qrtest::DecoderOptions o = options;
    o.packed = o.rolling = true;
    Gatherer rolling(o);
    const bool ok = rolling.decode(data, size) && rolling.finish_rows();
    if (!ok && rolling.error().find("which the head had left behind") == std::string::npos) {
        if (whole_ok || rolling.error() != whole.error()) qrfuzz::fail("the rolling form refuses another stream");
    }
    if (!ok) return;
    if (!whole_ok) qrfuzz::fail("the rolling form decodes a refused stream");
    if (rolling.packed_pages().size() != whole.packed_pages().size())
        qrfuzz::fail("the rolling form counts other pages");
    for (size_t k = 0; k < whole.packed_pages().size(); ++k)
        for (const auto &[colour, plane] : whole.packed_pages()[k]) {
            const auto it = rolling.packed_pages()[k].find(colour);
            if (it == rolling.packed_pages()[k].end() || it->second.dots != plane.dots ||
                it->second.collisions != plane.collisions || it->second.width != plane.width)
                qrfuzz::fail("the rolling form counts other dots");
            const bool any = k < rolling.handed.size() && rolling.handed[k].count(colour);
            if (any ? rolling.handed[k].at(colour) != plane.rows : !plane.rows.empty())
                qrfuzz::fail("the rolling form hands on other rows");
        }
}

void CheckPageLanguage(const qrtest::Prcl3Decoder &d)
{
    for (const qrtest::Prcl3Page &p : d.pages()) {
        if (p.pixels.size() != size_t(p.width) * p.height * p.channels)
            qrfuzz::fail("a page image of another size than it states");
        for (const qrtest::Prcl3Object &o : p.objects)
            if (!o.pixels.empty() && o.pixels.size() != size_t(o.rows) * o.width * o.channels)
                qrfuzz::fail("an object image of another size than it states");
    }
}

// The sheets the page-language decoder counts are its raster pages and its page-language pages,
// each once, in stream order: each kind's sheets rise, and together they are 0 .. count - 1.
void CheckSheets(const qrtest::Prcl3Decoder &d)
{
    const qrtest::StreamDecoder &raster = d;
    if (raster.page_sheets().size() != raster.pages().size()) qrfuzz::fail("a raster page without its sheet");
    if (d.sheet_count() != raster.pages().size() + d.pages().size())
        qrfuzz::fail("the sheets are not the raster and page-language pages");
    if (d.sheets_begun() < d.sheet_count() || d.sheets_begun() > d.sheet_count() + 1)
        qrfuzz::fail("more sheets begun than opened and one more");
    std::vector<bool> seen(d.sheet_count(), false);
    const auto mark = [&](size_t sheet, size_t &last, bool first) {
        if (sheet >= seen.size() || seen[sheet] || (!first && sheet <= last)) qrfuzz::fail("a sheet counted twice");
        seen[sheet] = true;
        last = sheet;
    };
    size_t last = 0;
    for (size_t k = 0; k < raster.page_sheets().size(); ++k) mark(raster.page_sheets()[k], last, k == 0);
    for (size_t k = 0; k < d.pages().size(); ++k) mark(d.pages()[k].sheet, last, k == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const unsigned selector = in.u8();
    const qrfuzz::Exact stream(in.rest(), in.rest_size());

    qrtest::DecoderOptions options;
    options.nozzle_pitch = static_cast<int32_t>(selector & 3);
    options.dot_step = static_cast<int32_t>(selector >> 2 & 3);
    if (selector & 0x10) options.interleaved[3] = {1, 1, 2};
    options.start_position = selector & 0x20 ? 7 : 0;
    options.max_width = 4096; // a row of every dot position it may reach stays small
    options.record_lines = true;
    qrtest::StreamDecoder bytes(options);
    const bool ok = bytes.decode(stream.data(), stream.size());
    CheckCommands(bytes, ok, stream.size());
    options.packed = true;
    qrtest::StreamDecoder packed(options);
    if (packed.decode(stream.data(), stream.size()) != ok || packed.error() != bytes.error() ||
        packed.truncation() != bytes.truncation())
        qrfuzz::fail("the plane forms decode differently");
    ComparePlanes(bytes, packed);
    CompareRolling(packed, ok, options, stream.data(), stream.size());

    qrtest::Prcl3Options popt;
    popt.jpeg8 = &qrtest::DecodeJpeg8;
    popt.max_page_bytes = 1 << 22;
    options.packed = false;
    qrtest::Prcl3Decoder pages(popt, options);
    const bool pages_ok = pages.decode(stream.data(), stream.size());
    CheckCommands(pages, pages_ok, stream.size());
    CheckPageLanguage(pages);
    CheckSheets(pages);
    return 0;
}
