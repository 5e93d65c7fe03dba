// CTskWF and CTskDualWF: the waterfall tasks, a trail of rendered images moved back by the vehicle's travel, with volume files, snapshots and point-cloud export; and the list drawing, file stepping and point-cloud writing the volume viewer shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "task/framework/Task.h"
#include "vehicle/NdSelCB.h"

namespace Gui {
struct FileFilter;
}

class CTskWF : public CTask {
    ORU_DECLARE_DYNCREATE(CTskWF)

public:
    CTskWF();
    ~CTskWF() override;

    void SetupCtrls() override;
    void Digitise(CTgtImg* img) override;
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void UpdateImgs() override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    // Moves the beams of img with a finite far edge by dy along y.
    static void ShiftImg(CTgtImg* img, double dy);
    // Deletes every image; the list and its count end empty.
    void ClearImgs();
    int ImgCount() const { return m_nImgs; }
    const CList_Ptr<CTgtImg>& Imgs() const { return m_imgs; }

    int Save(const std::string& path);
    // Replaces the list with the file's images; a missing or damaged file leaves it as it was.
    int Load(const std::string& path);
    int SaveXYZ(const std::string& path, int threshold);
    void AutoExportBuf();
    void ExportBuf();
    void ImportBuf();
    void ExportXYZ();
    void Next();
    void Prev();
    // The snapshot's full name for the snapshot folder and number.
    std::string SnapshotPath() const;

    // ---- shared with the volume viewer ----
    // The numbered neighbour of a volume file name: the last 9 characters hold five characters and
    // ".buf"; the digits among the five form n, the others stay in the prefix. Empty for a name under
    // 9 characters, without digits there, or when stepping would go below zero.
    static std::string StepName(const std::string& name, int step);
    // Draws a list of images as a waterfall or volume: nothing on view kind 4, the base plane and the
    // palette, then points or blocks (DWPoints or the display's point flag) or both faces of each image
    // in turn, culled by the drawing direction.
    static void DrawImgList(CTask& task, CDsp& dsp, const CList_Ptr<CTgtImg>& imgs, int direction);
    // The XYZI point cloud of a list of images, every sample strictly above threshold (0..255): 1, or 0
    // when the file cannot be created or written (alarm under code with "<who> <SaveXYZ>:Unable to
    // open file %s" or "...:Unable to write file %s"). The array form takes n images, null ones skipped.
    static int WriteXYZ(const std::string& path, const CList_Ptr<CTgtImg>& imgs, int threshold, uint32_t code,
                        const char* who);
    static int WriteXYZ(const std::string& path, const CTgtImg* const* imgs, size_t n, int threshold, uint32_t code,
                        const char* who);
    // Point-cloud threshold in samples from a task's ExpThresh (percent), for the volume task too:
    // not capped, and defined for any setting.
    static int XyzThreshold(const CTask& task);
    static const std::vector<Gui::FileFilter>& BufFilters();
    static const std::vector<Gui::FileFilter>& XyzFilters();

    // Dialogs, replaceable by tests.
    using OpenDlg = bool (*)(const std::string&, std::string&, const std::vector<Gui::FileFilter>&, CWnd*);
    using SaveDlg = bool (*)(const std::string&, std::string&, const std::vector<Gui::FileFilter>&, bool, CWnd*);
    static OpenDlg s_openDlg;
    static SaveDlg s_saveDlg;

    CNdSelCB m_rxCombo, m_txCombo;
    int32_t MaxImgs = 10;
    double Shift = 0.2;     // vehicle speed, m/s
    int32_t Direction = 0;  // orientation code 0 to 3
    std::string m_lastFile; // base of Next and Prev
    int32_t m_compress = 6;
    std::string m_snapDir = "c:\\volumes\\";
    int32_t m_snapNo = 1;
    std::string m_lastXyz;
    double m_second = 0.0, m_first = 0.0; // carried between a loaded and a saved file
    double m_lastTm = 0.0;
    bool m_haveLastTm = false; // no image yet: the first one moves nothing

protected:
    int OnCreate() override;
    void Render(CTgtImg* img);
    // Loads the numbered neighbour of the last file, step +1 or -1; nothing without one.
    void StepTo(int step);

    CList_Ptr<CTgtImg> m_imgs; // oldest at the head
    int32_t m_nImgs = 0;       // always the list's length
};

class CTskDualWF : public CTskWF {
    ORU_DECLARE_DYNCREATE(CTskDualWF)

public:
    CTskDualWF();
    ~CTskDualWF() override;

    CNdSelCB m_rx2Combo, m_tx2Combo;

protected:
    int OnCreate() override;
};
