// Base of the library bindings. Every bound library is part of this shared library, so a binding
// loads nothing: it keeps the names it was given and its subclass stores entry-point addresses.
#ifndef QRELL_CORE_CDLL_H
#define QRELL_CORE_CDLL_H

#include <cstdint>

class CDLL {
public:
    CDLL(const char *const *names, int32_t count) : count_(count), names_(names) {}
    virtual ~CDLL() = default;

    int Load(const char *) { return 0; }
    void *GetInstanceHandle(int) { return nullptr; }

private:
    int32_t count_;
    const char *const *names_;
};

#endif
