/*
 * Prepares a fake host with the sample resources and default request records, then drives the
 * halftone library through its setup. The constructor only fills in state, so a caller can alter
 * the records before start() reads them. start() finds the print mode, then builds the colour
 * manager, the controller and the table set in that order, each from the results before it. All of
 * them share the one memory manager, which is made from the host's callbacks and deleted by the
 * destructor.
 */
#include "support/sample_ht_job.h"

#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"
#include "support/colour_fixtures.h"
#include "support/sample_model.h"

namespace qrtest {

SampleHtJob::SampleHtJob(int32_t maxWidth)
{
    using R = SampleResource;
    mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    host.add_resource(R::kIndexTableId, sample_index_table());
    host.add_resource(R::kLutId, sample_lut_resource());
    host.add_resource(R::kSmlId, sample_sml_resource());
    host.add_resource(R::kRateId, sample_rate_resource());
    host.add_resource(R::kDitherSwitchId, sample_dither_switch());
    host.add_resource(R::kDitherMatrixId, sample_dither_matrix());
    host.add_resource(R::kDitherOffsetId, sample_dither_offset());
    const R::Mode &mode = R::kModes[0];
    const R::Resolution &res = R::kResolutions[0];
    // Positional initialisation: the values must stay in the field order of ZRK_HALFTONE_INFO.
    ht = {mode.colour_set,
          SampleModel::kMediaIndex,
          R::kDocType,
          R::kSubType,
          SampleModel::kHalftoneType,
          res.x,
          res.y,
          SampleModel::kOutputBits,
          0,
          1,
          0};
    image = ImageInfo(3, 1, 1, 0, maxWidth);
    opt.second_doc_type = -1;
    opt.gamma = -1;
    opt.mono_gamma = 220;
    job = DefaultJobValues();
    for (int i = 0; i < 12; ++i) job.duty0[i] = job.duty1[i] = 1024;
}

SampleHtJob::~SampleHtJob()
{
    // The host is still alive here, as members are destroyed after this body, so its callbacks
    // outlast the manager made from them.
    ZRKDeleteMemMgr(mgr);
}

ZRKHtController *SampleHtJob::start()
{
    ZRKResReadController *rc = ZRKCreateResReadController(host.callbacks_ptr(), mgr);
    if (rc == nullptr) return nullptr;
    ZRKHtController *hc = nullptr;
    if (ZRKFindPrintMode(rc, &ht, &opt) == 0) {
        clr = ZRKCreateClrMgr(ht.color_set_id, ht.out_bit, ZRKGetBlackInkCode(rc), mgr);
        if (clr != nullptr && ZRKReadAllResource(rc, clr) == 0)
            hc = ZRKCreateHtController(&image, &ht, &opt, &job, clr, mgr);
        // needs is filled by this call and must be complete before the table set is built from it.
        if (hc != nullptr && ZRKGetHtTableNeeds(hc, &needs) == 0) {
            const ZRKPRCL2Inputs in{rc, &needs, &ht, &opt, &job, host.callbacks_ptr(), 0, "DUTY_FACTOR_MODE"};
            data = ZRKCreatePRCL2Data(&in, clr, mgr);
        }
    }
    // The reader is released on success and failure alike, before the result is checked.
    ZRKDeleteResReadController(rc);
    // data is set only once hc exists, so on a first call this one null test covers every earlier
    // failure.
    if (data == nullptr || ZRKSetResourceData(hc, data, clr, mgr) != 0) return nullptr;
    return hc;
}

} // namespace qrtest
