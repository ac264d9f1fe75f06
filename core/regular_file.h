// Reading files the engine is handed by path (the resource container, calibration and correction
// files): only regular files are opened, never blocking on a FIFO or device put in their place.
#ifndef QRELL_CORE_REGULAR_FILE_H
#define QRELL_CORE_REGULAR_FILE_H

#include <cstddef>
#include <cstdint>

namespace qr {

// Opens a regular file for reading; -1 otherwise. Its size goes to *size.
int open_regular(const char *path, int64_t *size);

// Reads up to n bytes at offset; returns how many arrived.
size_t read_at(int fd, void *buffer, size_t n, int64_t offset);

} // namespace qr

#endif
