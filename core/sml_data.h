// Dot counts of one ink plane: the number of small, medium and large dots. The job object keeps one
// array of these for the job and one for the page; the command generator reports the job's at the end.
#ifndef QRELL_CORE_SML_DATA_H
#define QRELL_CORE_SML_DATA_H

#include <cstdint>

struct tagSMLDATA {
    uint32_t small;
    uint32_t medium;
    uint32_t large;
};

static_assert(sizeof(tagSMLDATA) == 12, "tagSMLDATA is 12 bytes");

#endif
