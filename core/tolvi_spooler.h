// The job's single byte sink: every printer byte of a job leaves through one spooler, which gathers
// bytes into units of at most 32767 bytes and hands each unit to the host's spool function.
#ifndef QRELL_CORE_TOLVI_SPOOLER_H
#define QRELL_CORE_TOLVI_SPOOLER_H

#include <cstdint>

// The host's spool function: 0 is a failed write; a positive result is the number of bytes the
// host took (a result at or above the length means all of them).
using TolviSpoolFunc = int (*)(void *hParam, char *data, unsigned len);

class CTolviSpooler {
public:
    static constexpr unsigned kBufferSize = 32767;
    static constexpr unsigned kDummyBlockSize = 32772;
    // Packet-mode unit headers.
    static constexpr uint16_t kFullUnitHeader = 32765;
    static constexpr uint16_t kFlushedUnitFlag = 0x8000;

    // Throws "Memory Allocation Exception" when the buffer cannot be allocated.
    CTolviSpooler(int packet_mode, TolviSpoolFunc spool, void *hParam);
    virtual ~CTolviSpooler();
    CTolviSpooler(const CTolviSpooler &) = delete;
    CTolviSpooler &operator=(const CTolviSpooler &) = delete;

    // Every failed spool call throws the text "Spooler Exception".
    void SendData(const char *data, unsigned len);
    void Flush();
    void SendEscape(unsigned short code);
    void SendHeader(unsigned short a, unsigned short b);
    void SendDummyData(const char *data, unsigned len);

    unsigned FillCount() const { return fill_count_; }
    bool PacketMode() const { return packet_mode_ != 0; }
    unsigned PayloadMax() const { return payload_max_; }
    bool DummyDataSent() const { return dummy_sent_ != 0; }

private:
    // Hands len bytes to the host, repeating the call for whatever a short write left over.
    void Spool(const char *data, unsigned len);
    void WriteHeader(uint16_t value);

    TolviSpoolFunc spool_;
    void *hParam_;
    unsigned fill_count_ = 0;
    int packet_mode_;
    unsigned header_size_;
    unsigned payload_max_;
    unsigned buffer_size_ = kBufferSize;
    char *buffer_ = nullptr;
    char *header_ = nullptr;
    char *payload_ = nullptr;
    int dummy_sent_ = 0;
};

// Appends the bytes; with last = 1 also inserts the once-per-job dummy blocks when the bytes are the
// engine's first one-byte ESC ( d command, then flushes. 1 on success, 0 when anything failed.
int TVSpoolerSendData(const char *data, unsigned len, int last, void *spooler);

// The raster engine's data sink, in the argument order of its services record.
extern "C" int32_t TVSpoolerSendDataIRAC(void *spooler, const uint8_t *data, uint32_t len, int32_t last);

#endif
