// Types of the host's string and memory routines that the halftone library calls through its
// callback block (the library has no such routines of its own).
#ifndef QRELL_HTLIB_ZRK_HOST_FUNCS_H
#define QRELL_HTLIB_ZRK_HOST_FUNCS_H

#include <cstddef>

using ZRKStrcmpFunc = int (*)(const char *, const char *);
using ZRKStrncmpFunc = int (*)(const char *, const char *, size_t);
using ZRKStrcpyFunc = char *(*)(char *, const char *);
using ZRKAtoiFunc = int (*)(const char *);
using ZRKStrlenFunc = size_t (*)(const char *);
using ZRKMemcmpFunc = int (*)(const void *, const void *, size_t);
using ZRKMemcpyFunc = void *(*)(void *, const void *, size_t);

#endif
