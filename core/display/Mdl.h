// CMdl, the base of everything drawn in the 3D displays, and the display records CLegInf, CDspState, CDspMHit, CDspMInf.
#pragma once

#include "core/base/NoData.h"
#include "core/base/OruList.h"
#include "core/display/DspMtrl.h"
#include "core/math/V3.h"
#include "platform/gui/Cursor.h"

#include <cstdint>
#include <string>

class CDsp;
class CEMenu;
class CESetObj;
class CMat;
class COruWnd;
class CLegInf;

class CMdl {
public:
    static constexpr int kDefaultMtrls = 20;

    CMdl();
    CMdl(const CMdl& o);
    CMdl& operator=(const CMdl& o);
    virtual ~CMdl();

    virtual void Settings(CESetObj& obj);
    virtual void DrawModel(CDsp& dsp) = 0;
    virtual void MouseEvent(CDsp& dsp) = 0;
    virtual int OnMenu(CDsp&, CEMenu&) { return 0; }
    virtual void DrawSectionAsModel(CDsp&) {}
    virtual void OnMdlPos(int, void*) {}
    virtual int GetMdlOrg(CMat&, CV3&, double&) { return 0; }
    virtual void LegInf(CDsp*, const CV3&, CList_Ptr<CLegInf>&) {}

    // Windows that hear this model's messages. A registration holds one use of the window (counted
    // once however often it is made); the last deregistration deletes the window.
    void RegWnd(COruWnd* wnd);
    void DeRegWnd(COruWnd* wnd);
    void SendWndMsg(int id, void* payload);
    // Tells the display group that the model changed, so that the displays showing it redraw.
    void ModelChanged(int how);
    // Multiplies the current OpenGL matrix by the rotation that turns unit vector a onto unit vector b.
    static void RotateVectorToVector(const CV3& a, const CV3& b);

    uint32_t m_colour = 0;
    float m_width = 0.0f;
    CDspMtrl m_mtrl;
    uint32_t m_category = 0;
    std::string m_name;
    int m_reserved = 0;
    CList_Ptr<COruWnd> m_wnds;

    static CDspMtrl s_defaultMtrl[kDefaultMtrls];
};

// A legend entry of a model at a position. The five values are free for the models that fill them.
class CLegInf {
public:
    CV3 m_pos;
    std::string m_text;
    uint32_t m_val[5] = {};
};

// One mouse state of a display: its name, one line of help, its cursor, and whether the display
// itself handles it (view states) or hands the mouse to the models.
class CDspState {
public:
    CDspState() = default;
    CDspState(const std::string& name, const std::string& help, int view, uint32_t cursorId);
    CDspState(const CDspState&) = default;
    CDspState& operator=(const CDspState&) = default;
    virtual ~CDspState() = default;

    // Loads the cursor of m_cursorId again.
    void LoadCursorW();
    void SetCursor() const;

    std::string m_name = "Default";
    std::string m_help;
    HCURSOR m_cursor = nullptr;
    int m_view = 0;
    uint32_t m_cursorId = 0;
};

// One thing a model recognised under the mouse.
class CDspMHit {
public:
    CV3 m_pos;
    std::string m_text;
    CMdl* m_mdl = nullptr;
};

// Mouse information of a display: where the mouse is in the world, what it did, and the hits that
// models reported (owned here).
class CDspMInf : public CList_Ptr<CDspMHit> {
public:
    // What the mouse did (m_event).
    static constexpr uint32_t EV_VALID = 0x1; // bit: the position is valid
    static constexpr uint32_t EV_DOWN = 2;
    static constexpr uint32_t EV_DRAG = 3;
    static constexpr uint32_t EV_UP = 4;
    static constexpr uint32_t EV_DBLCLK = 16;

    CDspMInf() = default;
    // A copy takes the mouse fields but no hits: each record deletes the hits it holds.
    CDspMInf(const CDspMInf& o) : CList_Ptr<CDspMHit>() { CopyFields(o); }
    CDspMInf& operator=(const CDspMInf& o);
    ~CDspMInf() override;

    void ClearHits();

    uint32_t m_event = 0;
    int m_valid = 0;
    CPoint m_downPt;
    CV3 m_downPick, m_downImplicit, m_downOther;
    CPoint m_curPt;
    CV3 m_pick, m_implicit, m_other, m_pos;

private:
    void CopyFields(const CDspMInf& o);
};
