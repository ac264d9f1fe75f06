// A job around a command generator for tests: print parameters, a resolved print mode whose gates
// and lists all say "nothing", media options that report exactly the options a test switches on,
// a packet-mode spooler over the fake spool function, and a fixed clock (2026-12-13 22:05:09).
#ifndef QRELL_TEST_SUPPORT_CMD_JOB_H
#define QRELL_TEST_SUPPORT_CMD_JOB_H

#include <memory>
#include <string>

#include "core/media_opt.h"
#include "core/prtinfo.h"
#include "core/tolvi_spooler.h"
#include "output/mw_cmd.h"
#include "output/mw_cmd_prcl2.h"
#include "support/fake_spool.h"
#include "support/spool_sections.h"

namespace qrtest {

class CmdJob {
public:
    CmdJob();

    tagPRTSTRUCT3_12 prt{};
    tagPRTINFOSTRUCT info{};
    tagMEDIAOPT_8 media_record{}; // version 8; `field` starts empty
    tagCUTCMD cut{1, 0, 0, 0};
    tagTRIMINFO trim{};
    tagJOBDATA_6 job{};
    bool with_cut = false;
    bool with_trim = false;
    bool with_job = false;
    FakeSpool fake;

    // Switches an ex_option bit of the print mode (by its bit number).
    void ex(int bit, bool on = true) { info.ex_option_bit[bit] = on ? 1 : 0; }

    // Builds the generator over the current records (the copies are taken now).
    template <class T>
    std::unique_ptr<T> make()
    {
        media.Init(&media_record);
        spooler = std::make_unique<CTolviSpooler>(1, &FakeSpool::spool, fake.param());
        auto g = std::make_unique<T>(&prt, &info, spooler.get(), &media, with_cut ? &cut : nullptr,
                                     with_trim ? &trim : nullptr, with_job ? &job : nullptr);
        g->SetClock(&FixedClock);
        return g;
    }

    // Flushes the spooler and renders everything sent since the last call.
    std::string sent();

    static void FixedClock(QRF_LOCALTIME *now);

    CMediaOpt media;
    std::unique_ptr<CTolviSpooler> spooler;

private:
    size_t seen_ = 0;
};

// The example raster page: paper 2800 x 4000, print area 2700 x 3800 (extended 2750 x 3900),
// margins 40 x 50, trim area 2600 x 3700; with the job's 720 x 720 from 360 x 360 the unit factors
// are 20.
void example_page(CmdJob &job);

// A raster generator with the margin corrections 10 (top) and 20 (bottom).
template <class T>
std::unique_ptr<T> make_raster(CmdJob &job)
{
    auto g = job.make<T>();
    g->SetMarginValue(10, 20);
    return g;
}

// The raster generator of one command level (0 the default, 1 and 2 the reduced levels), with the
// margin corrections of make_raster.
std::unique_ptr<CMWCmd_PRCL2> make_raster_level(CmdJob &job, int level);

// Wire text of commands that many expectations share.
inline const std::string kEnterRemote = " 1B 28 52 08 00 00 \"REMOTE1\" ";
inline const std::string kLeaveRemote = " 1B 00 00 00 ";
std::string le32_text(uint32_t v);
std::string dim_text(uint32_t width, uint32_t length);
std::string format_text(uint32_t top, uint32_t bottom);
std::string length_text(uint32_t length);

// The host's raw remote commands as the print parameters point at them.
struct RemoteCmdRecord {
    const uint8_t *data;
    int32_t length;
};

} // namespace qrtest

#endif
