// CRcSet, CRcGrp, CRcMgr: the mapping of a hand-held remote control (keys, pan, rotate) onto sliders, controls and displays, and the device interface.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/RuntimeClass.h"
#include "platform/sys/Sync.h"

class CECtrl;
class CESlider;
class COruWnd;
class CRcGrp;
class CRcMgr;

// Links the device's inputs to one target: a slider, a list of controls or one control.
class CRcSet {
public:
    using KeyCb = void (CObject::*)(int);

    explicit CRcSet(const std::string& name = "Undefined") : m_name(name) {}
    virtual ~CRcSet() = default;
    CRcSet(const CRcSet&) = delete;
    CRcSet& operator=(const CRcSet&) = delete;

    void Select();
    void DeSelect();
    CECtrl* GetCtrl() const { return m_ctrl; }
    void NextCtrl();
    void PrevCtrl();
    void UpdateSlider(double amount);
    void UpdateCtrl(double amount);
    void LinkCtrl(CECtrl* c);
    void LinkCtrls(COruWnd* wnd, unsigned mask);
    void LinkSlider(CESlider* s) { m_slider = s; }
    void LinkSlider(COruWnd* wnd, void* var);
    void SetKeyCallback(CObject* obj, KeyCb cb)
    {
        m_keyObj = obj;
        m_keyCb = cb;
    }
    template <class T> void SetKeyCallback(T* obj, void (T::*cb)(int))
    {
        SetKeyCallback(static_cast<CObject*>(obj), static_cast<KeyCb>(cb));
    }

    virtual void OnKeyDown(int key);
    virtual void OnPan(double x, double y, double z, double w);
    virtual void OnRot(double x, double y, double z, double scale);

    std::string m_name;
    double m_rest = 0.0;
    int m_pressKey = 0;
    int m_pushLatched = 0;
    int m_stepLatched = 0;
    int m_rotating = 0;
    CRcGrp* m_grp = nullptr;
    CECtrl* m_ctrl = nullptr;
    CESlider* m_slider = nullptr;
    CObject* m_keyObj = nullptr;
    KeyCb m_keyCb = nullptr;
    std::vector<CECtrl*> m_ctrls;

private:
    // Moves the current control by delta places in the list, wrapping.
    void MoveCtrl(int delta);
};

class CRcGrp {
public:
    using Cb = void (CObject::*)();

    explicit CRcGrp(const std::string& name = "Undefined") : m_name(name) {}
    CRcGrp(const CRcGrp&) = delete;
    CRcGrp& operator=(const CRcGrp&) = delete;

    CRcSet* AddSet(const std::string& name);
    CRcSet* AddSliderSet(const std::string& name, CESlider* s);
    CRcSet* AddCtrlsSet(const std::string& name, COruWnd* wnd);
    CRcSet* AddCtrlSet(const std::string& name, CECtrl* c);
    // The first control of the window with that label; null (and no set) when none has it.
    CRcSet* AddCtrlSet(const std::string& name, COruWnd* wnd, const std::string& label);
    void IncSet();
    void DecSet();
    CRcSet* GetSet() const { return m_cur >= 0 ? m_sets[size_t(m_cur)].get() : nullptr; }
    int Count() const { return int(m_sets.size()); }
    void SetCallback(CObject* obj, Cb cb)
    {
        m_cbObj = obj;
        m_cb = cb;
    }
    template <class T> void SetCallback(T* obj, void (T::*cb)())
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<Cb>(cb));
    }
    void Execute();

    CObject* m_cbObj = nullptr;
    Cb m_cb = nullptr;
    CRcMgr* m_mgr = nullptr;
    std::string m_name;
    int m_cur = -1;
    std::vector<std::unique_ptr<CRcSet>> m_sets;

private:
    friend class CRcMgr;
    void Step(int delta);
};

// The groups and the device. A device class provides the three device operations: DevOpen runs once
// on the manager's worker thread and returns when the device is ready; DevClose runs on the main
// thread after a completed open; DevPoll runs on the main thread every main-loop pass (time and
// elapsed time in seconds). A device turns its input into KeyDown and the current set's OnKeyDown,
// OnPan and OnRot.
// A device class's destructor must call StopDevice: DevOpen may still be running on the worker and
// using the device class's members, and StopDevice waits for it. By the time this base destructor
// runs, those members are gone; it joins a worker left running only so the process does not abort.
class CRcMgr {
public:
    using Cb = void (CObject::*)();

    CRcMgr() = default;
    virtual ~CRcMgr();
    CRcMgr(const CRcMgr&) = delete;
    CRcMgr& operator=(const CRcMgr&) = delete;

    virtual void DevOpen() = 0;
    virtual void DevClose() = 0;
    virtual void DevPoll(double time, double elapsed) = 0;
    virtual void KeyDown(int key);

    CRcGrp* AddGrp(const std::string& name);
    void SetGroup(const std::string& name, int notify);
    CRcGrp* GetGrp() const { return m_cur >= 0 ? m_grps[size_t(m_cur)].get() : nullptr; }
    CRcSet* GetSet() const;
    std::string GrpName() const;
    std::string SetName() const;
    void IncSet() { StepSets(+1); }
    void DecSet() { StepSets(-1); }
    void IncGrp() { StepGrp(+1); }
    void DecGrp() { StepGrp(-1); }
    void StartDevice();
    // Waits for the open to finish (joining the worker), then closes the device if it opened.
    void StopDevice();
    void PollDevice(double time, double elapsed) { DevPoll(time, elapsed); }
    void SetCallback(CObject* obj, Cb cb)
    {
        m_cbObj = obj;
        m_cb = cb;
    }
    template <class T> void SetCallback(T* obj, void (T::*cb)())
    {
        SetCallback(static_cast<CObject*>(obj), static_cast<Cb>(cb));
    }
    void Execute();

    CEvent m_initDone{true, false};
    int m_cur = -1;
    CObject* m_cbObj = nullptr;
    Cb m_cb = nullptr;
    CRcSet* m_set = nullptr;
    std::vector<std::unique_ptr<CRcGrp>> m_grps;

private:
    void StepSets(int delta);
    void StepGrp(int delta);
    // Clears the mark of the current set's control or slider.
    void Unmark();
    std::thread m_worker;
};
