// CEWnd, CERadius, CEAddr: an owner-drawn child control, a direction picker over a dome, and a four-part dotted address field.
#pragma once

#include <cstdint>

#include "core/controls/ECtrl.h"
#include "core/controls/EEdit.h"
#include "core/math/V3.h"

class COruWnd;
class CEAddr;

constexpr int ECT_EWND = 0x2000;

class CEWnd : public CECtrl {
public:
    using DrawCb = void (CObject::*)(CEWnd*, CDC*, CRect&);

    CEWnd() { m_ctlType = ECT_EWND; }
    // The window draws the control through its DrawEWnd.
    void SetTarget(COruWnd* wnd);
    void SetCallback(CObject* obj, DrawCb cb)
    {
        m_target = obj;
        m_drawCb = cb;
    }
    template <class T> void SetCallback(T* obj, void (T::*cb)(CEWnd*, CDC*, CRect&))
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<DrawCb>(cb));
    }
    void Draw(CDC* dc) override;

    CObject* m_target = nullptr;
    DrawCb m_drawCb = nullptr;
    std::string m_wndText;
};

class CERadius : public CECtrl {
public:
    CERadius();
    // 1 when p lies within 5 pixels (in x and in y) of the handle.
    int OnHandle(CPoint p) const;
    // The handle's position in the client area for the current bearing and slope.
    CPoint HandlePos() const;
    void Draw(CDC* dc) override;

    double m_brg = 0.0;   // radians, clockwise from up
    double m_slope = 0.0; // radians above the plane
    int m_dragging = 0;
    CV3 m_vec{0, 0, 1};

protected:
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnMouseMove(uint32_t flags, CPoint p) override;

private:
    int Size() const;
    // The vector shown for the bearing and slope.
    CV3 ShownVector() const;
};

// One part of an address field: reports its commits to the field.
class CEAddrPart : public CEEdit {
public:
    void Execute() override;
    CEAddr* m_owner = nullptr;
};

class CEAddr : public CECtrl {
public:
    explicit CEAddr(int readOnly = 0);
    void Update(int refresh) override;
    void Retreive() override;
    void Draw(CDC* dc) override;
    // A part was committed: store it and tell the owner (not for a read-only field).
    void CtrlUpd();
    // The bound variable is four bytes (unsigned char) or one 32-bit number (either unsigned code,
    // since a uint32_t binds as unsigned int through the catalogue). The four bytes as one number,
    // first part in the lowest byte:
    uint32_t Value() const;

    uint8_t m_bytes[4] = {0, 0, 0, 0};
    CEAddrPart m_fields[4];
    int m_readOnly = 0;

protected:
    int OnCreate() override;
    void OnSize(uint32_t type, int cx, int cy) override;

private:
    void LoadBound();
    void StoreBound();
};
