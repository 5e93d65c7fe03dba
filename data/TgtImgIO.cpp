// Archive payloads of the sonar image (image, ping extension, acoustic zoom) and run-length packing.
#include "data/PingGain.h"
#include "data/TgtImg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/OruMode.h"
#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/report/OruReport.h"
#include "data/ImgKernels.h"
#include "platform/sys/Archive.h"

namespace {

constexpr uint32_t kStatusCompression = 6020;

// Packing buffers belong to the thread, so images may be written or read on several threads at once.
std::vector<uint8_t>& PackBuf(int which)
{
    thread_local std::vector<uint8_t> bufs[2];
    return bufs[which];
}

// Writes size bytes of p, or zeros where the record has no block of that size.
void WriteBlock(CArchive& ar, const uint8_t* p, size_t have, size_t size)
{
    if (p) ar.Write(p, have < size ? have : size);
    static const uint8_t zeros[256] = {};
    for (size_t done = p ? have : 0; done < size;) {
        const size_t k = size - done < sizeof zeros ? size - done : sizeof zeros;
        ar.Write(zeros, k);
        done += k;
    }
}

void Skip(CArchive& ar, uint32_t n)
{
    uint8_t scratch[256];
    while (n && !ar.Failed()) {
        const uint32_t k = n < sizeof scratch ? n : uint32_t(sizeof scratch);
        ar.Read(scratch, k);
        n -= k;
    }
}

bool BlockTooBig(uint64_t a, uint64_t b, uint64_t c = 1)
{
    return a * b * c > CTgtImg::kMaxBlockBytes;
}

// True when the archive knows it holds fewer than need bytes: a damaged file then fails before
// the block is allocated, not after.
bool ShortOf(const CArchive& ar, uint64_t need)
{
    const int64_t left = ar.Remaining();
    return left >= 0 && uint64_t(left) < need;
}

} // namespace

// The loops live with the other image kernels, built for this processor.
unsigned CTgtImg::Pack(const unsigned char* src, unsigned size, unsigned char* dst, unsigned char thr)
{
    return ImgKernels::Active().pack(src, size, dst, thr);
}

void CTgtImg::Unpack(unsigned char* dst, unsigned size, const unsigned char* src, unsigned n)
{
    ImgKernels::Active().unpack(dst, size, src, n);
}

unsigned CTgtImg::Compress(const unsigned char* src, unsigned char* dst, unsigned char thr) const
{
    return Pack(src, m_nDataSize, dst, thr);
}

void CTgtImg::Uncompress(unsigned char* dst, const unsigned char* src, unsigned n) const
{
    Unpack(dst, m_nDataSize, src, n);
}

void CTgtImg::Serialize(CArchive& ar, unsigned flags)
{
    CPing& ping = *Ping();
    if (ar.IsStoring()) {
        const bool rx2 = ping.RX2_ID != 0;
        unsigned n1 = 0, n2 = 0;
        if ((flags & IMG_DATA) && (flags & IMG_RLE) && m_nDataSize) {
            // Packed first: whether packing pays decides the flag word written ahead of it.
            const uint8_t thr = uint8_t(m_nRLEThresh & 0xFF);
            std::vector<uint8_t>& b1 = PackBuf(0);
            if (b1.size() < m_nDataSize) b1.resize(m_nDataSize);
            if (m_pData) n1 = Pack(m_pData, m_nDataSize, b1.data(), thr);
            if (n1 && rx2) {
                std::vector<uint8_t>& b2 = PackBuf(1);
                if (b2.size() < m_nDataSize) b2.resize(m_nDataSize);
                if (m_pData2) n2 = Pack(m_pData2, m_nDataSize, b2.data(), thr);
            }
            if (!n1 || (rx2 && !n2)) flags &= ~IMG_RLE;
        }
        m_tgtRec.Serialize(ar);
        ar.WriteU32(flags);
        ar.WriteU8(m_nBpp);
        ar.WriteU32(m_nRngs);
        ar.WriteU32(m_nStartBrg);
        ar.WriteU32(m_nEndBrg);
        ar.WriteU32(m_nStartRng);
        ar.WriteU32(m_nEndRng);
        ar.WriteU32(uint32_t(int32_t(ping.RX2_ID)));
        ar.WriteU32(m_nBrgs);
        if (m_nBrgs && ping.NumBeams > 0)
            for (int i = 0; i < ping.NumBeams; ++i) ar.WriteDouble(ping.m_pBrg[i]);
        if ((flags & IMG_GEOM) && m_nBrgs) {
            for (const std::vector<CV3>* v : {&m_nearPts, &m_farPts, &m_beamDirs})
                for (uint32_t i = 0; i < m_nBrgs; ++i) {
                    CV3 p = i < v->size() ? (*v)[i] : CV3();
                    p.Serialize(ar);
                }
        }
        if (flags & IMG_TGT) m_tgtRec.SerializeTgt(ar);
        else if (flags & IMG_TGT_RB) m_tgtRec.SerializeRB(ar);
        if (flags & IMG_QI) {
            ar.WriteU32(m_nQICols);
            if (m_nQISize) {
                WriteBlock(ar, m_pQI, m_nQISize, m_nQISize);
                if (rx2) WriteBlock(ar, m_pQI2, m_nQISize, m_nQISize);
            }
        }
        if (flags & IMG_PA) {
            ar.WriteU32(m_nPACols);
            if (m_nPASize) {
                WriteBlock(ar, m_pPhase, m_nPASize, m_nPASize);
                WriteBlock(ar, m_pAmp, m_nPASize, m_nPASize);
                if (rx2) {
                    WriteBlock(ar, m_pPhase2, m_nPASize, m_nPASize);
                    WriteBlock(ar, m_pAmp2, m_nPASize, m_nPASize);
                }
            }
        }
        if (flags & IMG_DATA) {
            ar.WriteU32(m_nBrgs);
            if (m_nDataSize && (flags & IMG_RLE)) {
                ar.WriteU32(n1);
                ar.Write(PackBuf(0).data(), n1);
                Oru::Status(kStatusCompression + uint32_t(int32_t(m_tgtRec.m_taskId)), 1,
                            "Compression Ratio %02.0lf%% (%1.1lf of %1.1lfkB)",
                            100.0 * (double(m_nDataSize) - n1) / m_nDataSize, n1 / 1024.0, m_nDataSize / 1024.0);
                if (rx2) {
                    ar.WriteU32(n2);
                    ar.Write(PackBuf(1).data(), n2);
                }
            } else if (m_nDataSize) {
                WriteBlock(ar, m_pData, m_nDataSize, m_nDataSize);
                if (rx2) WriteBlock(ar, m_pData2, m_nDataSize, m_nDataSize);
            }
        }
        ar.WriteU32(uint32_t(m_bnds.GetCount()));
        for (COruPtr* n = m_bnds.head; n; n = n->next) static_cast<CBnd*>(n->data)->Serialize(ar);
        return;
    }

    m_tgtRec.Serialize(ar);
    m_bTexDirty = 1;
    if (ar.Failed()) return;
    const uint32_t stored = ar.ReadU32();
    const uint8_t bpp = ar.ReadU8();
    const uint32_t lines = ar.ReadU32();
    const uint32_t startBrg = ar.ReadU32();
    const uint32_t endBrg = ar.ReadU32();
    const uint32_t startRng = ar.ReadU32();
    const uint32_t endRng = ar.ReadU32();
    const uint32_t rx2Word = ar.ReadU32();
    const uint32_t beams = ar.ReadU32();
    if (ar.Failed()) return;
    // The second-receiver word must agree with the ping's receiver, whose blocks it sizes.
    if (bpp < 1 || bpp > 2 || lines > kMaxLines || beams > kMaxBeams || BlockTooBig(bpp, lines, beams) ||
        (rx2Word != 0) != (ping.RX2_ID != 0)) {
        ar.SetError();
        return;
    }
    const bool rx2 = rx2Word != 0;
    m_nState = stored;
    m_nBpp = bpp;
    m_nStartBrg = startBrg;
    m_nEndBrg = endBrg;
    m_nStartRng = startRng;
    m_nEndRng = endRng;
    ping.StartRngL = int32_t(startRng);
    ping.EndRngL = int32_t(endRng);
    ping.StartRngM = float(ping.SosAtXd * 0.5 * double(startRng) / ping.ModFreq);
    ping.EndRngM = float(ping.SosAtXd * 0.5 * double(endRng) / ping.ModFreq);
    if (beams) {
        Alloc(lines, beams);
        if (ping.NumBeams > 0)
            for (int i = 0; i < ping.NumBeams; ++i) ping.m_pBrg[i] = ar.ReadDouble();
    }
    if ((stored & IMG_GEOM) && beams) {
        Alloc(lines, beams);
        for (std::vector<CV3>* v : {&m_nearPts, &m_farPts, &m_beamDirs})
            for (uint32_t i = 0; i < beams && !ar.Failed(); ++i) (*v)[i].Serialize(ar);
    }
    if (stored & IMG_TGT) m_tgtRec.SerializeTgt(ar);
    else if (stored & IMG_TGT_RB) m_tgtRec.SerializeRB(ar);
    if (ar.Failed()) return;
    if (stored & IMG_QI) {
        const uint32_t cols = ar.ReadU32();
        if (ar.Failed()) return;
        if (cols > kMaxCols || BlockTooBig(lines, cols) || ShortOf(ar, uint64_t(lines) * cols)) {
            ar.SetError();
            return;
        }
        AllocQI(lines, cols);
        if (m_nQISize) {
            ar.Read(m_pQI, m_nQISize);
            if (rx2) ar.Read(m_pQI2, m_nQISize);
        }
    }
    if (stored & IMG_PA) {
        const uint32_t cols = ar.ReadU32();
        if (ar.Failed()) return;
        if (cols > kMaxCols || BlockTooBig(lines, cols) || ShortOf(ar, uint64_t(lines) * cols * 2)) {
            ar.SetError();
            return;
        }
        AllocPA(lines, cols);
        if (m_nPASize) {
            ar.Read(m_pPhase, m_nPASize);
            ar.Read(m_pAmp, m_nPASize);
            if (rx2) {
                ar.Read(m_pPhase2, m_nPASize);
                ar.Read(m_pAmp2, m_nPASize);
            }
        }
    }
    if (stored & IMG_DATA) {
        const uint32_t beams2 = ar.ReadU32();
        if (ar.Failed()) return;
        // Unpacked pixels must all be there; packed ones take at least the length word.
        const uint64_t need = (stored & IMG_RLE) ? 4 : uint64_t(bpp) * lines * beams2 * (rx2 ? 2 : 1);
        if (beams2 > kMaxBeams || BlockTooBig(bpp, lines, beams2) || ShortOf(ar, need)) {
            ar.SetError();
            return;
        }
        Alloc(lines, beams2);
        if (!(stored & IMG_RLE)) {
            if (m_nDataSize) {
                ar.Read(m_pData, m_nDataSize);
                if (rx2) ar.Read(m_pData2, m_nDataSize);
            }
        } else if (m_nDataSize) {
            for (int k = 0; k < (rx2 ? 2 : 1) && !ar.Failed(); ++k) {
                const uint32_t n = ar.ReadU32();
                // Packed data never outgrows the image it describes.
                if (ar.Failed() || n > m_nDataSize || ShortOf(ar, n)) {
                    ar.SetError();
                    return;
                }
                std::vector<uint8_t>& buf = PackBuf(0);
                if (buf.size() < n) buf.resize(n);
                if (ar.Read(buf.data(), n) != n) return;
                Uncompress(k == 0 ? m_pData : m_pData2, buf.data(), n);
            }
        }
    }
    if (ar.Failed()) return;
    const int32_t count = ar.ReadI32();
    if (ar.Failed()) return;
    if (count > int32_t(kMaxBnds)) {
        ar.SetError();
        return;
    }
    COruPtr* pos = m_bnds.head;
    for (int32_t i = 0; i < count && !ar.Failed(); ++i) {
        CBnd* b;
        if (pos) {
            b = static_cast<CBnd*>(pos->data);
            pos = pos->next;
        } else {
            b = new CBnd;
            m_bnds.AddTail(b);
        }
        b->Serialize(ar);
    }
    while (pos) {
        COruPtr* next = pos->next;
        delete static_cast<CBnd*>(pos->data);
        m_bnds.RemoveAt(pos);
        pos = next;
    }
}

void CTgtImg::SerializePingEx(CArchive& ar)
{
    CPing& ping = *Ping();
    if (ar.IsStoring()) {
        const bool profiling = Oru::oruMode == OruMode::kProfiling;
        const uint32_t count = m_nLXSize && m_pLX ? m_nRngs : 0;
        ar.WriteU32(0);
        ar.WriteU32(profiling ? 33 : 52);
        ar.WriteU32(profiling ? 25 : 34);
        ar.WriteU32(count);
        ar.WriteU32(4);
        ar.WriteU16(ping.SWGainRamp);
        ar.WriteU16(ping.RangeCompression);
        ar.WriteU16(ping.GainMode);
        ar.WriteU16(uint16_t(ping.TxSrcLevel));
        ar.WriteU16(uint16_t(ping.PercentGain));
        if (profiling) {
            ar.WriteU8(m_rollTgt1);
            ar.WriteU8(m_rollTgt2);
            ar.WriteFloat(m_roll);
            ar.WriteU8(m_rollFlag);
        } else {
            ar.WriteDouble(m_pingExVec.x);
            ar.WriteDouble(m_pingExVec.y);
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t w0 = 0, w1 = 0;
            if (size_t(i) * 4 + 4 <= m_nLXSize) {
                std::memcpy(&w0, m_pLX + size_t(i) * 4, 2);
                std::memcpy(&w1, m_pLX + size_t(i) * 4 + 2, 2);
            }
            ar.WriteU16(w1);
            ar.WriteU16(w0);
        }
        return;
    }

    const uint32_t w0 = ar.ReadU32();
    const uint32_t w1 = ar.ReadU32();
    if (ar.Failed()) return;
    uint32_t count = 0;
    uint32_t entrySize = 4;
    if (w0 != 0) {
        // The first layout: only the per-line entries.
        count = w0;
        entrySize = w1;
    } else {
        const uint32_t version = w1;
        uint32_t len = ar.ReadU32();
        if (ar.Failed()) return;
        if (len > kMaxPingExHeader) {
            ar.SetError();
            return;
        }
        if (len >= 12) {
            count = ar.ReadU32();
            entrySize = ar.ReadU32();
            ping.SWGainRamp = ar.ReadU16();
            ping.RangeCompression = ar.ReadU16();
            if (ping.RangeCompression)
                ping.BaseMF = int32_t(uint32_t(int64_t(ping.RangeCompression) * ping.ModFreq));
            len -= 12;
        }
        if (len >= 4) {
            ping.GainMode = ar.ReadU16();
            ping.TxSrcLevel = int16_t(ar.ReadU16());
            len -= 4;
        }
        if (version >= 32 && len >= 2) {
            ping.PercentGain = int16_t(ar.ReadU16());
            len -= 2;
        } else if (ping.GainMode == PingGain::kLinear) {
            ping.PercentGain = int16_t(ping.SpreadGain / 5);
        } else if (ping.GainMode == PingGain::kDb) {
            ping.PercentGain = 0;
        } else if (ping.GainMode == PingGain::kPercent) {
            ping.PercentGain = 10;
        }
        if ((version == 1 || version == 33) && len >= 7) {
            m_rollTgt1 = ar.ReadU8();
            m_rollTgt2 = ar.ReadU8();
            m_roll = ar.ReadFloat();
            m_rollFlag = ar.ReadU8();
            len -= 7;
        }
        if ((version == 20 || version == 52) && len >= 16) {
            m_pingExVec.x = ar.ReadDouble();
            m_pingExVec.y = ar.ReadDouble();
            len -= 16;
        }
        Skip(ar, len);
    }
    if (ar.Failed() || count == 0) return;
    // One entry per image line: any other count cannot belong to this image.
    if (count != m_nRngs || entrySize > kMaxPingExEntry) {
        ar.SetError();
        return;
    }
    m_nLXSize = count * 4;
    m_pLX = static_cast<uint8_t*>(EUtil::Realloc(m_pLX, m_nLXSize));
    std::memset(m_pLX, 0, m_nLXSize);
    m_nRngs = count;
    for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
        const uint16_t second = ar.ReadU16();
        const uint16_t first = ar.ReadU16();
        std::memcpy(m_pLX + size_t(i) * 4, &first, 2);
        std::memcpy(m_pLX + size_t(i) * 4 + 2, &second, 2);
        if (entrySize > 4) Skip(ar, entrySize - 4);
    }
}

bool CTgtImg::SerializeAcousticZoom(CArchive& ar)
{
    if (!m_tgtRec.SerializeAcousticZoom(ar)) return false;
    if (ar.IsStoring()) {
        ar.WriteU32(m_nAZRngs);
        ar.WriteU32(m_nAZStartBrg);
        ar.WriteU32(m_nAZEndBrg);
        ar.WriteU32(m_nAZStartRng);
        ar.WriteU32(m_nAZEndRng);
        ar.WriteU32(m_nAZBrgs);
        const size_t size = size_t(m_nBpp) * m_nAZRngs * m_nAZBrgs;
        WriteBlock(ar, m_pAZ, m_pAZ ? m_nAZSize : 0, size);
        return true;
    }
    const uint32_t rngs = ar.ReadU32();
    const uint32_t startBrg = ar.ReadU32();
    const uint32_t endBrg = ar.ReadU32();
    const uint32_t startRng = ar.ReadU32();
    const uint32_t endRng = ar.ReadU32();
    const uint32_t brgs = ar.ReadU32();
    if (ar.Failed()) return false;
    if (rngs > kMaxLines || brgs > kMaxBeams || BlockTooBig(m_nBpp, rngs, brgs)) {
        ar.SetError();
        return false;
    }
    m_nAZRngs = rngs;
    m_nAZStartBrg = startBrg;
    m_nAZEndBrg = endBrg;
    m_nAZStartRng = startRng;
    m_nAZEndRng = endRng;
    m_nAZBrgs = brgs;
    if (brgs) {
        AllocAZ(rngs, brgs);
        if (m_nAZSize) ar.Read(m_pAZ, m_nAZSize);
    }
    return true;
}
