// CMdlPos: a named view position that displays and models share, so that they follow each other's pan, zoom and heading.
#pragma once

#include "core/base/OruList.h"
#include "core/controls/EList.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"

#include <cstdint>
#include <string>

class CDsp;
class CMdl;

class CMdlPos : public CMat {
public:
    static constexpr uint32_t CTRL_PAN = 0x01, CTRL_ALIGN = 0x02, CTRL_ZOOM = 0x04;
    static constexpr uint32_t USER_PAN = 0x10, USER_ALIGN = 0x20, USER_ZOOM = 0x40;
    static constexpr uint32_t DEFAULT_FLAGS = 0x77;
    // Message ids of DspMsg, MdlMsg and OnMdlPos.
    static constexpr int MSG_CHANGED = 1;
    static constexpr int MSG_TAKE_VIEW = 2;

    // Appends itself to s_mdlPos, which owns it from then on: create positions with new.
    CMdlPos();
    // Copies the view, the flags and the registrations; a copy is not registered.
    CMdlPos(const CMdlPos& o);
    CMdlPos& operator=(const CMdlPos& o);
    ~CMdlPos() override;

    static CMdlPos* GetMdlPos(const std::string& name);

    void SetFlag(uint32_t bits) { m_flags |= bits; }
    void UnsetFlag(uint32_t bits) { m_flags &= ~bits; }
    int CtrlPan() const { return (m_flags & CTRL_PAN) ? 1 : 0; }
    int CtrlAlign() const { return (m_flags & CTRL_ALIGN) ? 1 : 0; }
    int CtrlZoom() const { return (m_flags & CTRL_ZOOM) ? 1 : 0; }
    int AllowUser() const { return (m_flags & (USER_PAN | USER_ALIGN | USER_ZOOM)) ? 1 : 0; }
    int AllowUserPan() const { return Allowed(CTRL_PAN, USER_PAN); }
    int AllowUserAlign() const { return Allowed(CTRL_ALIGN, USER_ALIGN); }
    int AllowUserZoom() const { return Allowed(CTRL_ZOOM, USER_ZOOM); }

    void RegDsp(CDsp* dsp) { m_dsps.AddTail(dsp); }
    void RegMdl(CMdl* mdl) { m_mdls.AddTail(mdl); }
    // Takes a display or model off every position (they call it as they go).
    static void DeRegDspAll(CDsp* dsp);
    static void DeRegMdlAll(CMdl* mdl);

    // Tells every registered display and model but the sender that the position changed.
    void Update(void* sender);
    void DspMsg(int id, void* payload);
    void MdlMsg(int id, void* payload);
    void SetFromDsp(CDsp* dsp, const CV3& centre, double zoom, double alignment);
    void SetFromMdl(CMdl* mdl, const CV3& centre, double zoom, double alignment);

    std::string m_name = "Default";
    double m_zoom = 0;
    double m_align = 0;
    CV3 m_centre;
    uint32_t m_flags = DEFAULT_FLAGS;
    CList_Ptr<CDsp> m_dsps;
    CList_Ptr<CMdl> m_mdls;

    static CList_Mgd<CMdlPos> s_mdlPos;

private:
    int Allowed(uint32_t ctrl, uint32_t user) const { return ((m_flags & ctrl) && !(m_flags & user)) ? 0 : 1; }
    // Takes the view aspects that the given conditions allow; true when anything changed.
    bool Take(void* sender, bool pan, bool zoom, bool align, const CV3& centre, double zoom_, double alignment);
};

// A combo box of positions; nothing of its own.
class CMPCombo : public CECombo {};
