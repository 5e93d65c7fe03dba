// CTskViz: the volume viewer, which shows saved volume files instead of live images, steps through numbered files, exports the point cloud and sets its depth range and a shared view from the loaded data.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "task/framework/Task.h"

class CDsp;

class CTskViz : public CTask {
    ORU_DECLARE_DYNCREATE(CTskViz)

public:
    // The depth histogram: bins of 0.25 m from -30 m.
    static constexpr int kBins = 600;
    static constexpr double kBinDepth = 0.25;
    static constexpr double kTopDepth = -30.0;
    // Samples above this count towards the histogram.
    static constexpr int kSampleFloor = 12;
    // The shallowest bin above kLowSum and the deepest above kHighSum bound the depth range.
    static constexpr double kLowSum = 3000.0;
    static constexpr double kHighSum = 50000.0;
    // Extents at least this wide (horizontal diagonal, metres) are not believed.
    static constexpr double kMaxDiagonal = 1000.0;

    CTskViz();
    ~CTskViz() override;

    void SetupCtrls() override {}
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void UpdateImgs() override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;

    // Replaces the list with the file's images; a missing or damaged file leaves it as it was.
    int Load(const std::string& path);
    void Reload();
    void ImportBuf();
    void Next();
    void Prev();
    void ExportXYZ();
    int SaveXYZ(const std::string& path, int threshold);
    // Depth range and shared view from the loaded images (nothing with AutoEx off).
    void CalcExtents();
    void ClearImgs();
    const CList_Ptr<CTgtImg>& Imgs() const { return m_imgs; }

    int32_t Direction = 0;
    std::string m_lastFile;
    std::string m_lastXyz;
    double m_first = 0.0, m_second = 0.0; // header values of the last loaded file
    int32_t AutoEx = 1;
    double m_hist[kBins] = {};
    CList_Ptr<CDsp> m_dsps; // told of a new view by CalcExtents; not owned

private:
    void Render(CTgtImg* img);

    CList_Ptr<CTgtImg> m_imgs; // owned, in file order
};
