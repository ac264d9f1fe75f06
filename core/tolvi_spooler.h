// The job's single byte sink: every printer byte of a job leaves through one spooler, which gathers
// bytes into units of at most 32767 bytes and hands each unit to the host's spool function.
#ifndef QRELL_CORE_TOLVI_SPOOLER_H
#define QRELL_CORE_TOLVI_SPOOLER_H

#include <cstdint>

#include "qrell_records.h"

// The host's spool function of the job options: 0 is a failed write, any other result means the
// host took the whole buffer. A result is never read as a byte count: hosts answer 1 for success.
using TolviSpoolFunc = QrSpoolFunc;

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
    // Whether the host refused a write of this job: the stream has a hole from then on, even where
    // the refused bytes stayed buffered and went out with a later write.
    bool Failed() const { return failed_ != 0; }

private:
    // Hands len bytes to the host in one call.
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
    int failed_ = 0;
};

// Appends the bytes; with last = 1 also inserts the once-per-job dummy blocks when the bytes are the
// engine's first one-byte ESC ( d command, then flushes. 1 on success, 0 when anything failed.
int TVSpoolerSendData(const char *data, unsigned len, int last, void *spooler);

// The raster engine's data sink, in the argument order of its services record.
extern "C" int32_t TVSpoolerSendDataIRAC(void *spooler, const uint8_t *data, uint32_t len, int32_t last);

#endif
