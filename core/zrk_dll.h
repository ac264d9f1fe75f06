// Binding of the halftone library. The job object makes it once per set-up and releases it at the
// end; the halftone front calls the library through it.
#ifndef QRELL_CORE_ZRK_DLL_H
#define QRELL_CORE_ZRK_DLL_H

#include "core/cdll.h"

class CZRKDLL : public CDLL {
public:
    explicit CZRKDLL(const char *file_name) : CDLL(&name_, 1), name_(file_name) {}
    ~CZRKDLL() override = default;
    CZRKDLL(const CZRKDLL &) = delete;
    CZRKDLL &operator=(const CZRKDLL &) = delete;

private:
    const char *name_;
};

#endif
