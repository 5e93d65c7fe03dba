// Test rig of the task image path: a task that records what it is asked to do, a vehicle with one sonar head, taps of broadcasts and reports, and images filled as the sequencer fills them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/display/Pal.h"
#include "data/TgtImg.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace TaskRig {

// A task that records its Digitise and CalcTgts calls and answers TxAngle with a fixed angle.
class RecTask : public CTask {
public:
    struct Call {
        int pingId;
        double tm;
        unsigned state; // content flags when called
    };
    void Digitise(CTgtImg* img) override
    {
        std::lock_guard<std::mutex> g(mx);
        digitised.push_back({img->m_tgtRec.m_slot, img->m_tgtRec.m_tm, img->m_nState});
    }
    void CalcTgts(CTgtRec* rec) override
    {
        std::lock_guard<std::mutex> g(mx);
        targets.push_back({rec->m_slot, rec->m_tm, 0});
    }
    void TxAngle(int pingId, double t, CNode* node, float& angle, float& second) override
    {
        if (!recordTx) {
            CTask::TxAngle(pingId, t, node, angle, second);
            return;
        }
        txCalls.push_back({pingId, t, node});
        angle = txAnswer;
    }
    struct TxCall {
        int pingId;
        double t;
        CNode* node;
    };
    std::mutex mx;
    std::vector<Call> digitised, targets;
    std::vector<TxCall> txCalls;
    float txAnswer = 7.5f;
    bool recordTx = true; // false: the task's own transmit sweep answers
};

// One broadcast image as a receiver saw it (receivers copy what they keep).
struct Seen {
    int id; // ORUMSG_IMAGE or ORUMSG_IMAGE_LATE
    int pingId;
    double tm;
    unsigned state;
    int taskId;
    uint8_t firstPixel;
};

// A window on the data list that keeps what it saw.
class DataTap : public COruWnd {
public:
    DataTap() { COruWnd::s_dataRx.AddTail(this); }
    ~DataTap() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id != ORUMSG_IMAGE && id != ORUMSG_IMAGE_LATE)
            return;
        const CTgtImg* img = static_cast<const CTgtImg*>(p);
        std::lock_guard<std::mutex> g(mx);
        seen.push_back({id, img->m_tgtRec.m_slot, img->m_tgtRec.m_tm, img->m_nState, img->m_tgtRec.m_taskId,
                        img->m_pData ? img->m_pData[0] : uint8_t(0)});
    }
    std::mutex mx;
    std::vector<Seen> seen;
};

// Every alarm and status line reported while it lives.
struct ReportTap {
    ReportTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            std::lock_guard<std::mutex> g(mx);
            if (r.kind == Oru::ReportKind::Alarm || r.kind == Oru::ReportKind::Status)
                reports.push_back(r);
        });
    }
    ~ReportTap() { Oru::SetReportHook(prev); }
    // Texts reported under a code, in order.
    std::vector<std::string> Texts(uint32_t code)
    {
        std::lock_guard<std::mutex> g(mx);
        std::vector<std::string> out;
        for (const Oru::Report& r : reports)
            if (r.code == code)
                out.push_back(r.text);
        return out;
    }
    int Count(Oru::ReportKind kind, uint32_t code)
    {
        std::lock_guard<std::mutex> g(mx);
        int n = 0;
        for (const Oru::Report& r : reports)
            n += r.kind == kind && r.code == code;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(mx);
        reports.clear();
    }
    std::mutex mx;
    std::vector<Oru::Report> reports;
    Oru::ReportHook prev;
};

// A vehicle with one sonar head (sonar id 5, receive and transmit arrays) mounted 3 m deep.
struct HeadVehicle {
    static constexpr int kSonarId = 5;
    HeadVehicle()
    {
        vh.COruWnd::m_name = "Rig Vehicle";
        xd = new CNdXd;
        xd->sonarId = kSonarId;
        xd->offset = CV3(0.0, 0.0, 3.0);
        vh.crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        vh.crp.CalcRelMat();
        rx = static_cast<CNdArr*>(xd->GetHead());
        tx = static_cast<CNdArr*>(xd->GetTail());
    }
    // The arrays' poses now.
    void Poses(CMat& rxPose, CMat& txPose) const
    {
        double heave = 0.0;
        rx->GetMatAtTime(-1.0, rxPose, heave, true);
        tx->GetMatAtTime(-1.0, txPose, heave, true);
    }
    CVehicle vh;
    CNdXd* xd = nullptr;
    CNdArr* rx = nullptr;
    CNdArr* tx = nullptr;
};

// Binds slot pingId of the task to the head's arrays, as the vehicle set-up page does.
inline void BindSlot(CTask& task, HeadVehicle& head, int pingId)
{
    CTskPing& slot = *task.Slot(pingId);
    slot.key[CTskPing::RX1] = head.rx->key;
    slot.key[CTskPing::TX1] = head.tx->key;
    task.BindSlots();
    task.UpdateXd();
}

// Puts the task on the head's vehicle with slot 1 bound to it and pal, one red throughout, as its
// palette: what the drawing tests look for.
inline void RedOnHead(CTask& task, HeadVehicle& head, CPal& pal)
{
    task.SetVehicle(&head.vh);
    BindSlot(task, head, 1);
    pal.m_base.entries.assign(256, CRgb(250, 0, 0));
    pal.m_scrolled.entries.assign(256, CRgb(250, 0, 0));
    task.m_pal = &pal;
    task.CalcPalette();
}

// Fills an image as the acquisition thread does after GetImg: lines x beams of data, a time.
inline void Fill(CTgtImg* img, double tm, unsigned lines = 8, unsigned beams = 16, uint8_t first = 10)
{
    img->Alloc(lines, beams);
    for (unsigned i = 0; i < lines * beams; ++i)
        img->m_pData[i] = uint8_t(first + i % 200);
    img->m_tgtRec.m_tm = tm;
    img->m_nState = IMG_DATA;
}

// A pooled image with a task id, a ping id and data, as a finished acquisition image.
inline CTgtImg* MakeImg(int taskId, int pingId, double tm, unsigned state = IMG_DATA)
{
    CTgtImg* img = CTgtImg::GetImg();
    Fill(img, tm);
    img->m_tgtRec.m_taskId = int16_t(taskId);
    img->m_tgtRec.m_slot = int16_t(pingId);
    img->m_nState = state;
    return img;
}

// Every control of a window: its root catalogue's and each category's.
inline std::vector<CECtrl*> AllCtrls(COruWnd& w)
{
    std::vector<CECtrl*> out(w.ctrls.begin(), w.ctrls.end());
    for (CCtrlCat* cat : w.m_cats)
        out.insert(out.end(), cat->ctrls.begin(), cat->ctrls.end());
    return out;
}

// The control of a type bound to a field, or null.
template <class T> T* FindBound(COruWnd& w, const void* field, int type)
{
    for (CECtrl* c : AllCtrls(w))
        if (c->m_pVal == field && c->m_ctlType == type)
            return static_cast<T*>(c);
    return nullptr;
}

} // namespace TaskRig
