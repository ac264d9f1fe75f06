// The print-mode model over any linked tables: every sample print mode at every resolution and
// speed is resolved through the tables of the input. Input: a resource file (its type-3000 entries
// are the tables).
#include <cstdint>
#include <cstring>

#include "core/link_rsc_dll.h"
#include "core/prt_mode.h"
#include "fuzz/fuzz_support.h"
#include "qre_resource.h"
#include "support/sample_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using R = qrtest::SampleResource;
    static qrfuzz::InputFile file;
    file.write(data, size);
    if (qre_resLoadFile(file.path()) != 0) return 0;
    CLinkRscDLL links(nullptr, 0);
    for (const R::Mode &mode : R::kModes) {
        for (const R::Resolution &res : R::kResolutions) {
            for (bool high_speed : {false, true}) {
                tagMEDIAOPT_8 media;
                std::memset(&media, 0, sizeof(media));
                media.version = 8;
                const tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(mode, res, high_speed, &media);
                try {
                    CPrtMode model(&ps, &links);
                    model.RefreshInitPage(0);
                    model.RefreshInitPage(1);
                } catch (const char *) {
                    // A refused model is an answer; only a crash or a leak is a finding.
                }
            }
        }
    }
    qre_resUnLoadFile();
    return 0;
}
