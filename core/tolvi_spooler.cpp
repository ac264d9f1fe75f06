/*
 * Packs printer bytes into one 32767-byte buffer and passes it to the host when it overflows or is
 * flushed. In packet mode a data unit starts with a two-byte little-endian header, leaving 32765
 * bytes for payload; in raw mode header_ and payload_ are the same address and no header is
 * written. Spool makes the host call and throws on refusal; TVSpoolerSendData turns that throw
 * into a 0. Flush must run before destruction, since the destructor drops what is still buffered.
 */
#include "core/tolvi_spooler.h"

#include <array>
#include <cstring>
#include <new>

#include "core/engine_callback.h"
#include "core/engine_errors.h"

namespace {

// The command that triggers the dummy blocks: ESC ( d with one data byte of 0.
constexpr unsigned char kOneByteEscD[6] = {0x1B, 0x28, 0x64, 0x01, 0x00, 0x00};

// ESC ( d with length 32767 and 32767 zero data bytes. Built once; never written afterwards.
const std::array<char, CTolviSpooler::kDummyBlockSize> &DummyBlock()
{
    // The head's sixth byte is already the first data byte: 5 command bytes plus 32767 data bytes
    // make 32772.
    static const std::array<char, CTolviSpooler::kDummyBlockSize> block = [] {
        std::array<char, CTolviSpooler::kDummyBlockSize> b{};
        const unsigned char head[6] = {0x1B, 0x28, 0x64, 0xFF, 0x7F, 0x00};
        std::memcpy(b.data(), head, sizeof head);
        return b;
    }();
    return block;
}

} // namespace

CTolviSpooler::CTolviSpooler(int packet_mode, TolviSpoolFunc spool, void *hParam)
    : spool_(spool),
      hParam_(hParam),
      packet_mode_(packet_mode),
      header_size_(packet_mode ? 2 : 0),
      payload_max_(packet_mode ? kBufferSize - 2 : kBufferSize)
{
    buffer_ = new (std::nothrow) char[buffer_size_]();
    if (buffer_ == nullptr) throw ENGINE_MEMORY_ALLOCATION;
    header_ = buffer_;
    payload_ = buffer_ + header_size_;
}

CTolviSpooler::~CTolviSpooler()
{
    delete[] buffer_;
}

void CTolviSpooler::Spool(const char *data, unsigned len)
{
    if (len == 0) return;
    int32_t taken = 0;
    if (spool_ != nullptr) {
        const qr::EngineCallbackScope inside;
        taken = spool_(hParam_, reinterpret_cast<const uint8_t *>(data), len);
    }
    // A missing spool function also ends here, as taken is still 0.
    if (taken == 0) {
        failed_ = 1;
        throw ENGINE_SPOOLER;
    }
}

void CTolviSpooler::WriteHeader(uint16_t value)
{
    header_[0] = static_cast<char>(value & 0xFF);
    header_[1] = static_cast<char>(value >> 8);
}

void CTolviSpooler::SendData(const char *data, unsigned len)
{
    if (len == 0 || data == nullptr) return;
    // An exact fit stays buffered; the next non-empty call or a Flush sends it.
    if (len <= payload_max_ - fill_count_) {
        std::memcpy(payload_ + fill_count_, data, len);
        fill_count_ += len;
        return;
    }

    unsigned first = payload_max_ - fill_count_;
    std::memcpy(payload_ + fill_count_, data, first);
    // The buffer is full now; should the host refuse it, the bytes stay buffered.
    fill_count_ = payload_max_;
    if (packet_mode_) WriteHeader(kFullUnitHeader);
    Spool(buffer_, buffer_size_);
    fill_count_ = 0;

    data += first;
    len -= first;
    // Whole units straight from the caller's memory, without copying.
    while (len > payload_max_) {
        if (packet_mode_) SendHeader(0, kFullUnitHeader);
        Spool(data, payload_max_);
        data += payload_max_;
        len -= payload_max_;
    }
    // Between 1 and payload_max_ bytes remain, so the copy fits and the buffer is never left empty
    // here.
    std::memcpy(payload_, data, len);
    fill_count_ = len;
}

void CTolviSpooler::Flush()
{
    if (fill_count_ == 0) return;
    // The flag and the fill count share the word: 100 bytes give 0x8064, sent as 64 80.
    if (packet_mode_) WriteHeader(static_cast<uint16_t>(kFlushedUnitFlag + fill_count_));
    Spool(buffer_, header_size_ + fill_count_);
    fill_count_ = 0;
}

void CTolviSpooler::SendEscape(unsigned short code)
{
    // Buffered data must leave first so that the marker follows it; code 0x0102 goes out as 00 00
    // 02 01, and raw mode only flushes.
    Flush();
    if (!packet_mode_) return;
    const char marker[4] = {0, 0, static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
    Spool(marker, sizeof marker);
}

void CTolviSpooler::SendHeader(unsigned short a, unsigned short b)
{
    if (b == 0) return;
    unsigned short value = static_cast<unsigned short>(a + b);
    const char header[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    Spool(header, sizeof header);
}

void CTolviSpooler::SendDummyData(const char *data, unsigned len)
{
    if (dummy_sent_ || len != sizeof kOneByteEscD || data == nullptr) return;
    if (std::memcmp(data, kOneByteEscD, sizeof kOneByteEscD) != 0) return;
    const auto &block = DummyBlock();
    // In raw mode with only the 6 trigger bytes buffered, the two blocks force out two full units
    // and leave 6 + 65544 - 65534 = 16 bytes for the Flush.
    SendData(block.data(), kDummyBlockSize);
    SendData(block.data(), kDummyBlockSize);
    dummy_sent_ = 1;
}

int TVSpoolerSendData(const char *data, unsigned len, int last, void *spooler)
{
    auto *s = static_cast<CTolviSpooler *>(spooler);
    if (s == nullptr) return 0;
    try {
        s->SendData(data, len);
        if (last == 1) {
            s->SendDummyData(data, len);
            s->Flush();
        }
    } catch (...) {
        return 0;
    }
    return 1;
}

extern "C" int32_t TVSpoolerSendDataIRAC(void *spooler, const uint8_t *data, uint32_t len, int32_t last)
{
    return TVSpoolerSendData(reinterpret_cast<const char *>(data), len, last, spooler);
}
