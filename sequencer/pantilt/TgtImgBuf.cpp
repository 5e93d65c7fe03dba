// CTgtImgBuf: the three filing rules, the oldest-first file order, depth extents, shifting and normalisation.
#include "sequencer/pantilt/TgtImgBuf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/time/Tm80.h"
#include "data/TgtImg.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"

namespace {

// Depth histogram of CalcExt: bins of a quarter metre from 30 m above the surface.
constexpr int kDepthBins = 600;
constexpr double kBinsPerMetre = 4.0;
constexpr double kDepthTop = -30.0;
constexpr int kStrongSample = 12;        // samples at or below this are not counted
constexpr double kFirstBinWeight = 3000; // the shallowest bin above this opens the range
constexpr double kLastBinWeight = 50000; // the deepest bin above this closes it
constexpr double kFarCorners = 1000.0;   // metres: beams this far apart are not a local volume

double BinDepth(int bin)
{
    return bin / kBinsPerMetre + kDepthTop;
}

} // namespace

CTgtImg* CTgtImgBuf::Store(int k, const CTgtImg& img, int create)
{
    if (k < 0 || uint32_t(k) >= count)
        return nullptr;
    CTgtImg* slot = items[k];
    *slot = img;
    // Slices keep only their 8-bit samples; the line and beam counts stay.
    if (slot->m_pQI)
        slot->AllocQI(slot->m_nRngs, 0);
    if (create)
        Render(slot);
    return slot;
}

void CTgtImgBuf::AddCyclic(CTgtImg* img, int create)
{
    if (!img || !count)
        return;
    if (m_head < 0 || uint32_t(m_head) >= count) {
        // Head lost its slot (the volume shrank): start again at slot 0 with the next image.
        m_head = 0;
        return;
    }
    Store(m_head, *img, create);
    m_head = int32_t((uint32_t(m_head) + 1) % count);
    if (!m_owner)
        return;
    if (m_owner->m_pal)
        Oru::Status(Kel4Status::kVolumeSlot, StatusState::kShown, "ZPal %d of %d Q:%d %1.2lf %1.2lf", int(m_head),
                    int(count), int(m_owner->ImgQual), m_owner->Z0, m_owner->Z1);
    else
        Oru::Status(Kel4Status::kVolumeSlot, StatusState::kShown, "Int %d of %d Q:%d", int(m_head), int(count),
                    int(m_owner->ImgQual));
}

void CTgtImgBuf::AddByTxAng(CTgtImg* img, int create)
{
    if (!img || !count)
        return;
    const double span = m_end - m_start;
    const double x = span == 0.0 ? 0.0 : (img->m_tgtRec.m_txAngle - m_start) / span * count;
    const double k = std::floor(x + 0.5);
    // Also refuses a NaN angle, which would otherwise become any slot.
    if (!(k >= 0.0 && k < double(count)))
        return;
    Store(int(k), *img, create);
    m_head = 0;
}

void CTgtImgBuf::AddByTxBrg(CTgtImg* img, int create)
{
    if (!img || !count)
        return;
    const double deg = std::trunc(img->m_tgtRec.m_pose.Heading() * ML::r2d);
    if (!std::isfinite(deg))
        return;
    const int d = (int(std::fmod(deg, 360.0)) + 360) % 360;
    // Rounded to the nearest slot: the top end of the turn (from 360 - 180/N) rounds up to N, which
    // is slot 0's own bearing, so it is filed there rather than dropped.
    const int k = int(std::floor(d / 360.0 * count + 0.5)) % int(count);
    Store(k, *img, create);
    m_head = int32_t((uint32_t(k) + 1) % count);
}

int CTgtImgBuf::Newest() const
{
    if (m_head < 0 || uint32_t(m_head) >= count)
        return -1;
    return int((uint32_t(m_head) + count - 1) % count);
}

int CTgtImgBuf::Save(const std::string& path)
{
    // Oldest first, so a loaded volume has its oldest slice in slot 0.
    std::vector<CTgtImg*> order(count);
    const uint32_t from = m_head >= 0 && uint32_t(m_head) < count ? uint32_t(m_head) : 0u;
    for (uint32_t i = 0; i < count; ++i)
        order[i] = items[(from + i) % count];
    const BufFile::WriteResult r = BufFile::Write(path, m_end, m_start, order.data(), count, m_compress);
    return BufFile::Saved(r, TaskAlarm::kBufferSave, "Task Volume", path) ? 1 : 0;
}

void CTgtImgBuf::CalcExt()
{
    double minX = 1e8, minY = 1e8, maxX = -1e8, maxY = -1e8;
    std::array<double, kDepthBins> bins{};
    for (uint32_t k = 0; k < count; ++k) {
        const CTgtImg& img = *items[k];
        const size_t beams = std::min({size_t(img.m_nBrgs), img.m_nearPts.size(), img.m_farPts.size()});
        for (size_t b = 0; b < beams; ++b)
            for (const CV3& p : {img.m_nearPts[b], img.m_farPts[b]}) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
        const uint32_t lines = img.m_nRngs;
        if (!img.m_pData || !lines || size_t(lines) * img.m_nBrgs > img.m_nDataSize)
            continue;
        for (uint32_t l = 0; l < lines; ++l)
            for (size_t b = 0; b < beams; ++b) {
                const int v = img.m_pData[size_t(l) * img.m_nBrgs + b];
                if (v <= kStrongSample)
                    continue;
                const double z = img.m_nearPts[b].z + (img.m_farPts[b].z - img.m_nearPts[b].z) * l / lines;
                const double at = std::floor((z - kDepthTop) * kBinsPerMetre + 0.5);
                if (at >= 0.0 && at < kDepthBins)
                    bins[size_t(at)] += v;
            }
    }
    int lo = 0;
    while (lo < kDepthBins && !(bins[size_t(lo)] > kFirstBinWeight))
        ++lo;
    int hi = lo == kDepthBins ? kDepthBins - 1 : lo - 1;
    for (int i = kDepthBins - 1; i >= lo && lo < kDepthBins; --i)
        if (bins[size_t(i)] > kLastBinWeight) {
            hi = i;
            break;
        }
    if (!m_owner)
        return;
    const double spread = std::hypot(maxX - minX, maxY - minY);
    if (!(spread < kFarCorners)) {
        if (m_owner->ZPal)
            UpdateImgs();
        return;
    }
    m_owner->Z0 = BinDepth(lo);
    m_owner->Z1 = BinDepth(hi);
    if (m_owner->ZPal)
        UpdateImgs();
    Oru::Alarm(Kel4Alarm::kGeneral, AlarmState::kNote, "Extents (%1.2lf, %1.2lf, %1.2lf), (%1.2lf, %1.2lf, %1.2lf)",
               minX, minY, 0.0, maxX, maxY, 0.0);
}

void CTgtImgBuf::Shift(const CV3& d)
{
    for (uint32_t k = 0; k < count; ++k) {
        CTgtImg& img = *items[k];
        const size_t beams = std::min(img.m_nearPts.size(), img.m_farPts.size());
        for (size_t b = 0; b < beams; ++b) {
            if (!img.m_farPts[b].Finite())
                continue;
            img.m_nearPts[b] = img.m_nearPts[b] + d;
            img.m_farPts[b] = img.m_farPts[b] + d;
        }
    }
}

void CTgtImgBuf::Normalise(int byLine, int byBeam, int bySlice)
{
    CTmPrd watch;
    watch.Start();
    uint32_t beams = 0, lines = 0;
    if (!Rescale(byLine, byBeam, bySlice, VolumeGain::Last, beams, lines))
        return;
    watch.Stop();
    Oru::Status(TaskStatus::kVolumeNormalise, StatusState::kDetailed, "Normalisation time for %dx%dx%d = %1.2lfms",
                int(beams), int(lines), int(count), watch.GetMS());
}
