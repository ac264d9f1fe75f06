// The line form's store of coded lines: the run-length estimate of a block codes each line it
// reads into the encoder's store, and a line that goes out as it was read is sent from there
// instead of being coded again. Checked against a run-length coder written here from the coding
// rules, the independent stream decoder, and the same pages printed with the store taken away.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/cpu_vector.h"
#include "passengine/icm_engine.h"
#include "passengine/qrc_encoder.h"
#include "support/engine_page.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

using irac::QrcEncoder;
using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

// The run-length coders from their steps, byte by byte: m the minimum run, `plus` the coder whose
// literals start at m bytes (the other starts them at the run found).
Bytes reference_code(const uint8_t *src, size_t n, size_t m, bool plus)
{
    if (m < 1) m = 1;
    Bytes out;
    size_t consumed = 0;
    long pending = -1;
    auto run_at = [&](size_t at, size_t limit) {
        size_t r = 1;
        while (r < limit && src[at + r] == src[at]) ++r;
        return r;
    };
    auto literal = [&](size_t len) {
        out.push_back(static_cast<uint8_t>(len - 1));
        out.insert(out.end(), src + consumed, src + consumed + len);
        consumed += len;
    };
    while (n - consumed >= m) {
        const size_t remaining = n - consumed;
        const size_t run = pending >= 0 ? size_t(pending) : run_at(consumed, std::min<size_t>(remaining, 128));
        pending = -1;
        if (run >= m) {
            out.push_back(static_cast<uint8_t>(1 - long(run)));
            out.push_back(src[consumed]);
            consumed += run;
            continue;
        }
        size_t len = plus ? m : run;
        for (;;) {
            if (len == remaining) {
                literal(len);
                break;
            }
            const size_t next = run_at(consumed + len, std::min<size_t>(remaining - len, 128));
            if (next >= m) {
                literal(len);
                pending = long(next);
                break;
            }
            if (len + next >= 128) {
                literal(127);
                pending = long(len + next - 127);
                break;
            }
            len += next;
        }
    }
    if (n > consumed) literal(n - consumed);
    return out;
}

Bytes reference_code(const Bytes &line, int8_t compression)
{
    return reference_code(line.data(), line.size(), size_t(compression < 0 ? -compression : compression),
                          compression > 0);
}

// Seeded lines of every kind: sparse, runs broken at odd places, dense, and lines that code larger
// than raw (no two neighbours equal, or pairs that a minimum run of 3 never takes).
std::vector<Bytes> seeded_lines(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<Bytes> lines;
    for (int kind = 0; kind < 5; ++kind)
        for (int copy = 0; copy < 3; ++copy) {
            Bytes b(n);
            for (size_t i = 0; i < n; ++i) {
                const uint32_t v = rng();
                switch (kind) {
                case 0: b[i] = v % 12 == 0 ? static_cast<uint8_t>(v >> 8) : 0; break;
                case 1: b[i] = static_cast<uint8_t>(i / (1 + v % 7 + copy * 40) % 2 ? 0x55 : 0); break;
                case 2: b[i] = v % 3 ? 0xFF : static_cast<uint8_t>(v >> 8); break;
                case 3: b[i] = static_cast<uint8_t>(i * 7 + 1 + copy); break;
                default: b[i] = static_cast<uint8_t>(i / 2 * 5 + copy); break;
                }
            }
            lines.push_back(b);
        }
    return lines;
}

class LineStore : public ::testing::Test {
protected:
    QrcEncoder *make(int8_t compression, int32_t bytes, int32_t lines)
    {
        QrcEncoder *e = nullptr;
        EXPECT_EQ(irac::QRC_Constructor_for_STM(&e, services, compression), 0);
        EXPECT_EQ(irac::QRC_StartPage_for_STM(e, bytes, 1), 0);
        e->esc->bits_per_dot = 2;
        encoder = e;
        return e;
    }
    void TearDown() override
    {
        irac::QRC_Destructor_for_STM(encoder);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }

    qrtest::QrfStub stub;
    irac::IracServices services = irac::make_services(stub.common());
    QrcEncoder *encoder = nullptr;
};

} // namespace

// Each line is sized through the store, then sent behind a coded 9-byte head; every other line
// goes out masked from a buffer of its own (not the data that was stored) and every third one is
// stored but sent after its data changed under a cleared store. What goes out is the coding of
// the line that was sent, the length the estimate gave is that coding's, and a store with room
// for a few lines sizes the rest as before.
TEST_F(LineStore, SentLinesAreTheCodingOfWhatWasSent)
{
    constexpr size_t kBytes = 150;
    struct Case {
        int8_t compression;
        int32_t store_lines; // the store's lines (its bytes: as many raw lines and one worst case)
    };
    const Case cases[] = {{1, 15}, {2, 15}, {3, 15}, {-1, 15}, {-3, 15}, {-5, 15}, {3, 2}, {-3, 0}};
    uint32_t seed = 4100;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "compression " << int(c.compression) << ", store of " << c.store_lines);
        stub.clear_output();
        QrcEncoder *e = make(c.compression, int32_t(kBytes), 1);
        ASSERT_EQ(irac::QRC_MakeLineStore(e, c.store_lines, int32_t(kBytes)), 0);
        std::vector<Bytes> lines = seeded_lines(kBytes, seed++);
        const std::vector<Bytes> masks = seeded_lines(kBytes, seed++);
        bool larger = false;
        irac::QRC_ClearLineStore(e);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Bytes ref = reference_code(lines[i], c.compression);
            larger |= ref.size() > kBytes;
            EXPECT_EQ(irac::QRC_StoreLineSize(e, int32_t(i), lines[i].data(), int32_t(kBytes)), int32_t(ref.size()))
                << "line " << i;
        }
        EXPECT_TRUE(larger) << "some line codes larger than raw";
        // The sent lines: masked ones from a work line, changed ones in place.
        Bytes work(kBytes);
        std::vector<Bytes> sent;
        Bytes zeros(kBytes, 0);
        ASSERT_EQ(irac::QRC_SendRasterImage_head(e, 0x01, int32_t(kBytes), int32_t(lines.size()), 1, zeros.data()), 0);
        const size_t head_end = stub.bytes().size();
        for (size_t i = 0; i < lines.size(); ++i) {
            const uint8_t *data = lines[i].data();
            if (i % 2 == 1) {
                for (size_t x = 0; x < kBytes; ++x) work[x] = static_cast<uint8_t>(lines[i][x] & masks[i][x]);
                data = work.data();
            }
            sent.emplace_back(data, data + kBytes);
            ASSERT_EQ(irac::QRC_SendRasterImage_data_stored(e, int32_t(i), data), 0) << "line " << i;
        }
        // After the store is cleared nothing of it is taken, even for the same data address.
        irac::QRC_ClearLineStore(e);
        for (size_t i = 0; i < lines.size(); i += 3) {
            lines[i][kBytes / 2] ^= 0x5A;
            sent.push_back(lines[i]);
            ASSERT_EQ(irac::QRC_SendRasterImage_data_stored(e, int32_t(i), lines[i].data()), 0) << "line " << i;
        }
        Bytes expected;
        for (const Bytes &s : sent) {
            const Bytes ref = reference_code(s, c.compression);
            expected.insert(expected.end(), ref.begin(), ref.end());
            // The reference coder agrees with the independent decoder.
            ASSERT_EQ(qrtest::decode_run_length(ref, kBytes), s);
        }
        const Bytes got(stub.bytes().begin() + long(head_end), stub.bytes().end());
        EXPECT_EQ(qrtest::to_hex(got), qrtest::to_hex(expected));
        irac::QRC_Destructor_for_STM(e);
        encoder = nullptr;
    }
}

// With a minimum run of 1 both coders write only run records, in the vector form sixteen single
// bytes at a time where they can. In both forms: lines of every length around the vector's width, single bytes broken by a run
// at every place, and seeded mixtures, coded into a buffer of exactly the worst case (the sanitizer
// sees a store past it), equal the reference coding, and the sizing-only form agrees.
TEST(RunLength, MinimumRunOfOneEqualsTheReference)
{
    qrtest::QrfStub stub;
    const irac::IracServices s = irac::make_services(stub.common());
    std::vector<Bytes> lines;
    for (size_t n = 1; n <= 50; ++n) {
        Bytes ramp(n);
        for (size_t i = 0; i < n; ++i) ramp[i] = static_cast<uint8_t>(i * 7 + 1);
        lines.push_back(ramp);
        for (size_t at = 0; at + 1 < n; at += 3) { // a run of 2 or 3 at every place
            Bytes b = ramp;
            b[at + 1] = b[at];
            if (at + 2 < n && at % 2) b[at + 2] = b[at];
            lines.push_back(b);
        }
    }
    std::mt19937 rng(6100);
    for (int k = 0; k < 60; ++k) {
        Bytes b(20 + rng() % 400);
        for (uint8_t &v : b) v = rng() % (2 + k % 5) == 0 ? static_cast<uint8_t>(rng()) : 0;
        lines.push_back(b);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng() % 6 ? i * 3 : 0x33);
        lines.push_back(b);
    }
    lines.push_back(Bytes(300, 0x11)); // runs longer than 128
    struct ResetLevel {
        ~ResetLevel() { qr::ResetCpuVectorLevelForTests(); }
    } reset;
    for (const qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()})
        for (int8_t compression : {1, -1, 0}) {
            SCOPED_TRACE(testing::Message() << "vector level " << int(level));
            qr::SetCpuVectorLevelForTests(level);
            QrcEncoder *sizer = nullptr;
            ASSERT_EQ(irac::QRC_Constructor_for_STM(&sizer, s, compression), 0);
            for (const Bytes &line : lines) {
                const int32_t n = static_cast<int32_t>(line.size());
                Bytes out(irac::QRC_WorstCaseSize(uint32_t(n), compression));
                const int32_t len = compression >= 0
                                        ? irac::QRC_RunLengthEncoding_Plus(s, line.data(), out.data(), n, compression)
                                        : irac::QRC_RunLengthEncoding_Minus(s, line.data(), out.data(), n, compression);
                ASSERT_GE(len, 0);
                out.resize(size_t(len));
                const Bytes ref = reference_code(line.data(), line.size(), 1, compression > 0);
                ASSERT_EQ(qrtest::to_hex(out), qrtest::to_hex(ref))
                    << "compression " << int(compression) << ", line " << qrtest::to_hex(line);
                if (compression != 0) {
                    EXPECT_EQ(irac::QRC_ClacRunLengthEncodingSize(sizer, line.data(), n), len);
                }
            }
            irac::QRC_Destructor_for_STM(sizer);
        }
    EXPECT_EQ(stub.live_blocks(), 0u);
}

// The store is two blocks: either failing gives the encoder's buffer code and leaves nothing
// allocated; without coding there is no store at all.
TEST_F(LineStore, FailingAllocationsOfTheStore)
{
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        QrcEncoder *e = make(-3, 64, 1);
        const size_t before = stub.live_blocks();
        stub.fail_alloc_at(n);
        EXPECT_EQ(irac::QRC_MakeLineStore(e, 20, 64), irac::QRC_ERR_BUFFER);
        EXPECT_EQ(stub.live_blocks(), before);
        EXPECT_EQ(e->store, nullptr);
        EXPECT_EQ(e->stored, nullptr);
        EXPECT_EQ(e->stored_count, 0);
        irac::QRC_Destructor_for_STM(e);
        encoder = nullptr;
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    QrcEncoder *e = make(0, 64, 1);
    const long calls = stub.allocations();
    EXPECT_EQ(irac::QRC_MakeLineStore(e, 20, 64), 0);
    EXPECT_EQ(stub.allocations(), calls);
    EXPECT_EQ(e->store, nullptr);
}

namespace {

// Seeded dots: sparse ones, whose lines code smaller than raw, and from raster `dense_from` on a
// dot on every position, of random sizes, so that those lines code larger than raw.
qrtest::DotPage seeded_page(int rasters, int dots, int dense_from, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < dots; ++x) {
                const uint32_t v = rng();
                if (y >= dense_from || v % 16 == 0) pg.at(p, y, x) = static_cast<uint8_t>(1 + v / 16 % 3);
            }
    return pg;
}

} // namespace

// Pages of the sample model's line-form weaves, unmasked and masked, one pass and four, the
// later rasters dense enough that their blocks go raw: every dot lands once
// at its place, every coded line in the stream is the reference coding of the line it decodes to,
// and the stream is byte for byte the one printed with the store taken away after the job start
// (every line then coded where it is sent).
TEST(IcmLineStore, PagesPrintAsWithoutTheStore)
{
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    struct Case {
        int weave;
        int rasters, dots, dense_from;
        int32_t left;
    };
    const Case cases[] = {
        {0, 400, 61, 200, 0},  // one pass, no masks
        {1, 400, 40, 200, 3},  // one pass, masks of alternate dots
        {5, 1600, 26, 800, 5}, // four passes, masks of rotated bytes
    };
    uint32_t seed = 5200;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "weave " << c.weave);
        const qrtest::DotPage pg = seeded_page(c.rasters, c.dots, c.dense_from, seed++);
        qrtest::EngineJobSetup j;
        j.key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[c.weave / 2].engine_key_1, c.weave % 2 == 0);
        j.left_offset = c.left;
        int8_t coding = 0;
        bool stored = false;
        j.after_start_page = [&](void *h) {
            const QrcEncoder *e = static_cast<irac::IcmInstance *>(h)->encoder;
            coding = e->esc->compression;
            stored = e->stored_count > 0;
            return 0;
        };
        const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.leaked, 0u);
        ASSERT_TRUE(stored);
        ASSERT_NE(coding, 0);

        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = R::kWeaves[c.weave].passes;
        opt.start_position = run.start;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), c.left), "");

        // Every 9-byte head's lines: coded ones are the reference coding of what they decode to.
        size_t coded = 0, raw = 0;
        size_t h = 0;
        for (const qrtest::StreamCommand &cmd : d.commands()) {
            if (cmd.name != "ESC i") continue;
            ASSERT_LT(h, d.heads().size());
            const qrtest::RasterHead &head = d.heads()[h++];
            if (head.mode == 0) {
                ++raw;
                continue;
            }
            ASSERT_EQ(head.mode, 1);
            ++coded;
            const uint8_t *p = run.stream.data() + cmd.offset + 9;
            size_t left = cmd.length - 9;
            for (uint32_t r = 0; r < head.rasters; ++r) {
                Bytes line;
                size_t used = 0;
                std::string error;
                ASSERT_TRUE(qrtest::decode_run_length(p, left, head.bytes_per_raster, line, &used, &error)) << error;
                const Bytes ref = reference_code(line, coding);
                ASSERT_EQ(qrtest::to_hex(Bytes(p, p + used)), qrtest::to_hex(ref)) << "head " << h << " line " << r;
                p += used;
                left -= used;
            }
            EXPECT_EQ(left, 0u);
        }
        EXPECT_GT(coded, 0u);
        EXPECT_GT(raw, 0u) << "blocks whose lines code larger than raw go raw";

        j.after_start_page = [&](void *h) {
            QrcEncoder *e = static_cast<irac::IcmInstance *>(h)->encoder;
            e->stored_count = 0;
            return 0;
        };
        const qrtest::EnginePageRun plain = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
        ASSERT_EQ(plain.status, 0);
        EXPECT_TRUE(run.stream == plain.stream) << "streams differ";
    }
}
