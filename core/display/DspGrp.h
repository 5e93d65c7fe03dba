// CDspGrp: the one group of every display and model, which model each display draws, their timings, and its matrix window.
#pragma once

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"

#include <cstdint>
#include <string>

class CDsp;
class CMdl;
class CLegInf;
class CEMenu;
class CESet;
class CESetObj;
class CV3;

// One model on one display.
class CMdlInf {
public:
    virtual ~CMdlInf() = default;
    bool operator<(const CMdlInf& o) const;

    int m_draw = 1;
    double m_time = 0;
    CMdl* m_mdl = nullptr;
    uint32_t m_flags = 0;
};

// The model entries of one display (or, without a display, the group's own list of models).
class CDspInf : public CList_Mgd<CMdlInf> {
public:
    ~CDspInf() override = default;
    bool operator<(const CDspInf& o) const;

    CMdlInf* GetInf(const CMdl* mdl) const;
    void Settings(CESetObj& obj);
    void MouseEvent(CDsp& dsp);
    void MdlUpdated(CMdl* mdl, int how);
    void RedrawDsp(int how);
    void ResolveDsp(double time);
    void ZeroTimings();
    // Removes the model's entries (a model that goes).
    void Forget(const CMdl* mdl);

    int m_draw = 1;
    double m_renderTime = 0;
    double m_totalTime = 0;
    CDsp* m_dsp = nullptr;
    uint32_t m_flags = 0;
};

class CDspGrp : public COruWnd, public CList_Mgd<CDspInf> {
public:
    // Publishes itself as CDsp::s_pDspGrp.
    CDspGrp();
    ~CDspGrp() override;
    CDspGrp(const CDspGrp&) = delete;
    CDspGrp& operator=(const CDspGrp&) = delete;

    void RegDsp(CDsp* dsp);
    void RegMdl(CMdl* mdl);
    // A display or model that goes leaves every list, so nothing calls it again.
    void DeRegDsp(CDsp* dsp);
    void DeRegMdl(CMdl* mdl);
    CDspInf* GetInf(const CDsp* dsp) const;

    void DrawMdlsOnDsp(CDsp& dsp);
    void MouseEvent(CDsp& dsp);
    void MdlUpdated(CMdl* mdl, int how);
    void UpdateDsp(double time);
    void OnTrigger(double now, double elapsed) override;
    void OnPoll(double) override;
    void LegInf(CDsp* dsp, const CV3& at, CList_Ptr<CLegInf>& out);
    void LoadSet(CESet& set);
    void SaveSet(CESet& set);
    void AddCmdToMenu(CDsp* dsp, CEMenu& menu);
    // Toggles the draw flag of the display's entry n; false when no model is there.
    bool ToggleEntry(CDsp* dsp, int n);

    CRect GetRect(int column, int row) const;
    // What a cell of the matrix shows (display column, model row) and in which colour; empty outside.
    std::string CellText(int column, int row, uint32_t& colour) const;
    void Update();
    void Draw(CDC* dc) override;

    CDspInf m_mdls;
    double m_tickTime = 0;
    int m_x0 = 0, m_y0 = 0, m_colW = 0, m_rowH = 0;
    int m_nDsp = 0, m_nMdl = 0;
    int m_hoverCol = -1, m_hoverRow = -1;

protected:
    void OnLButtonDblClk(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    bool CellAt(CPoint p, int& col, int& row) const;
};
