// The host API over whole jobs of the sample model: options chosen by name from the library's own
// lists (or as free text), then job, page, line and end calls in the order the input gives, with
// lines of any length, a stream that may take short counts or fail, and the release at the end.
// Calls out of order must answer with a code; after the release every host block is back.
// Input: option settings (a count, then for each a keyword index and a choice index, or free
// text), the stream's behaviour, then one operation byte after another with its arguments.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "core/intent_x.h"
#include "fuzz/fuzz_support.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

constexpr int kMaxOps = 40;
constexpr int kMaxLines = 24; // lines per input, so that one input stays quick

// The page sizes a choice from the list stands for. Every line and the page's end cost in
// proportion to the page's width, so the named sizes of 36 in (and the tall ones, whose end
// pads many rasters) would make a run of inputs slow; these keep the kinds the list has (custom,
// roll, sheet, cut sheet from the feeder) and the edges of the custom limits, at most 8.5 in wide.
constexpr const char *kPageSizes[] = {"custom.4x5in",   "custom.3.51x5in",    "custom.3.5x5in", "custom.36.1x5in",
                                      "custom.5x4.9in", "custom.101.6x127mm", "A4_Roll",        "A4_ASF",
                                      "A4_Sheet",       "Letter_Roll",        "Letter_Sheet",   "B5_ASF"};

const qrtest::TempFile &ModelFile()
{
    static const qrtest::TempFile file{qrtest::sample_model_resource()};
    return file;
}

std::string Text(qrfuzz::Front &in, size_t limit)
{
    const size_t n = std::min<size_t>(in.u8() % (limit + 1), in.rest_size());
    std::string s(reinterpret_cast<const char *>(in.rest()), n);
    for (size_t i = 0; i < n; ++i) in.u8();
    s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
    return s;
}

void SetOptions(qrfuzz::Front &in)
{
    int32_t count = 0;
    if (qrcgGetOptionList(&count, nullptr) != 0 || count <= 0) return;
    std::vector<const char *> keywords(static_cast<size_t>(count));
    if (qrcgGetOptionList(&count, keywords.data()) != 0) return;
    for (int settings = in.u8() % 8; settings > 0; --settings) {
        const uint8_t k = in.u8();
        const char *keyword = keywords[k % keywords.size()];
        if (k & 0x80) { // free text, as a custom page size is given
            const std::string choice = Text(in, 24);
            qrcgSetPrintOption(keyword, choice.c_str());
            continue;
        }
        if (std::string(keyword) == "PageSize") {
            qrcgSetPrintOption(keyword, kPageSizes[in.u8() % std::size(kPageSizes)]);
            continue;
        }
        int32_t choices = 0;
        if (qrcgGetChoiceList(keyword, &choices, nullptr) != 0 || choices <= 0) continue;
        std::vector<const char *> list(static_cast<size_t>(choices));
        if (qrcgGetChoiceList(keyword, &choices, list.data()) != 0) continue;
        qrcgSetPrintOption(keyword, list[in.u8() % list.size()]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    qrtest::QrcgTestHost host;
    host.count_only = true;
    qrcg_reset_stream_error_for_tests();
    if (qrcgInitialize("sample", &host.callbacks()) != 0) qrfuzz::fail("the host API did not start");
    qrcgSetResource(QRCG_RESOURCE_FILE, ModelFile().c_str());
    qrcgSetPrintOption("PageSize", "custom.4x5in"); // the smallest page the option handler takes
    SetOptions(in);
    const uint8_t stream = in.u8();
    host.take_at_most = stream & 0x0F;
    if (stream & 0x80) host.failures.fail_at(1 + in.u8());
    // The band driver's path is the input's, not the machine's: the per-ink workers (an instance
    // and a thread per ink, each made at the page's start) for one input in four, one thread for
    // the rest, which costs far less per page.
    const int policy = CIntentX::SetPerInkPolicyForTests((stream >> 5 & 3) == 3 ? 1 : 0);

    std::vector<uint8_t> line;
    int lines = 0;
    for (int op = 0; op < kMaxOps && in.rest_size() > 0; ++op) {
        const uint8_t code = in.u8(); // the operation in the low bits, its variants in the high ones
        const int operation = (code & 0x0F) % 6;
        switch (operation) {
        case 0: {
            const std::string name = Text(in, 16);
            qrcgStartJob(qrtest::QrcgTestHost::stream(), (code & 0x80) ? nullptr : name.c_str());
            break;
        }
        case 1: qrcgStartPage(); break;
        case 2: { // a line of any length up to twice the page width
            int32_t width = 0;
            qrcgGetPageAttribute(0, &width);
            int32_t length = static_cast<int32_t>(in.u16() % (2 * std::clamp(width, 1, 8192) * 3 + 1));
            if (code & 0x40) length = -1 - length; // a length no line has
            line.assign(size_t(std::max(length, 1)), 0);
            const size_t n = std::min(line.size(), in.rest_size());
            std::copy(in.rest(), in.rest() + n, line.begin());
            for (size_t i = 0; i < n && i < 32; ++i) in.u8();
            if (++lines <= kMaxLines) qrcgRasterOut((code & 0x80) ? nullptr : line.data(), length, 0);
            break;
        }
        case 3: qrcgEndPage((code & 0x80) ? 1 : 0); break;
        case 4: qrcgEndJob(); break;
        default: { // attribute queries and option changes between jobs
            int32_t value = 0;
            qrcgGetPageAttribute(static_cast<int8_t>(in.u8()), &value);
            if (code & 0x80) SetOptions(in);
            break;
        }
        }
    }
    qrcgRelease();
    CIntentX::SetPerInkPolicyForTests(policy);
    if (host.live_blocks() != 0) qrfuzz::fail("the host API kept host blocks after its release");
    qrcg_reset_stream_error_for_tests();
    return 0;
}
