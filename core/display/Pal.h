// CPal, CPalBar, CGraph, CPalCb: palettes that map a value range onto a colour table, and their bar and combo.
#pragma once

#include "core/base/OruList.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/OruWnd.h"
#include "core/display/ColTbl.h"

#include <cstdint>
#include <string>

class CESet;
class CESetObj;

class CPal : public COruWnd {
    ORU_DECLARE_DYNCREATE(CPal)

public:
    CPal();
    // Bit 0 of flags keeps the palette out of the registry.
    explicit CPal(unsigned flags);
    ~CPal() override;
    CPal& operator=(CPal& o);

    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    void SetDefaults() override;
    void Settings(CESetObj& obj) override;

    void GetCol(double v, CRgb& out) const;
    uint32_t GetCol(double v) const;
    // Rotates the base table by k into the scrolled table; any k is brought into range first.
    void Scroll(int k);
    void UpdatePal();
    void Browse();

    static CPal* GetPal(const std::string& name);
    static void LoadSet(CESet& set, int create);
    static void SaveSet(CESet& set);
    static CList_Ptr<CPal> s_palettes;

    double m_start = 0;
    double m_end = 255;
    int m_wrap = 0;
    int m_offset = 0;
    CRgb m_emptyCol;
    std::string m_tblOpt;
    CColTbl m_base;
    CColTbl m_scrolled;
    CRect m_dragRect;
    int m_dragging = 0;

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;

private:
    void Init(bool registered);
};

// Maps a data window onto the client rectangle of a window: x0 at the left, y0 at the bottom.
class CGraph {
public:
    virtual ~CGraph();
    int Attach(CDC* dc, CWnd* wnd);
    void SetWindow(double x0, double y0, double x1, double y1);
    void FillBox(uint32_t colour, double x0, double y0, double x1, double y1);

    CDC* m_dc = nullptr;
    CWnd* m_wnd = nullptr;
    CRect m_client;
    int m_ownsDC = 0;
    double m_x0 = 0, m_y0 = 0, m_x1 = 1, m_y1 = 1;
    double m_sx = 1, m_ox = 0, m_sy = 1, m_oy = 0;
};

constexpr int ECT_PALBAR = 0x10000;

// A colour table drawn as a vertical bar.
class CPalBar : public CECtrl {
public:
    CPalBar();
    CPalBar(CColTbl& tbl, double& start, double& end);
    void Init(CColTbl& tbl, double& start, double& end);
    void Draw(CDC* dc) override;

    CColTbl* m_tbl = nullptr;
    double* m_pStart = &m_startCopy;
    double* m_pEnd = &m_endCopy;
    int m_spare = 0;
    int m_topDown = 0;
    int m_track = 1;
    double m_startCopy = 0;
    double m_endCopy = 1.0;
};

// A combo box of the palettes, bound to a palette pointer.
class CPalCb : public CObject, public CECombo {
public:
    explicit CPalCb(CPal*& var);
    CELEnt* FillCombo(CEList& list, void* current);
};
