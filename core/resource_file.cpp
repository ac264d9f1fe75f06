// Resource-file loader. The container's headers and sizes are outside input: every entry is
// bounded by the bytes the file really holds, offsets are 64-bit, and nothing is allocated for
// more data than the file can deliver.
#include "core/resource_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/regular_file.h"
#include "core/resource_cursor.h"

namespace qr {

namespace {

constexpr int64_t kFirstEntry = 32; // the conventional empty entry comes first
constexpr size_t kHeaderSize = 32;
constexpr uint16_t kNumericMarker = 0xFFFF;
constexpr size_t kMaxPath = 255;

struct ResInfo {
    std::vector<ResIndexEntry> index;
    char path[kMaxPath + 1];
};

ResInfo QRE_gResInfo;

// Ids travel as 16-bit values and are printed sign-extended.
int printable_id(uint16_t id)
{
    return static_cast<int16_t>(id);
}

// Builds the index of an open file. Returns false only when memory ran out.
bool build_index(int fd, int64_t file_size, std::vector<ResIndexEntry> &index)
{
    int64_t pos = kFirstEntry;
    for (;;) {
        uint8_t header[kHeaderSize];
        if (pos > file_size || read_at(fd, header, kHeaderSize, pos) < kHeaderSize) break;

        ResourceCursor fields(header, kHeaderSize);
        const uint32_t data_size = fields.u32();
        const uint32_t header_size = fields.u32();
        const uint16_t type_marker = fields.u16();
        const uint16_t type_id = fields.u16();
        const uint16_t name_marker = fields.u16();
        const uint16_t name_id = fields.u16();

        // Named (string) types and ids come with longer headers; without a parser for them the
        // rest of the file cannot be walked, so indexing ends here.
        const bool marker_ok =
            (type_marker == 0 || type_marker == kNumericMarker) && (name_marker == 0 || name_marker == kNumericMarker);
        if (header_size != kHeaderSize || !marker_ok) {
            err_msg("RES MGR : Unsupported entry header at offset %lld in %s\n", static_cast<long long>(pos),
                    QRE_gResInfo.path);
            break;
        }

        const int64_t data_offset = pos + static_cast<int64_t>(kHeaderSize);
        if (type_marker != 0 && name_marker != 0) {
            try {
                index.push_back({name_id, type_id, data_offset, data_size});
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        // An entry that runs past the end of the file is the last one there can be.
        if (static_cast<int64_t>(data_size) > file_size - data_offset) break;
        const int64_t padding = (4 - static_cast<int64_t>(data_size % 4)) % 4;
        pos = data_offset + static_cast<int64_t>(data_size) + padding;
    }
    return true;
}

void *lookup(int32_t id, int32_t type, uint32_t *size_out)
{
    const uint16_t want_id = static_cast<uint16_t>(id);
    const uint16_t want_type = static_cast<uint16_t>(type);

    int64_t file_size = 0;
    const int fd = open_regular(QRE_gResInfo.path, &file_size);
    if (fd < 0) {
        err_msg("RES MGR : FR - Failed to open %s\n", QRE_gResInfo.path);
        return nullptr;
    }

    const ResIndexEntry *found = nullptr;
    for (const ResIndexEntry &e : QRE_gResInfo.index) {
        if (e.name_id == want_id && e.type_id == want_type) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        ::close(fd);
        err_msg("RES MGR : Failed to locate [%d, %d]\n", printable_id(want_type), printable_id(want_id));
        return nullptr;
    }

    // The file may have changed since it was indexed; never ask for more than it now holds.
    const int64_t available = file_size > found->data_offset ? file_size - found->data_offset : 0;
    void *buffer = nullptr;
    size_t got = 0;
    if (static_cast<int64_t>(found->size) <= available) {
        buffer = std::calloc(found->size == 0 ? 1 : found->size, 1);
        if (buffer != nullptr) got = read_at(fd, buffer, found->size, found->data_offset);
    } else {
        got = static_cast<size_t>(available);
    }
    ::close(fd);
    if (buffer == nullptr || got < found->size) {
        std::free(buffer);
        err_msg("RES MGR : FR - Could not read %d bytes (%d bytes read) [%d], [%d]\n",
                static_cast<int32_t>(found->size), static_cast<int32_t>(got), printable_id(want_type),
                printable_id(want_id));
        return nullptr;
    }
    if (size_out != nullptr) *size_out = found->size;
    return buffer;
}

} // namespace

const std::vector<ResIndexEntry> &res_index()
{
    return QRE_gResInfo.index;
}

const char *res_loaded_path()
{
    return QRE_gResInfo.path;
}

void err_msg(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

} // namespace qr

using qr::QRE_gResInfo;

extern "C" int32_t qre_resLoadFile(const char *path)
{
    // A failed load never leaves the previous file's index behind: lookups would otherwise serve
    // another file's tables to the new job.
    std::vector<qr::ResIndexEntry>().swap(QRE_gResInfo.index);
    if (path == nullptr || std::strlen(path) > qr::kMaxPath) {
        qr::err_msg("RES MGR : Failed to open Res File %s\n", path != nullptr ? path : "(null)");
        return -1;
    }
    std::memcpy(QRE_gResInfo.path, path, std::strlen(path) + 1);

    int64_t file_size = 0;
    const int fd = qr::open_regular(path, &file_size);
    if (fd < 0) {
        qr::err_msg("RES MGR : Failed to open Res File %s\n", path);
        return -1;
    }
    std::vector<qr::ResIndexEntry> index;
    const bool ok = qr::build_index(fd, file_size, index);
    ::close(fd);
    if (!ok) {
        qr::err_msg("RES MGR : Low Mem...Bailing out");
        return -2;
    }
    QRE_gResInfo.index.swap(index);
    return 0;
}

extern "C" int32_t qre_resUnLoadFile(void)
{
    std::vector<qr::ResIndexEntry>().swap(QRE_gResInfo.index);
    return 0;
}

extern "C" void *qre_FindResource(int32_t id, int32_t type)
{
    return qr::lookup(id, type, nullptr);
}

extern "C" void *qre_GetResource(int32_t id, int32_t type, uint32_t *size)
{
    return qr::lookup(id, type, size);
}

extern "C" int32_t qre_FreeResource(void *buffer)
{
    std::free(buffer);
    return 0;
}

extern "C" void *qre_LoadResource(void *handle, void *value)
{
    return value;
}

extern "C" void *qre_LockResource(void *buffer)
{
    return buffer;
}
