// The print-mode model over any host records, resolved through the sample model's linked tables.
// Input: a flag byte (bit 0 a cut record, bit 1 a trim record, bit 2 job information), the print
// structure's bytes (its pointer words are replaced here), then the media options, the cut and trim
// records and the job information, each in as many bytes as its version says, then the job
// information's byte arrays and texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine_records.h"
#include "core/link_rsc_dll.h"
#include "core/prt_mode.h"
#include "fuzz/fuzz_support.h"
#include "qre_resource.h"
#include "support/link_table_writer.h"
#include "support/sample_model_links.h"

namespace {

// Takes a record of the version its first bytes state, in a block of exactly that many bytes.
template <typename Record>
bool take_record(qrfuzz::Front &in, size_t (*size_of)(uint32_t), int (*convert)(const Record *, Record *), Record *out)
{
    if (in.rest_size() < 2) return false;
    const size_t bytes = size_of(qr::record_version(in.rest()));
    if (bytes == 0 || bytes > in.rest_size()) return false;
    const qrfuzz::Exact image(in.rest(), bytes);
    for (size_t i = 0; i < bytes; ++i) in.u8();
    return convert(reinterpret_cast<const Record *>(image.data()), out) == 1;
}

// A block of `count` bytes (the input's next ones, zeros where it ends) and a terminating zero,
// kept until the input is done.
template <typename T>
T *take_block(qrfuzz::Front &in, size_t count, std::vector<std::unique_ptr<char[]>> &blocks)
{
    blocks.emplace_back(new char[count + 1]());
    for (size_t i = 0; i < count && in.rest_size() != 0; ++i) blocks.back()[i] = static_cast<char>(in.u8());
    return reinterpret_cast<T *>(blocks.back().get());
}

void attach_job_texts(qrfuzz::Front &in, tagJOBDATA_6 *job, std::vector<std::unique_ptr<char[]>> &blocks)
{
    const auto bytes = [&](uint8_t *tagJOBDATA_6::*p, int32_t tagJOBDATA_6::*n) {
        if (job->*n <= 0 || (in.u8() & 1) == 0) {
            job->*p = nullptr;
            return;
        }
        const size_t count = std::min(static_cast<size_t>(job->*n), in.rest_size());
        job->*p = take_block<uint8_t>(in, count, blocks);
        job->*n = static_cast<int32_t>(count);
    };
    bytes(&tagJOBDATA_6::lpInkSetData, &tagJOBDATA_6::NumInkSetData);
    bytes(&tagJOBDATA_6::lpHDDOption, &tagJOBDATA_6::NumHDDOption);
    // A text with a positive size holds at least that many bytes; otherwise it ends at its zero.
    const auto text = [&](char *tagJOBDATA_6::*p, int32_t tagJOBDATA_6::*n) {
        const uint8_t how = in.u8();
        if ((how & 1) == 0) {
            job->*p = nullptr;
            return;
        }
        const size_t count = std::min(job->*n > 0 ? static_cast<size_t>(job->*n) : size_t{how} >> 1, in.rest_size());
        job->*p = take_block<char>(in, count, blocks);
        if (job->*n > 0) job->*n = static_cast<int32_t>(count);
    };
    text(&tagJOBDATA_6::lpszOwnerName, &tagJOBDATA_6::OwnerNameSize);
    text(&tagJOBDATA_6::lpszDocName, &tagJOBDATA_6::DocNameSize);
    text(&tagJOBDATA_6::lpszHostName, &tagJOBDATA_6::HostNameSize);
    text(&tagJOBDATA_6::lpszVenderInfo, &tagJOBDATA_6::VenderInfoSize);
    text(&tagJOBDATA_6::lpszOsVerInfo, &tagJOBDATA_6::OsVerInfoSize);
    text(&tagJOBDATA_6::lpszMediaInfo, &tagJOBDATA_6::MediaInfoSize);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const qrtest::LoadedLinkTables tables(qrtest::sample_model_links());
    qrfuzz::Front in(data, size);
    const uint8_t flags = in.u8();
    tagPRTSTRUCT3_12 ps;
    if (in.rest_size() < sizeof(ps)) return 0;
    std::memcpy(&ps, in.rest(), sizeof(ps));
    for (size_t i = 0; i < sizeof(ps); ++i) in.u8();
    ps.lpRemoteCmd = nullptr;
    ps.lpCutCmdData = nullptr;
    ps.lpSBString = nullptr;
    ps.lpMediaOpt = nullptr;
    ps.lpJobData = nullptr;
    ps.lpTrimInfo = nullptr;
    ps.lpHeadInfo = nullptr;
    ps.lpszHMM_File = nullptr;
    ps.lpBRSData = nullptr;
    ps.lpInkInfo_Tbl = nullptr;
    ps.lpCheckFunc = nullptr;
    ps.lpIsv = nullptr;

    tagMEDIAOPT_8 media;
    if (take_record(in, qr::mediaopt_size, GetMEDIAOPT, &media)) ps.lpMediaOpt = &media;
    std::vector<std::unique_ptr<char[]>> blocks;
    if (flags & 1) ps.lpCutCmdData = take_block<tagCUTCMD>(in, sizeof(tagCUTCMD), blocks);
    if (flags & 2) ps.lpTrimInfo = take_block<tagTRIMINFO>(in, sizeof(tagTRIMINFO), blocks);
    tagJOBDATA_6 job;
    if ((flags & 4) && take_record(in, qr::jobdata_size, GetJOBDATA, &job)) {
        attach_job_texts(in, &job, blocks);
        ps.lpJobData = &job;
    }

    CLinkRscDLL links(nullptr, 0);
    try {
        CPrtMode model(&ps, &links);
        model.RefreshInitPage(static_cast<int>(flags >> 4));
    } catch (const char *) {
        // A refused structure is an answer; only a crash or a leak is a finding.
    }
    return 0;
}
