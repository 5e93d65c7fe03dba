// libFuzzer target: the image assembly on arbitrary stored records, a ping head, its lines, a profile and a zoom head with its lines, as a receive buffer holds them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/rx/LumRxBuffer.h"

namespace {

// One buffer for the whole run, as a sonar keeps its own; its stores are large.
CLumRxBuffer& Buffer()
{
    static CLumRxBuffer* buf = new CLumRxBuffer(5);
    return *buf;
}

// Takes n bytes from the input (zeros once it runs out).
struct Input {
    const uint8_t* p;
    size_t left;
    void Take(uint8_t* out, size_t n)
    {
        const size_t k = std::min(n, left);
        std::memcpy(out, p, k);
        std::memset(out + k, 0, n - k);
        p += k;
        left -= k;
    }
    uint16_t Word()
    {
        uint8_t b[2];
        Take(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
};

} // namespace

// Layout: a selector byte, the library's line rate, the profile's entry count, the head, the
// profile header, the zoom head, then line records until the input ends. The image is reused, so
// assembly into an image that holds an earlier ping's buffers is exercised too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Input in{data + 1, size - 1};
    const uint8_t sel = data[0];
    CLumRxBuffer& buf = Buffer();
    const int baseMF = in.Word();
    buf.profileCount[0] = in.Word() % (CLumRxBuffer::kProfileEntries + 1);
    // Each record read as the packet handler reads it into the buffer.
    uint8_t raw[CLumDMGData::kEntrySize * CLumRxBuffer::kProfileEntries];
    in.Take(raw, CLumPingHead::kSize);
    buf.Head(0) = CLumPingHead::Read(raw);
    in.Take(raw, CLumDMGData::kHeaderSize);
    buf.Profile(0) = CLumDMGData::ReadHeader(raw);
    in.Take(raw, size_t(buf.profileCount[0]) * CLumDMGData::kEntrySize);
    for (int i = 0; i < buf.profileCount[0]; ++i)
        buf.ProfileEntries(0)[i] = CLumDMGData::ReadEntry(raw + size_t(i) * CLumDMGData::kEntrySize);
    in.Take(raw, CLumZoomPingHead::kSize);
    buf.ZoomHead(0) = CLumZoomPingHead::Read(raw);

    int received = 0, zoomReceived = 0, pingNumber = -1;
    Kel4Asm::Counters c{received, zoomReceived, pingNumber};
    // One image for the run, not the pool: twenty pooled images of the largest pings would outgrow
    // the memory limit.
    static CTgtImg* img = new CTgtImg;
    img->m_tgtRec.ClearTgts();
    // Mostly the head's own sonar; now and then another one, which must leave the image alone.
    img->Ping()->RX1_ID = int16_t(buf.Head(0).header.id ^ (sel & 0x80 ? 1 : 0));
    if (sel & 1)
        Kel4Asm::Head(*img, buf, baseMF, c);
    else
        Kel4Asm::ProfileGeometry(*img, buf, baseMF, in.Word(), c);
    std::vector<double> ranges;
    Kel4Asm::ProfileTargets(*img, buf, 0.5f, sel & 2 ? &ranges : nullptr);
    Kel4Asm::ZoomHead(*img, buf, 64.0, c);

    for (int i = 0; in.left > 0 && i < CLumRxBuffer::kLines; ++i) {
        CLumRxBuffer::StoredLine& line = buf.Line(0, i);
        uint8_t header[CLumPingLine::kHeaderSize];
        in.Take(header, sizeof header);
        line.header = CLumPingLine::Read(header);
        in.Take(line.data, sizeof line.data);
        if (sel & 4)
            Kel4Asm::ZoomLine(*img, line, c, (sel & 8) != 0);
        else
            Kel4Asm::Line(*img, line, c, (sel & 8) != 0);
    }
    return 0;
}
