// The calibration-file loader over any file: it is loaded whole, exactly as long as it is, or
// refused. Input: the file.
#include <cstdint>
#include <cstring>

#include "core/engine_services.h"
#include "core/file_ctrl.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qrfuzz::InputFile file;
    file.write(data, size);
    CFILECTRL ctrl;
    const int opened = ctrl.Open(file.path());
    if (opened != (size != 0 ? 1 : 0)) qrfuzz::fail("a file was loaded or refused against its size");
    if (opened == 1) {
        if (static_cast<size_t>(ctrl.GetSize()) != size || std::memcmp(ctrl.GetData(), data, size) != 0)
            qrfuzz::fail("the loaded contents differ from the file");
        if (ctrl.Open(file.path()) != 0) qrfuzz::fail("a second load over a loaded file");
    }
    ctrl.Close();
    return 0;
}
