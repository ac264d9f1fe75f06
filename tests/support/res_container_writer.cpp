/*
 * Builds a container in memory as a run of 32-byte headers, each followed by its data padded to 4
 * bytes, and derives the broken forms by appending to or cutting that result. The offset
 * calculation repeats the layout of build(), so the two must change together. TempFile puts such
 * bytes on disk for code that opens a path.
 */
#include "support/res_container_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qrtest {

namespace {

// Writes 32 bytes whatever header_size says; that argument only sets the field, so an entry can
// declare 48 without moving its data.
void write_header(ByteWriter &w, uint32_t data_size, uint32_t header_size, uint16_t type_marker, uint16_t type,
                  uint16_t name_marker, uint16_t id)
{
    w.u32le(data_size).u32le(header_size);
    w.u16le(type_marker).u16le(type).u16le(name_marker).u16le(id);
    w.u32le(0);          // DataVersion
    w.u16le(0x0030);     // MemoryFlags
    w.u16le(0x0409);     // LanguageId
    w.u32le(0).u32le(0); // Version, Characteristics
}

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay.
size_t padded(size_t n)
{
    return (n + 3) & ~static_cast<size_t>(3);
}

} // namespace

ResContainerWriter &ResContainerWriter::add(uint16_t type, uint16_t id, Bytes data)
{
    ResEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    return add(std::move(e));
}

ResContainerWriter &ResContainerWriter::add(ResEntry entry)
{
    entries_.push_back(std::move(entry));
    return *this;
}

Bytes ResContainerWriter::build() const
{
    ByteWriter w;
    write_header(w, 0, 32, 0, 0, 0, 0); // the conventional empty entry
    for (const ResEntry &e : entries_) {
        // A declared size changes the field alone; the data and padding written still follow
        // data.size().
        const uint32_t size = e.declared_size.value_or(static_cast<uint32_t>(e.data.size()));
        write_header(w, size, e.header_size, e.type_marker, e.type, e.name_marker, e.id);
        w.bytes(e.data).align(4);
    }
    return w.take();
}

Bytes ResContainerWriter::build_truncated_header(size_t header_bytes) const
{
    if (header_bytes >= 32) throw std::invalid_argument("a truncated header is shorter than 32 bytes");
    Bytes out = build();
    ByteWriter partial;
    write_header(partial, 4, 32, 0xFFFF, 1, 0xFFFF, 1);
    out.insert(out.end(), partial.data().begin(), partial.data().begin() + static_cast<long>(header_bytes));
    return out;
}

Bytes ResContainerWriter::build_truncated_data(size_t missing) const
{
    if (entries_.empty() || missing > entries_.back().data.size())
        throw std::invalid_argument("cannot cut more than the last entry's data");
    Bytes out = build();
    // The padding goes with the cut: 5 data bytes at offset 64 end at 69, so missing 2 shortens
    // the 72-byte container to 67.
    const size_t end_of_data = data_offset(entries_.size() - 1) + entries_.back().data.size();
    out.resize(end_of_data - missing);
    return out;
}

size_t ResContainerWriter::data_offset(size_t index) const
{
    // Skips the empty entry, then a header and padded data per earlier entry. After a first entry
    // of 3 bytes, the second one's data starts at 32 + 36 + 32 = 100.
    size_t offset = 32;
    for (size_t i = 0; i < index; ++i) offset += 32 + padded(entries_[i].data.size());
    return offset + 32;
}

TempFile::TempFile(const Bytes &contents)
{
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qrtest-XXXXXX";
    // mkstemp replaces the Xs in place, so pattern holds the real name afterwards.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    path_ = pattern;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write a temporary file");
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

TempFile::~TempFile()
{
    ::unlink(path_.c_str());
}

} // namespace qrtest
