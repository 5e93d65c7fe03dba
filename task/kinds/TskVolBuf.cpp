// CTskVolBuf: slots by transmit angle, the volume and point-cloud files, slices and normalisation.
#include "task/kinds/TskVolBuf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/EUtil.h"
#include "core/base/OruReport.h"
#include "core/time/Tm80.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskWF.h"

namespace {

// More slots than any sweep has (0.05 degree over a full turn); a step near zero must not size
// the array from a huge quotient.
constexpr double kMaxSlots = 7200.0;

// Reallocates a work table to n entries when its length changes.
void SizeTable(uint32_t*& table, uint32_t& len, uint32_t n)
{
    // A table of unchanged length keeps its old contents, so callers must fill it before use.
    if (len == n)
        return;
    // At least one entry is requested, because reallocating to zero bytes may free the block and
    // return null.
    table = static_cast<uint32_t*>(EUtil::Realloc(table, sizeof(uint32_t) * std::max<size_t>(n, 1)));
    len = n;
}

} // namespace

CTskVolBuf::~CTskVolBuf()
{
    // The tables come from EUtil::Realloc and go back through its counterpart.
    EUtil::FreeIt(m_rowMax);
    EUtil::FreeIt(m_colMax);
    EUtil::FreeIt(m_cellMax);
    // The 3D texture name is given back on the GL thread by ReleaseT3D; a name still held here is
    // queued for it like an image's texture.
    if (m_t3dTex)
        CTgtImg::QueueTexRelease(m_t3dTex);
}

void CTskVolBuf::SetBuffer(double start, double end, double step, int clear)
{
    if (clear)
        SetSize(0);
    // Without clear and with an unchanged slot count, the images stay and merely stand for new
    // angles.
    m_start = start;
    m_end = end;
    const double q = std::fabs(end - start) / std::fabs(step);
    // A zero step gives infinity or NaN, which fails this test and leaves no slots. 44 degrees at
    // 1.5 gives 29.33, so 29 slots, each slightly wider than the step.
    const unsigned n = q >= 0.0 && q < kMaxSlots ? unsigned(q) : 0u;
    if (n != count) {
        // Emptied first so that no image of the old span survives in a slot that is kept.
        SetSize(0);
        SetSize(n);
    }
}

int CTskVolBuf::SlotOf(double angle) const
{
    if (!count)
        return -1;
    double idx = 0.0;
    // From -10 to 10 with 20 slots, -7.5 gives 2.5 and so slot 2, while 10 itself gives 20 and
    // lies outside. A span of no width puts every angle in slot 0.
    if (m_end != m_start)
        idx = (angle - m_start) / (m_end - m_start) * count;
    // Truncated toward zero: -0.5 still falls in slot 0.
    if (!(idx > -1.0 && idx < double(count)))
        return -1;
    return int(idx);
}

void CTskVolBuf::Render(CTgtImg* img)
{
    if (m_owner)
        img->CreateImg(m_owner->m_colTbl, m_owner->ImgQual, m_owner->ZPal, m_owner->Z0, m_owner->Z1, true);
}

void CTskVolBuf::AddImg(CTgtImg* img, int render)
{
    // A null image or an angle outside the span is dropped without a message.
    const int k = img ? SlotOf(img->m_tgtRec.m_txAngle) : -1;
    if (k < 0)
        return;
    // The slot keeps its own image object and takes a copy, so a later image at the same angle
    // replaces the earlier one.
    CTgtImg* slot = items[k];
    *slot = *img;
    if (slot->m_pQI)
        slot->AllocQI(slot->m_nRngs, 0);
    // Draw outlines the slot filled last.
    m_lastSlot = k;
    if (render)
        Render(slot);
}

int CTskVolBuf::Save(const std::string& path)
{
    // The end angle is written before the start; Load reads them back in that order, so the two
    // must change together.
    const BufFile::WriteResult r = BufFile::Write(path, m_end, m_start, items, count, m_compress);
    return BufFile::Saved(r, TaskAlarm::kBufferSave, "Task Volume", path) ? 1 : 0;
}

int CTskVolBuf::Load(const std::string& path)
{
    // The file is read in full into a local first, so a failure returns before the buffer is
    // touched.
    BufFile::Contents in;
    if (!BufFile::Load(path, in, TaskAlarm::kBufferLoad, "Task Volume"))
        return 0;
    SetSize(0);
    m_end = in.first;
    m_start = in.second;
    for (auto& img : in.imgs) {
        // Ownership passes from the file's contents to the array.
        CTgtImg* p = img.release();
        Append(p);
        // Sharpening comes before Render, since the colour image is made from the samples.
        if (m_owner && m_owner->m_flt.m_bActive)
            m_owner->Sharpen(p);
        Render(p);
    }
    Oru::Alarm(TaskAlarm::kGeneral, 0, "Loaded: %s", path.c_str());
    return 1;
}

int CTskVolBuf::SaveXYZ(const std::string& path, int threshold)
{
    return CTskWF::WriteXYZ(path, items, count, threshold, TaskAlarm::kSaveXyz, "Task Volume");
}

void CTskVolBuf::UpdateImgs()
{
    if (!m_owner)
        return;
    for (uint32_t k = 0; k < count; ++k)
        Render(items[k]);
}

void CTskVolBuf::GenImgs(int beams, int rows, int images)
{
    if (beams < 0 || rows < 0 || images < 0)
        return;
    // Slice i holds range row i of the volume: beams across, images down.
    m_slices.SetSize(unsigned(rows));
    const std::vector<CRgb>* pal = m_owner ? &m_owner->m_colTbl.entries : nullptr;
    for (int i = 0; i < rows; ++i) {
        CTskImg& s = *m_slices[unsigned(i)];
        s.SetSize(unsigned(beams), unsigned(images));
        for (int k = 0; k < images; ++k) {
            const CTgtImg* img = unsigned(k) < count ? items[k] : nullptr;
            for (int b = 0; b < beams; ++b) {
                // Zero stands wherever an image is absent or too small, there is no owner, or the
                // sample lies past the palette's end.
                uint32_t c = 0;
                if (img && img->m_pData && unsigned(b) < img->m_nBrgs && unsigned(i) < img->m_nRngs) {
                    const uint8_t v = img->m_pData[size_t(i) * img->m_nBrgs + unsigned(b)];
                    if (pal && v < pal->size())
                        c = (*pal)[v].Value();
                }
                s.cells[size_t(k) * unsigned(beams) + unsigned(b)] = c;
            }
        }
    }
}

void CTskVolBuf::Normalise(int byRow, int byColumn, int byVolume)
{
    CTmPrd watch;
    watch.Start();
    uint32_t beams = 0, rows = 0;
    // Must come before GenImgs, which reads the 8-bit samples this rewrites. On failure the old
    // slices stay.
    if (!Rescale(byRow, byColumn, byVolume, VolumeGain::Own, beams, rows))
        return;
    if (m_sliceSwitch && *m_sliceSwitch) {
        GenImgs(int(beams), int(rows), int(count));
    } else {
        // Drops slices made from the earlier samples; the slice drawing then has nothing to show.
        m_slices.SetSize(0);
    }
    watch.Stop();
    Oru::Status(TaskStatus::kVolumeNormalise, 1, "Normalisation time for %dx%dx%d = %1.2lfms", int(beams), int(rows),
                int(count), watch.GetMS());
}

bool CTskVolBuf::Rescale(int byRow, int byColumn, int byVolume, VolumeGain gain, uint32_t& beams, uint32_t& rows)
{
    if (count < 2)
        return false;
    beams = UINT32_MAX;
    rows = UINT32_MAX;
    for (uint32_t k = 0; k < count; ++k) {
        const CTgtImg& img = *items[k];
        // m_nQICols counts bytes, two to a sample: 512 bytes make 256 samples in a row.
        const uint32_t words = img.m_nQICols / 2;
        const uint32_t qiRows = words ? img.m_nQISize / (words * 2) : 0;
        // Every image is checked before anything is written, so a refusal leaves the whole volume
        // as it was.
        if (!img.m_nBrgs || !img.m_nRngs || !qiRows || !img.m_pQI || !img.m_pData)
            return false;
        // The work covers only what the images share: with 256 and 240 beams it is 240, and
        // samples beyond that keep their old values.
        beams = std::min({beams, img.m_nBrgs, words});
        rows = std::min({rows, img.m_nRngs, qiRows});
    }
    SizeTable(m_rowMax, m_nRows, rows);
    SizeTable(m_colMax, m_nCols, beams);
    SizeTable(m_cellMax, m_nCells, rows * beams);
    // Maxima start at 255, which rules out a division by zero and keeps weak data from being
    // amplified: where nothing exceeds 255, a scaled 40 stays 40.
    std::fill(m_cellMax, m_cellMax + m_nCells, 255u);

    // The 16-bit rows are a head's, held high byte first as it sent them.
    // v = sample x gain / 100 in whole numbers; a negative gain gives no maximum above the floor.
    auto scaled = [](const CTgtImg& img, uint32_t r, uint32_t b, int64_t g) {
        // 64-bit arithmetic keeps sample x gain from overflowing; 1000 at gain 50 gives 500.
        const int64_t v =
            int64_t(CTgtImg::Word16(img.m_pQI, size_t(r) * (img.m_nQICols / 2) + b, CTgtImg::kHeadWordOrder)) * g / 100;
        return v > 0 ? uint32_t(std::min<int64_t>(v, UINT32_MAX)) : 0u;
    };
    auto value = [&](const CTgtImg& img, uint32_t r, uint32_t b) { return scaled(img, r, b, img.Ping()->bfGain); };
    const int64_t lastGain = items[count - 1]->Ping()->bfGain;
    if (byVolume)
        for (uint32_t k = 0; k < count; ++k)
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t b = 0; b < beams; ++b) {
                    const uint32_t v =
                        gain == VolumeGain::Last ? scaled(*items[k], r, b, lastGain) : value(*items[k], r, b);
                    // Cell maxima gather over all images, so this pass must finish before the
                    // first image is rewritten.
                    m_cellMax[r * beams + b] = std::max(m_cellMax[r * beams + b], v);
                }

    for (uint32_t k = 0; k < count; ++k) {
        CTgtImg& img = *items[k];
        // Row and column maxima belong to one image and start afresh for the next.
        std::fill(m_rowMax, m_rowMax + rows, 255u);
        std::fill(m_colMax, m_colMax + beams, 255u);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t b = 0; b < beams; ++b) {
                const uint32_t v = value(img, r, b);
                if (byRow)
                    m_rowMax[r] = std::max(m_rowMax[r], v);
                if (byColumn)
                    m_colMax[b] = std::max(m_colMax[b], v);
            }
        const double g = img.Ping()->bfGain / 100.0;
        const uint32_t words = img.m_nQICols / 2;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t b = 0; b < beams; ++b) {
                // A mode that is off leaves its maximum at 255 and so drops out of the choice.
                const double m = std::max({m_rowMax[r], m_colMax[b], m_cellMax[r * beams + b]});
                // A sample of 4000 at gain 50 counts as 2000; against a maximum of 8000 it becomes
                // 63.75, stored as 63.
                const double s =
                    255.0 * (g * CTgtImg::Word16(img.m_pQI, size_t(r) * words + b, CTgtImg::kHeadWordOrder)) / m;
                // Taken into a byte: a cell above every maximum (none raised) must not wrap.
                img.m_pData[size_t(r) * img.m_nBrgs + b] = uint8_t(std::clamp(s, 0.0, 255.0));
            }
        // The colour image is drawn again because its samples have changed.
        Render(&img);
    }
    return true;
}
