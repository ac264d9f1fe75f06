// qrhost: a small command-line host that drives the library through its exported API.
//   qrhost                    prints the library version
//   qrhost <resource-file>    also loads the file through the library and lists its entries
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "qrcg.h"
#include "qre_resource.h"

namespace {

uint32_t le(const std::vector<uint8_t> &b, uint64_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<uint64_t>(i)];
    return v;
}

// Lists the entries of the container as the library indexes them: numeric 32-byte headers from
// offset 32, each followed by its data padded to 4 bytes. Entries with a zero marker are skipped.
int list_entries(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrhost: cannot read %s\n", path);
        return 1;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::printf("%-6s %-6s %10s  %s\n", "type", "id", "size", "read");
    uint64_t pos = 32;
    int count = 0;
    while (pos + 32 <= file.size()) {
        const uint32_t size = le(file, pos, 4);
        const uint32_t header = le(file, pos + 4, 4);
        const uint32_t type_marker = le(file, pos + 8, 2), type = le(file, pos + 10, 2);
        const uint32_t name_marker = le(file, pos + 12, 2), id = le(file, pos + 14, 2);
        if (header != 32) {
            std::printf("(entry header of %u bytes at offset %llu: listing ends)\n", header,
                        static_cast<unsigned long long>(pos));
            break;
        }
        if (type_marker != 0 && name_marker != 0) {
            uint32_t got = 0;
            void *data = qre_GetResource(static_cast<int32_t>(id), static_cast<int32_t>(type), &got);
            std::printf("%-6u %-6u %10u  %s\n", type, id, size, data != nullptr ? "ok" : "FAILED");
            qre_FreeResource(data);
            ++count;
        }
        pos += 32 + static_cast<uint64_t>(size) + (4 - size % 4) % 4;
    }
    std::printf("%d entries\n", count);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int32_t major = 0;
    int32_t minor = 0;
    qrcgGetVersion(&major, &minor);
    std::printf("libQrell_VX_K5200R %d.%d\n", static_cast<int>(major), static_cast<int>(minor));
    if (argc < 2) return 0;

    const char *path = argv[1];
    const int32_t loaded = qre_resLoadFile(path);
    if (loaded != 0) {
        std::fprintf(stderr, "qrhost: the library could not load %s (%d)\n", path, static_cast<int>(loaded));
        return 1;
    }
    std::printf("resource file %s\n", path);
    const int result = list_entries(path);
    qre_resUnLoadFile();
    return result;
}
