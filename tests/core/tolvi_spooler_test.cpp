/*
 * Drives CTolviSpooler into FakeSpool, which records the calls it receives, and compares call
 * sizes, framing and payload. Bytes collect in the spooler until a unit overflows, a flush or an
 * escape pushes them out. Packet mode puts a two-byte little-endian length before each payload of
 * up to 32765 bytes and sets its top bit on a flushed unit; the other mode sends up to 32767 bytes
 * bare. The tests also cover the blocks added after one particular command, and failed writes,
 * which throw from the members but return 0 from the TVSpooler functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tolvi_spooler.h"
#include "support/byte_writer.h"
#include "support/fake_spool.h"
#include "support/thrown_text.h"

using qrtest::Bytes;
using qrtest::FakeSpool;
using qrtest::hex;

namespace {

using qrtest::thrown_text;

Bytes pattern(size_t n, unsigned seed = 1)
{
    Bytes b(n);
    // Values run from 1 to 251, so stray zero fill shows up. The pattern repeats every 251 bytes,
    // which divides neither 32765 nor 32767, so a lost or swapped piece doesn't match its
    // neighbour.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 251 + 1);
    return b;
}

const char *as_chars(const Bytes &b)
{
    // The pointer borrows the vector's storage, so the vector must outlive the call that uses it.
    return reinterpret_cast<const char *>(b.data());
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes slice(const Bytes &b, size_t from, size_t n)
{
    // The range from + n must lie within b, as nothing here checks it.
    return Bytes(b.begin() + from, b.begin() + from + n);
}

// ESC ( d with length 32767 and all-zero data.
Bytes dummy_block()
{
    // The first data byte is in the hex text, so 32766 more complete the 32767. With the five
    // bytes before them a block is 32772 bytes long, the figure used in the unit counts below.
    return qrtest::ByteWriter().bytes(hex("1B 28 64 FF 7F 00")).zeros(32766).take();
}

TEST(TolviSpooler, PacketUnitFillsToExactlyThePayloadMaximum)
{
    FakeSpool fake;
    CTolviSpooler s(1, FakeSpool::spool, fake.param());
    Bytes data = pattern(32766);
    s.SendData(as_chars(data), 32765);
    // A unit that is exactly full still waits, because only a further byte proves that it isn't
    // the last one, whose length word would need the top bit.
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(s.FillCount(), 32765u);

    s.SendData(as_chars(data) + 32765, 1);
    ASSERT_EQ(fake.calls().size(), 1u);
    const Bytes &unit = fake.calls()[0];
    ASSERT_EQ(unit.size(), 32767u);
    EXPECT_EQ(slice(unit, 0, 2), hex("FD 7F"));
    EXPECT_EQ(slice(unit, 2, 32765), slice(data, 0, 32765));
    // The byte that forced the unit out is not part of it and starts the next one.
    EXPECT_EQ(s.FillCount(), 1u);
}

TEST(TolviSpooler, FlushAndEscapeFraming)
{
    struct Case {
        int packet;
        const char *flush_head; // bytes before the payload of the flushed unit
        const char *marker;     // what SendEscape(9) adds after the flush
    };
    // A flushed unit of 10 bytes has the length word 0x800A, stored as 0A 80. The escape marker is
    // a zero length word followed by the escape number, low byte first. Without packets there is
    // neither, though SendEscape still flushes.
    const Case cases[] = {
        {1, "0A 80", "00 00 09 00"},
        {0, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packet);
        FakeSpool fake;
        CTolviSpooler s(c.packet, FakeSpool::spool, fake.param());
        Bytes data = pattern(10);
        s.SendData(as_chars(data), 10);
        s.SendEscape(9);
        std::vector<Bytes> expected = {concat({hex(c.flush_head), data})};
        // The marker travels in a call of its own, after the data, so it can't be mistaken for
        // payload.
        if (*c.marker) expected.push_back(hex(c.marker));
        EXPECT_EQ(fake.calls(), expected);
        EXPECT_EQ(s.FillCount(), 0u);

        // Nothing buffered: a flush sends nothing, an escape only its marker.
        fake.clear();
        s.Flush();
        EXPECT_TRUE(fake.calls().empty());
        s.SendEscape(0x1234);
        if (c.packet) {
            EXPECT_EQ(fake.calls(), std::vector<Bytes>{hex("00 00 34 12")});
        } else {
            EXPECT_TRUE(fake.calls().empty());
        }
    }
}

TEST(TolviSpooler, LargeDataGoesOutInPayloadPiecesWithoutLoss)
{
    struct Case {
        int packet;
        unsigned prefill;
        unsigned len;
        std::vector<unsigned> call_sizes; // including separate 2-byte headers and the final flush
    };
    const Case cases[] = {
        // 32765 + 2 x 32765 direct + 1705 left for the flush (0x8000 + 1705 = A9 86).
        {1, 0, 100000, {32767, 2, 32765, 2, 32765, 1707}},
        {0, 0, 100000, {32767, 32767, 32767, 1699}},
        // A unit started by earlier bytes: 100 buffered + 32665 new, then exactly one payload
        // maximum stays buffered rather than being sent directly.
        {1, 100, 32665 + 32765, {32767, 32767}},
        {0, 5, 32762 + 32767 + 32768, {32767, 32767, 32767, 1}},
    };
    // The first piece tops up the started unit; after that, data goes out directly only while more
    // than one maximum remains. In the last row 5 + 32762 fills a unit, 32767 of the 65535 bytes
    // left go directly, then 32767 of 32768, and one byte waits for the flush.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.packet << " " << c.prefill << " " << c.len);
        FakeSpool fake;
        CTolviSpooler s(c.packet, FakeSpool::spool, fake.param());
        Bytes pre = pattern(c.prefill, 3);
        Bytes data = pattern(c.len, 5);
        s.SendData(as_chars(pre), c.prefill);
        s.SendData(as_chars(data), c.len);
        s.Flush();
        std::vector<unsigned> sizes;
        Bytes payload;
        for (const Bytes &call : fake.calls()) {
            sizes.push_back(static_cast<unsigned>(call.size()));
            if (!c.packet) {
                payload.insert(payload.end(), call.begin(), call.end());
                continue;
            }
            if (call.size() == 2) {
                EXPECT_EQ(call, hex("FD 7F"));
                continue;
            }
            uint16_t head = static_cast<uint16_t>(call[0] | call[1] << 8);
            // Size alone can't tell the units apart: a flushed full unit is also 32767 bytes, but
            // its length word is 0xFFFD instead of 0x7FFD and belongs to the last branch.
            if (call.size() == 32767 && head == 32765) {
                payload.insert(payload.end(), call.begin() + 2, call.end());
            } else if (call.size() == 32765) {
                payload.insert(payload.end(), call.begin(), call.end()); // after its own header
            } else {
                EXPECT_EQ(head, 0x8000 + call.size() - 2);
                payload.insert(payload.end(), call.begin() + 2, call.end());
            }
        }
        EXPECT_EQ(sizes, c.call_sizes);
        EXPECT_EQ(payload, concat({pre, data}));
    }
}

TEST(TolviSpooler, SendHeader)
{
    FakeSpool fake;
    CTolviSpooler s(1, FakeSpool::spool, fake.param());
    // The header carries the sum of the two arguments, here 0x0010 + 0x7FED = 0x7FFD, and a second
    // argument of 0 sends nothing whatever the first is.
    s.SendHeader(0x1234, 0);
    EXPECT_TRUE(fake.calls().empty());
    s.SendHeader(0x0010, 0x7FED);
    EXPECT_EQ(fake.calls(), std::vector<Bytes>{hex("FD 7F")});
}

TEST(TolviSpooler, DummyBlocksFollowTheFirstOneByteEscDOfTheJob)
{
    const Bytes escd = hex("1B 28 64 01 00 00");
    const Bytes block = dummy_block();
    for (int packet : {1, 0}) {
        SCOPED_TRACE(packet);
        FakeSpool fake;
        CTolviSpooler s(packet, FakeSpool::spool, fake.param());
        Bytes cr = hex("0D");
        // A unit that is not the command, and the command not at a unit's end, add nothing.
        EXPECT_EQ(TVSpoolerSendData(as_chars(cr), 1, 1, &s), 1);
        EXPECT_EQ(TVSpoolerSendData(as_chars(escd), 6, 0, &s), 1);
        EXPECT_EQ(TVSpoolerSendData(as_chars(cr), 1, 1, &s), 1);
        EXPECT_FALSE(s.DummyDataSent());
        // Both units ended with the third argument at 1 and were flushed, so the calls recorded
        // from here on belong to the triggering command alone.
        fake.clear();

        ASSERT_EQ(TVSpoolerSendDataIRAC(&s, escd.data(), 6, 1), 1);
        EXPECT_TRUE(s.DummyDataSent());
        Bytes payload;
        std::vector<Bytes> heads;
        for (const Bytes &call : fake.calls()) {
            // Each call starts with its own length word, because no piece here goes out directly:
            // the first block joins 6 buffered bytes and leaves 13 over, the second leaves 20.
            size_t skip = packet ? 2 : 0;
            heads.push_back(slice(call, 0, skip));
            payload.insert(payload.end(), call.begin() + skip, call.end());
        }
        EXPECT_EQ(payload, concat({escd, block, block}));
        if (packet) {
            // 6 + 2 x 32772 = 2 x 32765 + 20: two full units and a flushed one of 20 bytes.
            EXPECT_EQ(heads, (std::vector<Bytes>{hex("FD 7F"), hex("FD 7F"), hex("14 80")}));
        } else {
            EXPECT_EQ(fake.calls().size(), 3u);
            // Without headers the same 65550 bytes are 2 x 32767 + 16.
            EXPECT_EQ(fake.calls()[2].size(), 16u);
        }

        // Once per job: the second command goes out alone.
        fake.clear();
        ASSERT_EQ(TVSpoolerSendData(as_chars(escd), 6, 1, &s), 1);
        EXPECT_EQ(fake.calls(), std::vector<Bytes>{concat({hex(packet ? "06 80" : ""), escd})});
    }
}

TEST(TolviSpooler, OnlyTheExactOneByteCommandTriggersTheBlocks)
{
    // One near miss for each part of the match: a different data byte, a length of 2, a command
    // cut before its data, and another letter.
    const char *others[] = {"1B 28 64 01 00 01", "1B 28 64 02 00 00 00", "1B 28 64 01 00", "1B 28 63 01 00 00"};
    for (const char *text : others) {
        SCOPED_TRACE(text);
        FakeSpool fake;
        CTolviSpooler s(0, FakeSpool::spool, fake.param());
        Bytes cmd = hex(text);
        ASSERT_EQ(TVSpoolerSendData(as_chars(cmd), static_cast<unsigned>(cmd.size()), 1, &s), 1);
        EXPECT_EQ(fake.bytes(), cmd);
        EXPECT_FALSE(s.DummyDataSent());
    }
}

TEST(TolviSpooler, FailedWriteThrowsAndKeepsTheBufferedBytes)
{
    FakeSpool fake;
    CTolviSpooler s(1, FakeSpool::spool, fake.param());
    Bytes data = pattern(10);
    s.SendData(as_chars(data), 10);
    fake.fail_call_at(1);
    EXPECT_EQ(thrown_text([&] { s.Flush(); }), "Spooler Exception");
    // The bytes leave the buffer only after a successful write, which lets the next flush send the
    // same unit again.
    EXPECT_EQ(s.FillCount(), 10u);
    s.Flush();
    EXPECT_EQ(fake.calls(), std::vector<Bytes>{concat({hex("0A 80"), data})});

    // Every sending operation reports the failure.
    fake.fail_always();
    // Ten bytes fit in the buffer, so this call doesn't reach the failing function; the escape's
    // flush is the first to meet it.
    s.SendData(as_chars(data), 10);
    EXPECT_EQ(thrown_text([&] { s.SendEscape(1); }), "Spooler Exception");
    EXPECT_EQ(thrown_text([&] { s.SendHeader(0, 2); }), "Spooler Exception");
    // 40000 bytes exceed one unit, so SendData has to write by itself and fails without a flush.
    Bytes big = pattern(40000);
    EXPECT_EQ(thrown_text([&] { s.SendData(as_chars(big), 40000); }), "Spooler Exception");
    EXPECT_EQ(TVSpoolerSendData(as_chars(data), 10, 1, &s), 0);
    EXPECT_EQ(TVSpoolerSendDataIRAC(&s, data.data(), 10, 1), 0);
}

TEST(TolviSpooler, FailureInsideTheDirectPiecesIsReported)
{
    // The fourth call is the second direct piece's own header in packet mode.
    FakeSpool fake;
    CTolviSpooler s(1, FakeSpool::spool, fake.param());
    Bytes data = pattern(100000);
    fake.fail_call_at(4);
    EXPECT_EQ(thrown_text([&] { s.SendData(as_chars(data), 100000); }), "Spooler Exception");
    // The refused header is the last call offered: its payload must not follow, or the stream
    // would hold data without a length.
    EXPECT_EQ(fake.offered(), (std::vector<unsigned>{32767, 2, 32765, 2}));
}

// The spool function reports success, not a byte count: whatever non-zero value it returns, each
// byte reaches it exactly once and in order.
TEST(TolviSpooler, AnyNonZeroResultTakesTheWholeBuffer)
{
    for (int packet : {1, 0}) {
        // The answers lie below and above the sizes offered, and one is negative, so reading any
        // of them as a byte count would resend or skip data.
        for (int answer : {1, -1, 7, 40000}) {
            SCOPED_TRACE(testing::Message() << packet << " " << answer);
            FakeSpool counted, answering;
            answering.report_value(answer);
            CTolviSpooler a(packet, FakeSpool::spool, counted.param());
            CTolviSpooler b(packet, FakeSpool::spool, answering.param());
            Bytes data = pattern(70001);
            for (CTolviSpooler *s : {&a, &b}) {
                s->SendData(as_chars(data), 5);
                s->SendData(as_chars(data) + 5, 69996);
                s->SendEscape(3);
            }
            EXPECT_EQ(answering.bytes(), counted.bytes());
            // Equal call sizes show that the pieces were cut at the same places, which equal bytes
            // alone would not.
            EXPECT_EQ(answering.offered(), counted.offered());
        }
    }
}

// A refused flush keeps its bytes for the next one, but the spooler remembers the refusal for the
// job's page and job ends.
TEST(TolviSpooler, ARefusedWriteIsRememberedAfterItsBytesWentOut)
{
    FakeSpool fake;
    CTolviSpooler s(0, FakeSpool::spool, fake.param());
    const Bytes data = pattern(10);
    s.SendData(as_chars(data), 10);
    EXPECT_FALSE(s.Failed());
    fake.fail_call_at(1);
    EXPECT_EQ(thrown_text([&] { s.Flush(); }), "Spooler Exception");
    EXPECT_TRUE(s.Failed());
    s.Flush();
    EXPECT_EQ(fake.bytes(), data);
    // The successful retry must not clear the flag, since the job still has to report the refusal
    // at its end.
    EXPECT_TRUE(s.Failed());
}

TEST(TolviSpooler, MissingFunctionIsAFailedWrite)
{
    Bytes data = pattern(3);
    CTolviSpooler none(0, nullptr, nullptr);
    // Buffering needs no spool function, so its absence shows only at the flush.
    none.SendData(as_chars(data), 3);
    EXPECT_EQ(thrown_text([&] { none.Flush(); }), "Spooler Exception");
    EXPECT_TRUE(none.Failed());
    // A null spooler is answered with 0, like a failed write.
    EXPECT_EQ(TVSpoolerSendData(as_chars(data), 3, 1, nullptr), 0);
}

} // namespace
