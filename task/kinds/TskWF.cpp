// CTskWF: construction, settings, the trail of images (Digitise, ShiftImg, ClearImgs), volume files, snapshots, point-cloud export and numbered file stepping; CTskDualWF's second pair of node choices.
#include "task/kinds/TskWF.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "data/DataNum.h"
#include "data/TgtImg.h"
#include "platform/gui/Dialogs.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Locale.h"
#include "platform/sys/Paths.h"
#include "task/framework/BufFile.h"
#include "task/framework/BufFileReport.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/TaskReportCodes.h"

ORU_IMPLEMENT_DYNCREATE(CTskWF, CTask)
ORU_IMPLEMENT_DYNCREATE(CTskDualWF, CTskWF)

CTskWF::OpenDlg CTskWF::s_openDlg = &Gui::OpenFileDialog;
CTskWF::SaveDlg CTskWF::s_saveDlg = &Gui::SaveFileDialog;

namespace {

constexpr const char* kSnapshotFolder = "Volumes";
// A stepped name: five characters holding the number, then ".buf".
constexpr size_t kNumberChars = 5;
constexpr size_t kExtChars = 4;

} // namespace

// ---- construction ----

CTskWF::CTskWF()
{
    NPings = 1;
    ImgQual = 3;
    DWPoints = 0;
    // UpdateXd is a member of CTask, so the object is passed as a CTask to match the handler's
    // class.
    m_rxCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskWF::~CTskWF()
{
    Unlink();
    ClearImgs();
}

int CTskWF::OnCreate()
{
    // A failed window creation is passed on as -1 before any selector is bound.
    if (COruWnd::OnCreate() == -1)
        return -1;
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxCombo, m_txCombo);
    return 0;
}

CTskDualWF::CTskDualWF()
{
    // The base constructor has already set NPings to 1 and prepared the first pair of combos; the
    // second ping gets its own pair here.
    NPings = 2;
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection 2", CAT_HEADER, 0, 0), this, m_pings[1], m_rx2Combo, m_tx2Combo);
    m_rx2Combo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_tx2Combo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
}

CTskDualWF::~CTskDualWF()
{
    // The second pair of combos is destroyed as soon as this body ends, before the base destructor
    // makes its own Unlink call. Unlink therefore runs twice for a dual task and has to tolerate
    // that.
    Unlink();
}

int CTskDualWF::OnCreate()
{
    if (CTskWF::OnCreate() == -1)
        return -1;
    // CTskWF::OnCreate has bound the first ping's combos by now, so only the second ping is left.
    TaskCtrls::BindSelectors(this, m_pings[1], m_rx2Combo, m_tx2Combo);
    return 0;
}

void CTskWF::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    CMutexLock lock(m_mainLock);
    obj.Item("Direction", Direction);
    obj.Item("MaxImgs", MaxImgs);
    obj.Item("Shift", Shift);
    // The main lock is released before the filter's lock is taken, so this method does not hold
    // its two locks together and sets no order between them.
    lock.Unlock();
    // The waterfall sharpens with the filter's pre-root step on, whatever the settings held.
    CMutexLock filter(*m_flt.ParamLock());
    m_flt.m_bPreRoot = 1;
}

// ---- the trail ----

void CTskWF::Render(CTgtImg* img)
{
    img->CreateImg(m_colTbl, ImgQual, ZPal, Z0, Z1, true);
}

// Adds a rendered copy of img at the tail, drops the oldest images beyond MaxImgs, then moves the
// trail back by the distance travelled since the previous image. The caller's img is not the one
// rendered, stored or shifted.
void CTskWF::Digitise(CTgtImg* img)
{
    if (!img)
        return;
    CTgtImg* copy = CTgtImg::GetImg();
    *copy = *img;
    Render(copy);
    m_imgs.AddTail(copy);
    ++m_nImgs;
    // A loop and not a single test, because MaxImgs can be lowered while the task runs: going from
    // 10 to 3 drops several images at once. At 0 the new copy goes too, which is why the time
    // below is read from img and not from copy.
    while (m_nImgs > MaxImgs && !m_imgs.IsEmpty()) {
        CTgtImg* old = m_imgs.RemoveHead();
        CTgtImg::DelImg(old);
        --m_nImgs;
    }
    // The vehicle moved Shift metres a second since the previous image; the first image has no
    // previous one to measure from (its time since 0 would throw the trail kilometres back).
    const double t = img->m_tgtRec.m_tm;
    // Images 2.5 s apart at 0.2 m/s give 0.5 m. A time equal to or earlier than the last one moves
    // nothing, but is still stored, so measuring resumes from there.
    const double d = m_haveLastTm && m_lastTm < t ? (t - m_lastTm) * Shift : 0.0;
    m_lastTm = t;
    m_haveLastTm = true;
    if (d == 0.0)
        return;
    // The copy just added is already in the list and is shifted with the rest.
    for (COruPtr* pos = m_imgs.GetHeadPos(); pos;)
        ShiftImg(m_imgs.GetNext(pos), -d);
}

void CTskWF::ShiftImg(CTgtImg* img, double dy)
{
    if (!img)
        return;
    // The shorter of the two edges sets the count, so images whose arrays differ in length are not
    // read past their end. Moving the near points also moves an exported cloud, since WriteXYZ
    // starts each beam there.
    const size_t n = std::min(img->m_nearPts.size(), img->m_farPts.size());
    for (size_t b = 0; b < n; ++b) {
        if (!img->m_farPts[b].Finite())
            continue;
        img->m_nearPts[b].y += dy;
        img->m_farPts[b].y += dy;
    }
}

// The list owns its images. They are deleted outright here, whereas Digitise hands the ones it
// drops to DelImg. The loop ends at the first null, so a null image must not be put in the list.
void CTskWF::ClearImgs()
{
    while (CTgtImg* img = m_imgs.RemoveHead())
        delete img;
    m_nImgs = 0;
}

// Colours and the Z0 to Z1 scale are worked into an image when it is rendered, so a change to them
// shows on the existing trail only after this pass.
void CTskWF::UpdateImgs()
{
    for (COruPtr* pos = m_imgs.GetHeadPos(); pos;)
        Render(m_imgs.GetNext(pos));
}

// ---- files ----

int CTskWF::Save(const std::string& path)
{
    // The vector borrows the pointers for the duration of the write; the list still owns the
    // images. An empty trail is passed on with a count of 0.
    std::vector<CTgtImg*> imgs;
    for (COruPtr* pos = m_imgs.GetHeadPos(); pos;)
        imgs.push_back(m_imgs.GetNext(pos));
    const BufFile::WriteResult r =
        BufFile::Write(path, m_first, m_second, imgs.data(), uint32_t(imgs.size()), m_compress);
    return BufFile::Saved(r, TaskAlarm::kBufferSave, "Task Volume", path) ? 1 : 0;
}

int CTskWF::Load(const std::string& path)
{
    BufFile::Contents in;
    if (!BufFile::Load(path, in, TaskAlarm::kBufferLoad, "Task Waterfall"))
        return 0;
    m_first = in.first;
    m_second = in.second;
    // The old trail goes only after the whole file has been read, so a failed load costs nothing.
    // MaxImgs is not applied to the loaded images; the next Digitise trims any excess.
    ClearImgs();
    for (auto& owned : in.imgs) {
        // Ownership passes from the file contents to the list here, and ClearImgs deletes the
        // image later. Sharpening has to come before Render, which makes the picture from the
        // samples.
        CTgtImg* img = owned.release();
        // Sharpen takes the filter's lock for the run.
        if (m_flt.m_bActive)
            Sharpen(img);
        Render(img);
        // Counted as a pooled image that was handed back once, as the trail's own images are.
        ++img->m_nPoolCount;
        m_imgs.AddTail(img);
        ++m_nImgs;
    }
    return 1;
}

int CTskWF::SaveXYZ(const std::string& path, int threshold)
{
    return WriteXYZ(path, m_imgs, threshold, TaskAlarm::kSaveXyz, "Task Waterfall");
}

int CTskWF::WriteXYZ(const std::string& path, const CList_Ptr<CTgtImg>& imgs, int threshold, uint32_t code,
                     const char* who)
{
    std::vector<const CTgtImg*> list;
    for (COruPtr* pos = imgs.GetHeadPos(); pos;)
        list.push_back(imgs.GetNext(pos));
    return WriteXYZ(path, list.data(), list.size(), threshold, code, who);
}

// Walks each image row by row and beam by beam, writing one text line per sample above the
// threshold. Images with missing samples or beam arrays that are too short are skipped without
// failing the export; a file that cannot be opened or closed properly raises the alarm and returns
// 0.
int CTskWF::WriteXYZ(const std::string& path, const CTgtImg* const* imgs, size_t n, int threshold, uint32_t code,
                     const char* who)
{
    if (!BufFile::CanWriteTo(path)) {
        Oru::Alarm(code, 1, "%s <SaveXYZ>:Unable to open file %s", who, path.c_str());
        return 0;
    }
    CArchive ar(path, CArchive::store);
    if (!ar.IsOpen()) {
        Oru::Alarm(code, 1, "%s <SaveXYZ>:Unable to open file %s", who, path.c_str());
        return 0;
    }
    // CR LF line ends, as every point cloud we have written has them. The archive's failure is sticky,
    // so a write lost half-way still fails the close below.
    static const char kHeader[] = "dX, dY, dZ, I\r\n";
    ar.Write(kHeader, sizeof kHeader - 1);
    // Room for the widest line: three coordinates of the largest doubles are under 1000 characters.
    char line[1024];
    for (size_t k = 0; k < n; ++k) {
        if (!imgs[k])
            continue;
        const CTgtImg& img = *imgs[k];
        const uint32_t beams = img.m_nBrgs, rows = img.m_nRngs;
        // The product is widened to size_t before multiplying, and compared with the data size so
        // that the sample index below stays inside the buffer.
        if (!img.m_pData || size_t(beams) * rows > img.m_nDataSize)
            continue;
        if (img.m_nearPts.size() < beams || img.m_beamDirs.size() < beams)
            continue;
        for (uint32_t r = 0; r < rows; ++r) {
            // Sound travels out and back, so the distance is halved: 0.02 s at 1500 m/s gives 15
            // m.
            const double range = img.Ping()->GetTime(r * 1000u) * img.m_tgtRec.m_sos / 2.0;
            for (uint32_t b = 0; b < beams; ++b) {
                const int s = img.m_pData[size_t(r) * beams + b];
                if (s <= threshold)
                    continue;
                const CV3 p = img.m_nearPts[b] + img.m_beamDirs[b] * range;
                // The height is negated, so depth is positive in the file. The sample is written
                // as a percentage of 255: 128 becomes 50.2.
                const int len = Sys::SnprintfC(line, sizeof line, "%1.3lf, %1.3lf, %1.3lf, %1.1lf\r\n", p.x, p.y, -p.z,
                                               s * 100.0 / 255.0);
                if (len > 0)
                    ar.Write(line, std::min(size_t(len), sizeof line - 1));
            }
        }
    }
    if (!ar.Close()) {
        Oru::Alarm(code, 1, "%s <SaveXYZ>:Unable to write file %s", who, path.c_str());
        return 0;
    }
    return 1;
}

// Not capped: a percentage from 100 up exports nothing, one below 0 everything; the saturating
// truncation keeps any setting a defined threshold.
int CTskWF::XyzThreshold(const CTask& task)
{
    // 50 percent gives 127.5, truncated to 127, so samples from 128 up are exported. 100 percent
    // gives 255, which no 8-bit sample exceeds.
    return DataNum::TruncI(task.ExpThresh * 255.0 / 100.0);
}

const std::vector<Gui::FileFilter>& CTskWF::BufFilters()
{
    static const std::vector<Gui::FileFilter> f = {{"BUF Files (*.buf)", "*.buf"}, {"All Files", "*.*"}};
    return f;
}

const std::vector<Gui::FileFilter>& CTskWF::XyzFilters()
{
    static const std::vector<Gui::FileFilter> f = {{"XYZI Files (*.csv)", "*.csv"}, {"All Files", "*.*"}};
    return f;
}

std::string CTskWF::SnapshotPath() const
{
    char name[32];
    // The number is padded to three digits and grows beyond them: 1 gives 001.buf and 1000 gives
    // 1000.buf. StepName writes its numbers in the same form.
    std::snprintf(name, sizeof name, "%03d.buf", m_snapNo);
    return BufFile::FolderUnderData(m_snapDir, kSnapshotFolder) + name;
}

void CTskWF::AutoExportBuf()
{
    const std::string path = SnapshotPath();
    // Without the folder the number is not used up. Once past this point it advances whatever Save
    // returns, so the next snapshot gets a new name.
    if (!BufFile::SnapshotFolder(path, TaskAlarm::kBufferSave, "Task Waterfall"))
        return;
    Save(path);
    ++m_snapNo;
    UpdateCtrls();
}

void CTskWF::ExportBuf()
{
    std::string path = m_lastFile.empty() ? std::string("*.buf") : m_lastFile;
    if (!s_saveDlg("Select File to Export To", path, BufFilters(), true, this))
        return;
    // Remembered before saving, so Next and Prev step from the exported file. A cancelled dialog
    // leaves the previous name in place.
    m_lastFile = path;
    Save(path);
}

void CTskWF::ImportBuf()
{
    std::string path = m_lastFile.empty() ? std::string("*.buf") : m_lastFile;
    if (!s_openDlg("Select Buffer to Import", path, BufFilters(), this))
        return;
    m_lastFile = path;
    Load(path);
}

void CTskWF::ExportXYZ()
{
    std::string path = m_lastXyz.empty() ? std::string("*.csv") : m_lastXyz;
    if (!s_saveDlg("Select File to Export To", path, XyzFilters(), true, this))
        return;
    // Point clouds keep their own last name, so exporting one does not change the file that Next
    // and Prev start from.
    m_lastXyz = path;
    SaveXYZ(path, XyzThreshold(*this));
}

// For vol/007.buf and a step of +1, the five characters are "l/007": the digits give 7, "l/" goes
// back to the prefix, and the result is vol/008.buf.
std::string CTskWF::StepName(const std::string& name, int step)
{
    if (name.size() < kNumberChars + kExtChars)
        return std::string();
    std::string prefix = name.substr(0, name.size() - kNumberChars - kExtChars);
    std::string digits;
    for (size_t i = name.size() - kNumberChars - kExtChars; i < name.size() - kExtChars; ++i) {
        const char c = name[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else
            prefix += c;
    }
    if (digits.empty())
        return std::string();
    // At most five digits are collected, so the conversion cannot overflow an int.
    const int n = std::stoi(digits) + step;
    if (n < 0)
        return std::string();
    char number[16];
    std::snprintf(number, sizeof number, "%03d.buf", n);
    return prefix + number;
}

void CTskWF::StepTo(int step)
{
    const std::string name = StepName(m_lastFile, step);
    if (name.empty())
        return;
    // The name moves on even if the load fails, so a gap in the numbering can be crossed by
    // stepping again.
    m_lastFile = name;
    Load(name);
}

void CTskWF::Next()
{
    StepTo(+1);
}

void CTskWF::Prev()
{
    StepTo(-1);
}
