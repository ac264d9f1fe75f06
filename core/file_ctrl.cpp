/*
 * Holds one file's bytes in a Mem_Alloc block: Open loads it and marks the object loaded, and
 * Close, which the destructor also calls, frees it so that another file can be opened.
 */
#include "core/file_ctrl.h"

#include <unistd.h>

#include "core/engine_services.h"
#include "core/regular_file.h"

CFILECTRL::~CFILECTRL()
{
    Close();
}

int CFILECTRL::Open(const char *path)
{
    if (state_ == 1 || path == nullptr) return 0;
    void *data = CopyToMemoryFromFile(path);
    if (data == nullptr) return 0;
    data_ = data;
    state_ = 1;
    return 1;
}

int CFILECTRL::Close()
{
    if (state_ != 1) return 0;
    Mem_Free(data_);
    data_ = nullptr;
    size_ = 0;
    state_ = 0;
    return 1;
}

void *CFILECTRL::CopyToMemoryFromFile(const char *path)
{
    int64_t size = 0;
    const int fd = qr::open_regular(path, &size);
    if (fd < 0) return nullptr;
    void *block = nullptr;
    if (size > 0 && size <= kMaxFileSize) {
        block = Mem_Alloc(static_cast<int32_t>(size));
        // A file that shrank after it was sized delivers fewer bytes: what arrived is not the file.
        if (block != nullptr && qr::read_at(fd, block, static_cast<size_t>(size), 0) != static_cast<size_t>(size)) {
            Mem_Free(block);
            block = nullptr;
        }
    }
    ::close(fd);
    // The size is stored here and not in Open, so a direct call changes size_ while data_ stays as
    // it was; that caller owns the returned block.
    if (block != nullptr) size_ = static_cast<int32_t>(size);
    return block;
}
