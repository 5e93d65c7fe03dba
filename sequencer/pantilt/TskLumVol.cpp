// CTskLumVol: construction, settings, filing images by heading, the sweep and the volume files.
#include "sequencer/pantilt/TskLumVol.h"

#include <algorithm>
#include <cstdio>

#include "core/settings/ESet.h"
#include "data/Tgt.h"
#include "data/TgtImg.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Paths.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/TaskReportCodes.h"
#include "task/kinds/TskVol.h"

ORU_IMPLEMENT_DYNCREATE(CTskLumVol, CTskLumaro)

CTskWF::OpenDlg CTskLumVol::s_openDlg = &Gui::OpenFileDialog;
CTskWF::SaveDlg CTskLumVol::s_saveDlg = &Gui::SaveFileDialog;

namespace {

constexpr const char* kSnapshotFolder = "Volumes";
constexpr int kFirstPing = 1;
// Alpha from the sample, so weak returns in the volume let the slices behind show through.
constexpr int32_t kAlphaFromSample = 2;
constexpr int32_t kVolumeQuality = 5;

} // namespace

CTskLumVol::CTskLumVol()
{
    m_buf.m_owner = this;
    ImgQual = kVolumeQuality;
    AlphaType = kAlphaFromSample;
    m_genImg = 1;
    // A first start has no settings to load: the stepping angle shown is the survey's full-turn step from
    // the start, never the plain task's default, which is no step the unit can take.
    SetupExt();
}

CTskLumVol::~CTskLumVol() = default;

void CTskLumVol::Settings(CESetObj& obj)
{
    CTskLumaro::Settings(obj);
    {
        CMutexLock lock(m_mainLock);
        obj.Item("Outline", Outline);
        obj.Item("Grid", Grid);
        obj.Item("VolDir", VolDir);
        obj.Item("Index", Index);
        obj.Item("LastBuf", LastBuf);
        obj.Item("LastXYZ", LastXYZ);
        obj.Item("Radius1", Radius1);
        obj.Item("Radius2", Radius2);
        obj.Item("Mode", Mode);
    }
    if (obj.IsLoading()) {
        // A loaded task starts with an empty full turn; the stepping angle applies on UpdateExt.
        FlushPreBuffer();
        ClearBuffer();
        SetupExt();
    }
    obj.Item("BufRev", m_buf.m_reverse);
    obj.Item("BufDwStl", m_buf.m_drawStyle);
}

void CTskLumVol::Digitise(CTgtImg* img)
{
    if (!img)
        return;
    // The volume replaces detection: images never go on to the engine.
    const CPing* ping = img->Ping();
    if (ping->PingID == kFirstPing && ping->SosAtXd != m_ping.SosAtXd) {
        CMutexLock lock(m_mainLock);
        m_ping.SosAtXd = ping->SosAtXd;
    }
    CTgtRec& rec = img->m_tgtRec;
    const CV3 origin = rec.m_pose.Org();
    size_t k = 0;
    for (COruPtr* pos = rec.GetHeadPos(); pos;) {
        CTgt* t = rec.GetNext(pos);
        if (!t)
            continue;
        // The k-th target lies on the k-th beam of the image.
        if (k < img->m_beamDirs.size())
            t->m_pos = origin + img->m_beamDirs[k] * t->m_range;
        ++k;
    }
    m_buf.AddByTxBrg(img, 1);
}

void CTskLumVol::UpdateImgs()
{
    m_buf.UpdImgs();
    UpdateScrnCtrls();
}

void CTskLumVol::SetupExt()
{
    {
        CMutexLock lock(m_mainLock);
        m_ping.TxRadius = 0.0f;
        TxMin = 0.0;
        TxMax = 360.0;
        TxStep = float(kTurnStep);
        TxSweep = 1;
    }
    m_buf.SetBuffer(0.0, 360.0, kTurnStep, 1);
    UpdateCtrls();
}

void CTskLumVol::UpdateExt()
{
    m_buf.SetBuffer(TxMin, TxMax, TxStep, 1);
    UpdateCtrls();
}

void CTskLumVol::ClrBuf()
{
    m_buf.SetSize(0);
    SetupExt();
}

std::string CTskLumVol::SnapshotPath() const
{
    char name[32];
    std::snprintf(name, sizeof name, "%03d.buf", Index);
    return BufFile::FolderUnderData(VolDir, kSnapshotFolder) + name;
}

void CTskLumVol::AutoExpBuf()
{
    const std::string path = SnapshotPath();
    if (!BufFile::SnapshotFolder(path, TaskAlarm::kBufferSave, "Task Volume"))
        return;
    m_buf.Save(path);
    ++Index;
    UpdateCtrls();
}

void CTskLumVol::ExpBuf()
{
    std::string path = LastBuf.empty() ? std::string("*.buf") : LastBuf;
    if (!s_saveDlg("Select File to Export To", path, CTskWF::BufFilters(), true, this))
        return;
    LastBuf = path;
    m_buf.Save(path);
}

void CTskLumVol::ImpBuf()
{
    std::string path = LastBuf.empty() ? std::string("*.buf") : LastBuf;
    if (!s_openDlg("Select Buffer to Import", path, CTskWF::BufFilters(), this))
        return;
    LastBuf = path;
    m_buf.Load(path);
}

void CTskLumVol::ExpXyz()
{
    std::string path = LastXYZ.empty() ? std::string("*.csv") : LastXYZ;
    if (!s_saveDlg("Select File to Export To", path, CTskWF::XyzFilters(), true, this))
        return;
    LastXYZ = path;
    {
        CMutexLock lock(m_mainLock);
        ExpThresh = std::min(ExpThresh, kMaxXyzThreshold);
    }
    UpdateCtrls();
    m_buf.SaveXyz(path, CTskWF::XyzThreshold(*this));
}

void CTskLumVol::StepTo(int step)
{
    const std::string next = CTskVol::StepName(LastBuf, step);
    if (next.empty())
        return;
    // The name moves on even when that file is missing, so the next step goes past the gap.
    LastBuf = next;
    m_buf.Load(next);
}

void CTskLumVol::Next()
{
    StepTo(+1);
}

void CTskLumVol::Prev()
{
    StepTo(-1);
}
