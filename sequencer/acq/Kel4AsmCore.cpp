// The record-level image assembly: the stored head, lines, profile and zoom head of a receive buffer turned into an image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Assembly.h"
#include "sequencer/rx/Kel4Records.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sonarnet/LumBytes.h"

using LumBytes::U16;
using LumBytes::U32;
using LumBytes::U64;
using LumBytes::U8;

namespace {

// The sequencer's comms windows bring their own copy of the hub records, which clashes with the
// network records' layouts: the fields read are named here instead.
// Every stored record starts with the network header; its sonar id is the word at 2.
constexpr int kSonarId = 2;

// Data word of heads and profiles: the kind of data (Kel4Rec::DataTypeOf), 8-bit beamformed
// samples in bit 2.
constexpr uint16_t kEightBitSamples = 0x4;
using Kel4Rec::DataTypeOf;
// Sound speeds in 0.1 m/s; bit 15 of the ping's own speed says the head's velocimeter gave it.
constexpr uint16_t kSpeedBits = 0x7FFF;
constexpr uint16_t kSpeedMeasured = 0x8000;
constexpr double kSpeedUnit = 10.0;
constexpr double kMicroseconds = 1000000.0;

// Ping head (48 bytes stored).
namespace Head {
constexpr int kPingNumber = 8;
constexpr int kDataWord = Kel4Rec::kHeadDataWord;
constexpr int kTime = 12;
constexpr int kFirstLine = 20;
constexpr int kLastLine = 22;
constexpr int kBeams = 28;
constexpr int kElements = 30;
constexpr int kSoundSpeed = 34;
constexpr int kPingSoundSpeed = 42;
constexpr int kCompression = 45;
} // namespace Head

// Profile header (44 bytes) and its 8-byte entries.
namespace Profile {
constexpr int kDataWord = 18;
constexpr int kTime = 20;
constexpr int kFirstLine = 28;
constexpr int kLastLine = 30;
constexpr int kSoundSpeed = 32;
constexpr int kPingSoundSpeed = 36;
constexpr int kCompression = 39;
constexpr int kFlags = 40;
constexpr int kRange = 0; // eighths of a sample
constexpr int kLevel = 4;
constexpr int kValue = 6;
constexpr int kEntryFlags = 7;
constexpr uint8_t kMarkFirst = 0x01;
constexpr uint8_t kMarkSecond = 0x02;
constexpr double kRangeUnit = 0.125;
} // namespace Profile

// Acoustic-zoom head (56 bytes stored).
namespace Zoom {
constexpr int kDataWord = 10; // a byte
constexpr int kFirstLine = 20;
constexpr int kLastLine = 22;
constexpr int kFirstBeam = 24;
constexpr int kLastBeam = 26;
constexpr int kBeams = 32;
constexpr int kCompression = 49;
constexpr int kStartAngle = 50; // 1/64 degree, signed
constexpr int kEndAngle = 52;
constexpr int kScale = 54;      // 1/1638
constexpr double kScaleUnit = 1638.0;
} // namespace Zoom

// Stored line record: header, then at most CLumRxBuffer::kLineData bytes of samples.
namespace Line {
constexpr int kPingNumber = 9;
constexpr int kIndex = 10;
constexpr int kWord12 = 12;
constexpr int kWord14 = 14;
constexpr int kData = CLumRxBuffer::kLineHeader;
constexpr uint16_t kOrderBits = 0x3;
enum Order : int { ORDER_PLAIN = 0, ORDER_SWAP_A = 1, ORDER_SWAP_B = 2, ORDER_PLAIN_B = 3 };
} // namespace Line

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
    if (order == Line::ORDER_PLAIN || order == Line::ORDER_PLAIN_B) {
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
    uint16_t dataWord;
    int beams;          // image beams (data type 0) or raw channels (1)
    int elements;       // elements of data type 2
    bool allocLines;    // the profile alone gives no line buffers for beamformed data
};

void SetupData(CTgtImg& img, const Geometry& g)
{
    if (Kel4Rec::IsScopeData(g.dataWord)) {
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
    switch (DataTypeOf(g.dataWord)) {
    case PingDataType::kImage:
        // The per-beam tables grow with the count; a count the ping cannot hold leaves the ping's.
        ping.SetNumBeams(g.beams);
        ping.bfInXd = 1;
        ping.DataType = PingDataType::kImage;
        img.m_nEndBrg = uint32_t(ping.NumBeams);
        if (g.dataWord & kEightBitSamples) {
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

uint16_t SonarId(const uint8_t* record) { return U16(record, kSonarId); }
double HeadSeconds(const uint8_t* head) { return double(U64(head, Head::kTime)) / kMicroseconds; }
double ProfileSeconds(const uint8_t* profile) { return double(U64(profile, Profile::kTime)) / kMicroseconds; }
float HeadSoundSpeed(const uint8_t* head) { return float((U16(head, Head::kSoundSpeed) & kSpeedBits) / kSpeedUnit); }
float ProfileSoundSpeed(const uint8_t* profile)
{
    return float((U16(profile, Profile::kSoundSpeed) & kSpeedBits) / kSpeedUnit);
}
uint32_t ProfileFlags(const uint8_t* profile) { return U32(profile, Profile::kFlags); }

bool Head(CTgtImg& img, CLumRxBuffer& buf, int baseMF, Counters& c)
{
    const uint8_t* head = buf.Head(buf.headRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != SonarId(head))
        return false;
    SetupLines(img, baseMF, CLumRxBuffer::LineCompression(U8(head, Head::kCompression)), U16(head, Head::kFirstLine),
               U16(head, Head::kLastLine));
    c.linesReceived = 0;
    c.pingNumber = U8(head, Head::kPingNumber);
    const uint16_t dataWord = U16(head, Head::kDataWord);
    SetupData(img, {dataWord, U16(head, Head::kBeams), 2 * U16(head, Head::kElements), true});
    SetPingSoundSpeed(ping, U16(head, Head::kPingSoundSpeed));
    return true;
}

void Line(CTgtImg& img, const uint8_t* line, Counters& c, bool withLx)
{
    const unsigned index = U16(line, Line::kIndex);
    if (uint16_t(img.Ping()->RX1_ID) != SonarId(line) || index >= img.m_nEndRng)
        return;
    // A slot still holding a line of an earlier ping (this ping's line never came) would show old
    // echoes in the new picture: it stays out and is booked lost by the tail.
    if (c.pingNumber < 0 || U8(line, Line::kPingNumber) != c.pingNumber)
        return;
    const LineDest dest = Destination(img);
    if (dest.base) {
        const size_t offset = size_t(index) * dest.rowBytes;
        if (offset + dest.rowBytes <= dest.size) {
            CopySamples(dest.base + offset, dest.rowBytes, line + Line::kData,
                        U16(line, Line::kWord14) & Line::kOrderBits);
            ++c.linesReceived;
        }
    }
    if (withLx && img.m_pLX && (size_t(index) + 1) * kLxPairBytes <= img.m_nLXSize) {
        uint8_t* pair = img.m_pLX + size_t(index) * kLxPairBytes;
        std::memcpy(pair, line + Line::kWord12, 2);
        std::memcpy(pair + 2, line + Line::kWord14, 2);
    }
}

bool ProfileGeometry(CTgtImg& img, CLumRxBuffer& buf, int baseMF, int beams, Counters& c)
{
    const uint8_t* header = buf.ProfileHeader(buf.profileRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != SonarId(header))
        return false;
    SetupLines(img, baseMF, CLumRxBuffer::LineCompression(U8(header, Profile::kCompression)), U16(header, Profile::kFirstLine),
               U16(header, Profile::kLastLine));
    c.linesReceived = 0;
    const uint16_t dataWord = U16(header, Profile::kDataWord);
    const int beamsNow = DataTypeOf(dataWord) == PingDataType::kImage ? beams : ping.NumBeams;
    SetupData(img, {dataWord, beamsNow, 4 * int(ping.NElements()), false});
    SetPingSoundSpeed(ping, U16(header, Profile::kPingSoundSpeed));
    return true;
}

void ProfileTargets(CTgtImg& img, CLumRxBuffer& buf, float roll, std::vector<double>* ranges)
{
    const int slot = buf.profileRead;
    const uint8_t* entries = buf.ProfileEntries(slot);
    // Entries past those the head sent hold an older profile's beams.
    const int count = std::min<int>({int(std::min<uint32_t>(img.m_nEndBrg, CLumRxBuffer::kProfileEntries)),
                                     buf.profileCount[slot], CLumRxBuffer::kProfileEntries});
    const double metresPerEighth = img.Ping()->GetTgtRLM(1) * Profile::kRangeUnit;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = entries + size_t(i) * CLumRxBuffer::kProfileEntry;
        const uint32_t range = U32(e, Profile::kRange);
        auto* tgt = new CTgt;
        tgt->m_nRng = int32_t(uint32_t(uint64_t(range) * 1000 >> 3));
        tgt->m_nBrg = i * 1000;
        tgt->m_range = double(range) * metresPerEighth;
        tgt->m_level = U16(e, Profile::kLevel);
        tgt->m_state = 1;
        tgt->m_mark = U8(e, Profile::kValue);
        tgt->m_flag = U8(e, Profile::kEntryFlags);
        tgt->m_value = roll;
        img.m_tgtRec.AddTail(tgt);
        if (ranges) {
            ranges->push_back(tgt->m_range);
            if (tgt->m_flag & Profile::kMarkFirst)
                img.m_rollTgt1 = uint8_t(i);
            if (tgt->m_flag & Profile::kMarkSecond)
                img.m_rollTgt2 = uint8_t(i);
            img.m_roll = roll;
        }
    }
}

bool ZoomHead(CTgtImg& img, CLumRxBuffer& buf, double xyScale, Counters& c)
{
    const uint8_t* head = buf.ZoomHead(buf.zoomRead);
    CPing& ping = *img.Ping();
    if (uint16_t(ping.RX1_ID) != SonarId(head))
        return false;
    CAcousticZoom& zoom = ping.AcousticZoom;
    const int compression = CLumRxBuffer::LineCompression(U8(head, Zoom::kCompression));
    zoom.RangeCompression = uint16_t(compression);
    zoom.Dbl1 = int16_t(U16(head, Zoom::kStartAngle)) / xyScale;
    zoom.Dbl2 = int16_t(U16(head, Zoom::kEndAngle)) / xyScale;
    zoom.Dbl3 = U16(head, Zoom::kScale) / Zoom::kScaleUnit;
    zoom.StartBeam = U16(head, Zoom::kFirstBeam);
    zoom.EndBeam = U16(head, Zoom::kLastBeam);
    img.m_nAZStartBrg = uint32_t(zoom.StartBeam);
    img.m_nAZEndBrg = uint32_t(zoom.EndBeam);

    // The receive buffer counts what a zoom ping closed without its tail lacked against these rows.
    const CLumRxBuffer::RowSpan rows = CLumRxBuffer::ZoomRowSpan(head);
    zoom.StartRange = rows.first;
    zoom.EndRange = rows.last;
    img.m_nAZStartRng = uint32_t(std::max(rows.first, 0));
    img.m_nAZEndRng = uint32_t(std::max(rows.last, 0));
    c.zoomLinesReceived = 0;

    const uint8_t dataWord = U8(head, Zoom::kDataWord);
    if (DataTypeOf(dataWord) == PingDataType::kImage) {
        zoom.CompressionAux = U16(head, Zoom::kBeams);
        if (dataWord & kEightBitSamples) {
            const int m = std::max(rows.last - rows.first + 1, 0);
            const int beams = std::max(zoom.EndBeam - zoom.StartBeam + 1, 0);
            img.AllocAZLX(unsigned(m), kZoomLxWords);
            img.AllocAZ(unsigned(m), unsigned(beams));
            ping.bfBits = PingSampleBits::k8Bit;
        }
    }
    return true;
}

void ZoomLine(CTgtImg& img, const uint8_t* line, Counters& c, bool withLx)
{
    if (uint16_t(img.Ping()->RX1_ID) != SonarId(line))
        return;
    const unsigned index = U16(line, Line::kIndex);
    if (index >= img.m_nAZRngs)
        return;
    const unsigned rowBytes = unsigned(img.m_nBpp) * img.m_nAZBrgs;
    const int order = U16(line, Line::kWord14) & Line::kOrderBits;
    const size_t offset = size_t(index) * rowBytes;
    if (img.m_pAZ && order == Line::ORDER_PLAIN && offset + rowBytes <= img.m_nAZSize)
        std::memcpy(img.m_pAZ + offset, line + Line::kData, std::min<unsigned>(rowBytes, CLumRxBuffer::kLineData));
    ++c.zoomLinesReceived;
    if (withLx && img.m_pAZLX && index < img.m_nAZLXCount)
        img.m_pAZLX[index] = uint32_t(U16(line, Line::kWord12)) | (uint32_t(U16(line, Line::kWord14)) << 16);
}

} // namespace Kel4Asm
