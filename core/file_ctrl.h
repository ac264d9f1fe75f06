// CFILECTRL: one file's whole contents in memory, for the correction engine, the calibration
// files and the halftone front. The files come from outside (the host names them, a tool writes
// them), so a file is read whole exactly once and never beyond a size bound.
#ifndef QRELL_CORE_FILE_CTRL_H
#define QRELL_CORE_FILE_CTRL_H

#include <cstdint>

class CFILECTRL {
public:
    // The largest file loaded; a larger one is refused like a missing one.
    static constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

    CFILECTRL() = default;
    virtual ~CFILECTRL();
    CFILECTRL(const CFILECTRL &) = delete;
    CFILECTRL &operator=(const CFILECTRL &) = delete;

    // Loads the file at path; 1, or 0 (nothing loaded) when a file is already loaded, the path is
    // null, or the file is missing, not a regular file, empty, too large, unreadable or shorter
    // than its size said.
    int Open(const char *path);
    // Frees the contents; 1, or 0 when nothing was loaded.
    int Close();

    // A new Mem_Alloc block with the whole file, its size kept; null when it cannot be loaded.
    void *CopyToMemoryFromFile(const char *path);

    bool IsLoaded() const { return state_ == 1; }
    void *GetData() const { return data_; }
    int32_t GetSize() const { return size_; }

private:
    int32_t state_ = 0;
    void *data_ = nullptr;
    int32_t size_ = 0;
};

#endif
