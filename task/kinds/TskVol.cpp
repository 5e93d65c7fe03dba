// CTskVol: construction, settings, broadcasts, peak picking, the two buffers and their sweep swap, and the volume files.
#include "task/kinds/TskVol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/display/Pal.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskWF.h"

// Images arriving with a transmit angle are searched for peaks row by row, then copied by that
// angle into one of two volume buffers. With Mode at zero the front buffer is filled in place;
// otherwise the back buffer collects a sweep and changes places with the front when the angle
// turns round. Export, import and file stepping work on the front buffer. SetupExtents turns the
// chosen step and extent into sweep limits, empties both buffers and restarts the search for a
// turn, so it must follow a change of either choice.
ORU_IMPLEMENT_DYNCREATE(CTskVol, CTask)

double CTskVol::s_step[5] = {0.25, 0.5, 1.0, 1.5, 2.0};
// An entry is half the sweep: GrdExtent 2 gives -10 to 10 degrees, which at GrdStep 2 (1.0 degree)
// makes 20 slots.
double CTskVol::s_extent[5] = {2, 5, 10, 15, 22};

CTskVol::OpenDlg CTskVol::s_openDlg = &Gui::OpenFileDialog;
CTskVol::SaveDlg CTskVol::s_saveDlg = &Gui::SaveFileDialog;

namespace {

// Sweep mode "Min to Max" of the task's transmit sweep.
constexpr int32_t kSweepMinToMax = 2;
constexpr int kFirstFlagTarget = 1;
// The name's number: at most this many digits right before the four-character extension.
constexpr size_t kMaxNameDigits = 6;
constexpr size_t kExtLen = 4;
constexpr const char* kSnapshotFolder = "Volumes";

} // namespace

CTskVol::CTskVol()
{
    // Only these pointers change places at a turn; the buffers themselves stay put, so their owner
    // links need setting just once.
    m_front = &m_bufA;
    m_back = &m_bufB;
    for (CTskVolBuf* b : {&m_bufA, &m_bufB}) {
        b->m_owner = this;
        b->m_sliceSwitch = &m_slices;
    }
    // These limits hold until SetupExtents runs; with the default GrdStep and GrdExtent it then
    // replaces -15 to 15 by -10 to 10. The buffers get no slots here.
    NPings = 1;
    TxMin = -15.0;
    TxMax = 15.0;
    TxStep = 1.0f;
    TxSweepAngle = -15.0f;
    TxSweep = kSweepMinToMax;
    ImgQual = 3;
    AlphaType = 2;
    DWPoints = 0;
    Quadrant = 0;
    m_genImg = 1;
    m_rxSel.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txSel.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    // Joined after the buffers are wired up, since a broadcast can lead to SetupExtents, which
    // sizes both.
    COruWnd::s_infoRx.AddTail(this);
}

CTskVol::~CTskVol()
{
    // The base unlinks too, but the info list must not reach a half-destroyed volume task.
    Unlink();
}

void CTskVol::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    {
        CMutexLock lock(m_mainLock);
        obj.Item("Quadrant", Quadrant);
        obj.Item("Ouline", Ouline);
        obj.Item("Grid", Grid);
        obj.Item("VolDir", VolDir);
        obj.Item("Index", Index);
        obj.Item("LastBuf", LastBuf);
        obj.Item("LastXYZ", LastXYZ);
        obj.Item("GrdStep", GrdStep);
        obj.Item("GrdExtent", GrdExtent);
        obj.Item("Radius1", Radius1);
        obj.Item("Radius2", Radius2);
        obj.Item("Mode", Mode);
    }
    // Called once the block above has released the lock, because SetupExtents takes m_mainLock
    // itself. Loading settings therefore empties both buffers.
    if (obj.IsLoading())
        SetupExtents();
}

void CTskVol::OnInfoMsg(int id, void* payload)
{
    switch (id) {
    case ORUMSG_VOL_VIEW: {
        // A null payload counts as -1 and is ignored, like any number outside 0 to 2.
        const int v = payload ? *static_cast<int*>(payload) : -1;
        if (v < 0 || v > 2)
            return;
        SetupExtents();
        UpdateScrnCtrls();
        return;
    }
    case ORUMSG_VOL_EXPORT: AutoExportBuf(); return;
    case ORUMSG_VOL_TOGGLE:
        Grid = Grid ? 0 : 1;
        UpdateCtrls();
        UpdateScrnCtrls();
        return;
    default:
        // What every task answers (settings loaded, going online) still reaches the base.
        CTask::OnInfoMsg(id, payload);
        return;
    }
}

void CTskVol::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    CTask::OnNfyWnd(wnd, id, payload);
    // The volume's images are coloured with the first palette.
    if (wnd && wnd == m_pal)
        UpdateImgs();
}

// The back buffer is coloured again too, so that a later swap does not bring old colours to the
// front.
void CTskVol::UpdateImgs()
{
    m_bufA.UpdateImgs();
    m_bufB.UpdateImgs();
    UpdateScrnCtrls();
}

// ---- peak picking and buffering ----

void CTskVol::Digitise(CTgtImg* img)
{
    if (!img)
        return;
    CTgtRec& rec = img->m_tgtRec;
    rec.ClearTgts();
    const uint32_t beams = img->m_nBrgs, rows = img->m_nRngs;
    // The sample block must cover beams x rows before it is indexed; an image that fails this gets
    // no targets but is still filed below.
    if (img->m_pData && size_t(beams) * rows <= img->m_nDataSize) {
        const CPing& ping = *img->Ping();
        const CV3 origin = rec.m_pose.Org();
        for (uint32_t r = 0; r < rows; ++r) {
            int prev = 0, peak = 0;
            bool rising = false, havePrev = false;
            // Two-way travel time to a distance, hence the half. The position below is this range
            // along the beam's direction from the pose's origin.
            const double range = r * ping.SamplePeriod * rec.m_sos / 2.0;
            for (uint32_t b = 0; b < beams; ++b) {
                const int s = img->m_pData[size_t(r) * beams + b];
                // Samples at or below ExpThresh are passed over and leave prev, peak and rising as
                // they were.
                if (!(s > ExpThresh))
                    continue;
                // With a threshold of 10, the row 20, 40, 60, 50 starts a rise at 40, lifts the
                // peak to 60 and ends it at 50, giving a target of level 60 on beam 2. An equal
                // sample ends a rise as well.
                if (rising && s > peak) {
                    peak = s;
                } else if (rising) {
                    // The previous considered sample was the top of a rise: a target on its beam.
                    const uint32_t at = b - 1;
                    if (at < img->m_beamDirs.size()) {
                        auto* t = new CTgt;
                        // Row and beam are stored in thousandths: beam 2 becomes 2000.
                        t->m_nRng = int32_t(r * 1000);
                        t->m_nBrg = int32_t(at * 1000);
                        t->m_range = range;
                        t->m_level = uint16_t(peak);
                        t->m_state = kFirstFlagTarget;
                        t->m_pos = origin + img->m_beamDirs[at] * range;
                        // Both depth limits are exclusive. The record takes over a target that is
                        // added; one outside the limits is deleted here.
                        if (Z0 < t->m_pos.z && t->m_pos.z < Z1)
                            rec.AddTail(t);
                        else
                            delete t;
                    }
                    rising = false;
                }
                // A rise needs a considered sample below it in the row: a row that opens with its
                // strongest sample and falls (60, 50) has no peak to pick.
                if (havePrev && s > prev) {
                    peak = s;
                    rising = true;
                }
                prev = s;
                havePrev = true;
            }
        }
    }

    if (!Mode) {
        m_front->AddImg(img, 1);
    } else {
        const double a = rec.m_txAngle;
        // The first image after a swap is not tested for a turn, so two swaps cannot follow on
        // successive images.
        if (m_justSwapped) {
            m_justSwapped = 0;
        } else if (m_anglesSeen >= 2) {
            const double p = m_prevAngle, before = m_angleBefore;
            // Angles 8, 9, 8 arrive as before = 8, p = 9, a = 8: the sweep turned at 9. The image
            // at 9 belongs to the finished volume and this one opens the next.
            if ((a < p && before <= p) || (a > p && before >= p)) {
                // p turned the sweep: the back buffer holds a whole volume.
                COruWnd::DataMsg(ORUMSG_VOL_DEBUG, m_back);
                std::swap(m_front, m_back);
                // After the swap m_back is the older volume; it is emptied and takes the current
                // sweep limits before this image goes in.
                SizeBuffer(*m_back);
                m_justSwapped = 1;
            }
        }
        m_back->AddImg(img, 1);
        m_angleBefore = m_prevAngle;
        m_prevAngle = a;
        if (m_anglesSeen < 2)
            ++m_anglesSeen;
    }
    Oru::Status(TaskStatus::kGeneral, 0, "NTgts:%d, %d", rec.GetCount(), kTargetCountValue);
}

// ---- buffers ----

void CTskVol::SizeBuffer(CTskVolBuf& buf)
{
    // The final 1 empties the slots even when their number stays the same.
    buf.SetBuffer(TxMin, TxMax, TxStep, 1);
}

void CTskVol::SetupExtents()
{
    {
        CMutexLock lock(m_mainLock);
        m_ping.TxRadius = 0.0f;
        TxSweep = kSweepMinToMax;
        // An index outside the table keeps the present step; the extent below is handled the same
        // way.
        if (GrdStep >= 0 && GrdStep < int32_t(std::size(s_step)))
            TxStep = float(s_step[GrdStep]);
        if (GrdExtent >= 0 && GrdExtent < int32_t(std::size(s_extent))) {
            TxMin = -s_extent[GrdExtent];
            TxMax = s_extent[GrdExtent];
        }
    }
    SizeBuffer(m_bufA);
    SizeBuffer(m_bufB);
    // The emptied buffers start a new sweep, so angles from before must not count towards a turn.
    m_anglesSeen = 0;
    m_justSwapped = 0;
    UpdateCtrls();
}

void CTskVol::ClearBuf()
{
    m_front->SetSize(0);
    m_back->SetSize(0);
    // Gives both buffers their slots back, now empty, and restarts the turn search.
    SetupExtents();
}

// ---- files ----

std::string CTskVol::SnapshotPath() const
{
    char name[32];
    // Three digits at least: 7 gives 007.buf, while 1234 keeps its four.
    std::snprintf(name, sizeof name, "%03d.buf", Index);
    return BufFile::FolderUnderData(VolDir, kSnapshotFolder) + name;
}

void CTskVol::AutoExportBuf()
{
    // The path is built from Index before it moves on. If the folder cannot be had, the number is
    // kept for the next attempt.
    const std::string path = SnapshotPath();
    if (!BufFile::SnapshotFolder(path, TaskAlarm::kBufferSave, "Task Volume"))
        return;
    m_front->Save(path);
    ++Index;
    UpdateCtrls();
}

void CTskVol::ExportBuf()
{
    std::string path = LastBuf.empty() ? std::string("*.buf") : LastBuf;
    if (!s_saveDlg("Select File to Export To", path, CTskWF::BufFilters(), true, this))
        return;
    // Next and Prev step from LastBuf, so after exporting 005.buf Next loads 006.buf. A cancelled
    // dialog leaves it alone.
    LastBuf = path;
    m_front->Save(path);
}

void CTskVol::ImportBuf()
{
    std::string path = LastBuf.empty() ? std::string("*.buf") : LastBuf;
    if (!s_openDlg("Select Buffer to Import", path, CTskWF::BufFilters(), this))
        return;
    LastBuf = path;
    LoadFront(path);
}

void CTskVol::ExportXYZ()
{
    std::string path = LastXYZ.empty() ? std::string("*.csv") : LastXYZ;
    if (!s_saveDlg("Select File to Export To", path, CTskWF::XyzFilters(), true, this))
        return;
    LastXYZ = path;
    {
        CMutexLock lock(m_mainLock);
        // Lowers a threshold of 12 to 5 but leaves 3 as it is. The change outlasts the export, so
        // Digitise then picks from samples above 5 as well.
        ExpThresh = std::min(ExpThresh, 5.0);
    }
    m_front->SaveXYZ(path, CTskWF::XyzThreshold(*this));
}

void CTskVol::LoadFront(const std::string& path)
{
    // A successful load also replaces the front buffer's angle span, so with Mode at zero later
    // live images are filed by the file's limits until SetupExtents runs.
    m_front->Load(path);
}

std::string CTskVol::StepName(const std::string& name, int step)
{
    const std::string p = Sys::NativePath(name);
    if (p.size() <= kExtLen)
        return std::string();
    const size_t end = p.size() - kExtLen; // one past the last digit
    // Stops the digit search after six, which also keeps the number well within a long:
    // vol1234567.buf steps to vol1234568.buf by changing 234567 only.
    const size_t lowest = p.size() >= kExtLen + kMaxNameDigits ? p.size() - kExtLen - kMaxNameDigits : 0;
    size_t first = end;
    while (first > lowest && std::isdigit(static_cast<unsigned char>(p[first - 1])))
        --first;
    const size_t digits = end - first;
    if (!digits)
        return std::string();
    const long n = std::stol(p.substr(first, digits)) + step;
    // Stepping below the first file would write a minus sign into the name.
    if (n < 0)
        return std::string();
    char num[32];
    // Keeps the old width as a minimum: 099 steps to 100, 007 to 006, and 999 grows to 1000.
    // Whatever the last four characters were, the result ends in .buf.
    std::snprintf(num, sizeof num, "%0*ld", int(digits), n);
    return p.substr(0, first) + num + ".buf";
}

void CTskVol::StepTo(int step)
{
    const std::string next = StepName(LastBuf, step);
    if (next.empty())
        return;
    // Moved before loading and kept if the load fails, so repeated steps can pass a gap in the
    // numbering.
    LastBuf = next;
    LoadFront(next);
}

void CTskVol::Next()
{
    StepTo(+1);
}

void CTskVol::Prev()
{
    StepTo(-1);
}
