// The record-level image assembly: the stored head, lines, profile and zoom head of a receive buffer turned into an image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"

namespace {

// Sound speeds in 0.1 m/s; bit 15 of the ping's own speed says the head's velocimeter gave it.
constexpr uint16_t kSpeedBits = CLumPingHead::kSoundSpeedBits;
constexpr uint16_t kSpeedMeasured = CLumPingHead::kSoundSpeedFlag;
constexpr double kSpeedUnit = 10.0;
constexpr double kMicroseconds = 1000000.0;

// The sample orders of a line (its header's SampleOrder): the interleaved ones come with the two
// halves of the row swapped word by word.
enum LineOrder : int { ORDER_PLAIN = 0, ORDER_SWAP_A = 1, ORDER_SWAP_B = 2, ORDER_PLAIN_B = 3 };

constexpr unsigned kLxPairBytes = 4;
constexpr unsigned kZoomLxWords = 1;
constexpr unsigned kFormatBits = 0xF;

// The image's data format is its state word: 16-bit (I, Q) samples fill the QI image (IMG_QI),
// 8-bit beamformed samples the main image, one byte per beam (IMG_DATA). Lines of any other
// format, or for a buffer the image lacks, are not copied.
struct LineDest {
    uint8_t* base = nullptr;
    unsigned rowBytes = 0;
    size_t size = 0;
};

LineDest Destination(CTgtImg& img)
{
    const unsigned format = img.m_nState & kFormatBits;
    if (format == IMG_QI && img.m_pQI && img.m_nQICols)
        return {img.m_pQI, img.m_nQICols, img.m_nQISize};
    if (format == IMG_DATA && img.m_pData && img.m_nBrgs)
        return {img.m_pData, img.m_nBrgs, img.m_nDataSize};
    return {};
}

// Writes one line's samples into row; the row is rowBytes long and the data holds kLineData bytes.
// The interleaved orders come with the two halves of the row swapped word by word.
void CopySamples(uint8_t* row, unsigned rowBytes, const uint8_t* data, int order)
{
    const unsigned width = std::min<unsigned>(rowBytes, CLumRxBuffer::kLineData);
    if (order == ORDER_PLAIN || order == ORDER_PLAIN_B) {
        std::memcpy(row, data, width);
        return;
    }
    const uint8_t* a = data;
    const uint8_t* b = data + (width / 4) * 2;
    for (unsigned k = 0; k < width / 8; ++k) {
        const unsigned lo = 4 * k, hi = 4 * k + 2;
        std::memcpy(row + 8 * k + 0, a + hi, 2);
        std::memcpy(row + 8 * k + 2, b + hi, 2);
        std::memcpy(row + 8 * k + 4, a + lo, 2);
        std::memcpy(row + 8 * k + 6, b + lo, 2);
    }
}

// The data part of a head or profile: buffers for n lines of the ping's kind of data.
struct Geometry {
    int16_t dataType;
    bool eightBit;   // beamformed samples of one byte
    int beams;       // image beams (data type 0) or raw channels (1)
    int elements;    // elements of data type 2
    bool allocLines; // the profile alone gives no line buffers for beamformed data
};

void SetupData(CTgtImg& img, const Geometry& g)
{
    if (CLumRxBuffer::IsScopeData(g.dataType)) {
        // Its lines are the scope's: the packet handler decided so from the ping's own head when
        // it came, and kept them out of the line store. The image gets no rows, so none of them
        // is booked lost and no row of a buffer left from an earlier ping passes for this one's.
        img.m_nEndRng = img.m_nStartRng;
        return;
    }
    CPing& ping = *img.Ping();
    // The receive buffer holds kLines lines a ping: rows beyond them could never be filled.
    const unsigned n = unsigned(std::clamp<int>(int(img.m_nEndRng) - int(img.m_nStartRng), 0, CLumRxBuffer::kLines));
    const unsigned lines = g.allocLines ? n : 0;
    switch (g.dataType) {
    case PingDataType::kImage:
        // The per-beam tables grow with the count; a count the ping cannot hold leaves the ping's.
        ping.SetNumBeams(g.beams);
        ping.bfInXd = 1;
        ping.DataType = PingDataType::kImage;
        img.m_nEndBrg = uint32_t(ping.NumBeams);
        if (g.eightBit) {
            img.m_nState = IMG_DATA;
            img.AllocQI(0, 0);
            img.AllocPA(0, 0);
            img.AllocLX(lines, g.allocLines ? kLxPairBytes : 0);
            img.Alloc(lines, img.m_nEndBrg - img.m_nStartBrg);
            ping.bfBits = PingSampleBits::k8Bit;
        } else {
            img.m_nState = IMG_QI;
            img.AllocLX(lines, g.allocLines ? kLxPairBytes : 0);
            img.AllocQI(lines, 2u * unsigned(ping.NumBeams));
            ping.bfBits = PingSampleBits::k16Bit;
        }
        break;
    case PingDataType::kRaw:
        ping.DataType = PingDataType::kRaw;
        img.m_nState = IMG_QI;
        img.AllocLX(n, 0);
        img.AllocQI(n, 4u * unsigned(std::max(g.beams, 0)));
        ping.bfInXd = 1;
        ping.bfBits = PingSampleBits::k16Bit;
        break;
    case PingDataType::kElements:
        ping.DataType = PingDataType::kElements;
        img.m_nState = IMG_QI;
        img.AllocLX(n, 0);
        img.AllocQI(n, unsigned(std::max(g.elements, 0)));
        ping.bfBits = PingSampleBits::k16Bit;
        break;
    }
}

// Compression, line rate and line range of a head or profile.
void SetupLines(CTgtImg& img, int baseMF, int compression, int firstLine, int lastLine)
{
    CPing& ping = *img.Ping();
    ping.RangeCompression = uint16_t(compression);
    // A sonar the library does not know (yet) reports no line rate: the image keeps the task's
    // rather than get a zero rate that every range conversion would divide by.
    if (baseMF > 0)
        ping.BaseMF = baseMF;
    if (ping.BaseMF / compression > 0) {
        ping.ModFreq = ping.BaseMF / compression;
        ping.SamplePeriod = 1.0 / ping.ModFreq;
    }
    const CLumRxBuffer::RowSpan rows = CLumRxBuffer::Rows(firstLine, lastLine, compression);
    ping.StartRngL = rows.first;
    ping.EndRngL = rows.last;
    img.m_nStartBrg = 0;
    img.m_nStartRng = uint32_t(ping.StartRngL);
    img.m_nEndRng = uint32_t(ping.EndRngL);
}

void SetPingSoundSpeed(CPing& ping, uint16_t word)
{
    // A head that reports no speed (a simulated one does not) keeps the task's: a speed of 0 would
    // make every range of the image 0.
    if (word & kSpeedBits)
        ping.SosAtXd = float((word & kSpeedBits) / kSpeedUnit);
    if (!(word & kSpeedMeasured))
        ping.PingFlags = 1;
}

} // namespace

namespace Kel4Asm {

double HeadSeconds(const CLumPingHead& head)
{
    return double(head.time) / kMicroseconds;
}
double ProfileSeconds(const CLumDMGData::Header& profile)
{
    return double(profile.time) / kMicroseconds;
}
float HeadSoundSpeed(const CLumPingHead& head)
{
    return float(head.soundSpeed / kSpeedUnit);
}
float ProfileSoundSpeed(const CLumDMGData::Header& profile)
{
    return float((profile.soundSpeed & kSpeedBits) / kSpeedUnit);
}

bool Head(CTgtImg& img, CLumRxBuffer& buf, int baseMF, Counters& c)
{
    const CLumPingHead& head = buf.Head(buf.headRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != head.header.id)
        return false;
    SetupLines(img, baseMF, CLumRxBuffer::LineCompression(head.compressionExponent), head.firstLine, head.endLine);
    c.linesReceived = 0;
    c.pingNumber = head.pingId;
    SetupData(img, {head.DataType(), head.EightBit(), head.beams, 2 * head.elements, true});
    SetPingSoundSpeed(ping, head.pingSoundSpeed);
    return true;
}

void Line(CTgtImg& img, const CLumRxBuffer::StoredLine& line, Counters& c, bool withLx)
{
    const CLumPingLine& h = line.header;
    const unsigned index = h.line;
    if (uint16_t(img.Ping()->RX1_ID) != h.header.id || index >= img.m_nEndRng)
        return;
    // A slot still holding a line of an earlier ping (this ping's line never came) would show old
    // echoes in the new picture: it stays out and is booked lost by the tail.
    if (c.pingNumber < 0 || h.pingId != c.pingNumber)
        return;
    const LineDest dest = Destination(img);
    if (dest.base) {
        const size_t offset = size_t(index) * dest.rowBytes;
        if (offset + dest.rowBytes <= dest.size) {
            CopySamples(dest.base + offset, dest.rowBytes, line.data, h.SampleOrder());
            ++c.linesReceived;
        }
    }
    if (withLx && img.m_pLX && (size_t(index) + 1) * kLxPairBytes <= img.m_nLXSize) {
        // The line's two header words, as the head sent them (the word at 12 first).
        LumBytes::Put32(img.m_pLX + size_t(index) * kLxPairBytes, 0, h.HeaderWords());
    }
}

bool ProfileGeometry(CTgtImg& img, CLumRxBuffer& buf, int baseMF, int beams, Counters& c)
{
    const CLumDMGData::Header& header = buf.Profile(buf.profileRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != header.sonarId)
        return false;
    SetupLines(img, baseMF, CLumRxBuffer::LineCompression(header.compression), header.firstLine, header.lastLine);
    c.linesReceived = 0;
    const int16_t dataType = header.DataType();
    const int beamsNow = dataType == PingDataType::kImage ? beams : ping.NumBeams;
    SetupData(img,
              {dataType, (header.dataWord & CLumPingHead::kEightBit) != 0, beamsNow, 4 * int(ping.NElements()), false});
    SetPingSoundSpeed(ping, header.speedOfSound);
    return true;
}

void ProfileTargets(CTgtImg& img, CLumRxBuffer& buf, float roll, std::vector<double>* ranges)
{
    const int slot = buf.profileRead;
    const CLumDMGData::BeamEntry* entries = buf.ProfileEntries(slot);
    // Entries past those the head sent hold an older profile's beams.
    const int count = std::min<int>({int(std::min<uint32_t>(img.m_nEndBrg, CLumRxBuffer::kProfileEntries)),
                                     buf.profileCount[slot], CLumRxBuffer::kProfileEntries});
    const double metresPerEighth = img.Ping()->GetTgtRLM(1) * CLumDMGData::kRangeUnit;
    for (int i = 0; i < count; ++i) {
        const CLumDMGData::BeamEntry& e = entries[i];
        auto* tgt = new CTgt;
        tgt->m_nRng = int32_t(uint32_t(uint64_t(e.range) * 1000 >> 3));
        tgt->m_nBrg = i * 1000;
        tgt->m_range = double(e.range) * metresPerEighth;
        tgt->m_level = e.intensity;
        tgt->m_state = 1;
        // The marker is both the code byte recordings keep and the sector flags the view steers by; the
        // beam's quality has no place in the point.
        tgt->m_mark = e.marker;
        tgt->m_flag = e.marker;
        tgt->m_value = roll;
        img.m_tgtRec.AddTail(tgt);
        if (ranges) {
            ranges->push_back(tgt->m_range);
            if (e.marker & CLumDMGData::kMarkFirst)
                img.m_rollTgt1 = uint8_t(i);
            if (e.marker & CLumDMGData::kMarkLast)
                img.m_rollTgt2 = uint8_t(i);
            img.m_roll = roll;
        }
    }
}

bool ZoomHead(CTgtImg& img, CLumRxBuffer& buf, double xyScale, Counters& c)
{
    const CLumZoomPingHead& head = buf.ZoomHead(buf.zoomRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != head.ping.header.id)
        return false;
    CAcousticZoom& zoom = ping.AcousticZoom;
    zoom.RangeCompression = uint16_t(CLumRxBuffer::LineCompression(head.ping.compressionExponent));
    // The window the head gives with the ping, over what the view asked for: angles in the
    // sequencer's xy scale (64 to the degree), the head's own scale.
    zoom.MinRangeOrStartAngle = head.startAngle / xyScale;
    zoom.MaxRangeOrEndAngle = head.endAngle / xyScale;
    zoom.UpperBearingOrScale = head.Scale();
    zoom.StartBeam = head.firstBeam;
    zoom.EndBeam = head.lastBeam;
    img.m_nAZStartBrg = uint32_t(zoom.StartBeam);
    img.m_nAZEndBrg = uint32_t(zoom.EndBeam);

    // The receive buffer counts what a zoom ping closed without its tail lacked against these rows.
    const CLumRxBuffer::RowSpan rows = CLumRxBuffer::ZoomRowSpan(head);
    zoom.StartRange = rows.first;
    zoom.EndRange = rows.last;
    img.m_nAZStartRng = uint32_t(std::max(rows.first, 0));
    img.m_nAZEndRng = uint32_t(std::max(rows.last, 0));
    c.zoomLinesReceived = 0;

    if (head.ping.DataType() == PingDataType::kImage) {
        zoom.CompressionAux = head.ping.beams;
        if (head.ping.EightBit()) {
            const int m = std::max(rows.last - rows.first + 1, 0);
            const int beams = std::max(zoom.EndBeam - zoom.StartBeam + 1, 0);
            img.AllocAZLX(unsigned(m), kZoomLxWords);
            img.AllocAZ(unsigned(m), unsigned(beams));
            ping.bfBits = PingSampleBits::k8Bit;
        }
    }
    return true;
}

void ZoomLine(CTgtImg& img, const CLumRxBuffer::StoredLine& line, Counters& c, bool withLx)
{
    const CLumPingLine& h = line.header;
    if (uint16_t(img.Ping()->RX1_ID) != h.header.id)
        return;
    const unsigned index = h.line;
    if (index >= img.m_nAZRngs)
        return;
    const unsigned rowBytes = unsigned(img.m_nBpp) * img.m_nAZBrgs;
    const size_t offset = size_t(index) * rowBytes;
    if (img.m_pAZ && h.SampleOrder() == ORDER_PLAIN && offset + rowBytes <= img.m_nAZSize)
        std::memcpy(img.m_pAZ + offset, line.data, std::min<unsigned>(rowBytes, CLumRxBuffer::kLineData));
    ++c.zoomLinesReceived;
    if (withLx && img.m_pAZLX && index < img.m_nAZLXCount)
        img.m_pAZLX[index] = h.HeaderWords();
}

} // namespace Kel4Asm
