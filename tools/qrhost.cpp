// qrhost: a small command-line host that drives the library through its exported host API.
#include <cstdio>

#include "qrcg.h"

int main(int argc, char **argv)
{
    int32_t major = 0;
    int32_t minor = 0;
    qrcgGetVersion(&major, &minor);
    std::printf("libQrell_VX_K5200R %d.%d\n", static_cast<int>(major), static_cast<int>(minor));
    return 0;
}
