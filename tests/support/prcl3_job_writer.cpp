#include "support/prcl3_job_writer.h"

#include "support/wire_text.h"

namespace qrtest {

Bytes Prcl3Job(uint32_t areaWidth, uint32_t areaHeight, const std::vector<Prcl3ObjectSpec> &objects)
{
    ByteWriter b;
    b.bytes(wire("1B 28 52 03 00 00 \"L3\" 1B 70 00 2B \"make\" \"D:\" 01 68"));
    b.text("M:").u32be(areaWidth).text("N:").u32be(areaHeight).text("T:").u32be(0).text("L:").u32be(0);
    b.text("W:").u32be(areaWidth).text("H:").u32be(areaHeight).text("A:").u8(2);
    for (const Prcl3ObjectSpec &o : objects) {
        b.bytes(wire("1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 01 68"));
        b.text("X:").u32be(o.x).text("Y:").u32be(o.y).text("W:").u32be(o.width).text("H:").u32be(o.height);
        b.text("J:").u32be(o.data_y);
        b.bytes(wire("1B 70 00 00 \"proc\""));
        for (size_t k = 0; k < o.chunks.size(); ++k) {
            b.bytes(wire("1B 64 00 0E \"dsnd\" \"#:\" 00 00"));
            b.text("S:").u16be(k + 1 == o.chunks.size() ? 1 : 0);
            b.text("+:").u32be(static_cast<uint32_t>(o.chunks[k].size()));
            b.bytes(o.chunks[k]);
        }
    }
    b.bytes(wire("1B 70 00 03 \"endp\" \"E:\" 01 1B 40"));
    return b.take();
}

} // namespace qrtest
