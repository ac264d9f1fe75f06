// CMWCmd_PGCL: job and page command sequences of the page-printer back end. No image data is sent;
// a page start carries the set-up group only when the page's colour options differ from the last.
#ifndef QRELL_OUTPUT_MW_CMD_PGCL_H
#define QRELL_OUTPUT_MW_CMD_PGCL_H

#include <climits>

#include "output/mw_cmd.h"

class CMWCmd_PGCL : public CMWCmd {
public:
    // Stored before the first page of a job: no real option equals it, so the first page always
    // carries the set-up group.
    static constexpr int32_t kNoOption = INT32_MIN;

    using CMWCmd::CMWCmd;
    ~CMWCmd_PGCL() override = default;

    void SendStartDocCmd(int continuing) override;
    void SendStartPageCmd(int pages) override;
    void SendEndPageCmd() override;
    void SendEndDocCmd() override;
    void SetColorOption(int brightness, int contrast, int saturation, int red, int green, int blue, int gamma) override;
    void ResetColorOption();

    bool ColorOptionChanged() const { return changed_ != 0; }

private:
    void SendPrintArea();

    int32_t brightness_ = kNoOption;
    int32_t contrast_ = kNoOption;
    int32_t saturation_ = kNoOption;
    int32_t red_ = kNoOption;
    int32_t green_ = kNoOption;
    int32_t blue_ = kNoOption;
    int32_t gamma_ = kNoOption;
    int32_t changed_ = 0;
};

#endif
