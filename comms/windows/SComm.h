// CSComm: the serial comms manager window: the PC's COM ports and the sonar heads' serial ports, their settings, controls and trigger cycle.
#pragma once

#include "comms/decoders/TaskLink.h"
#include "comms/ports/LumHeadPorts.h"
#include "comms/ports/SPort.h"
#include "comms/windows/EComm.h"
#include "core/base/OruList.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CECombo;
class CECtrl;
class CESet;
class CESetObj;
class CTask;
class CTaskOutbox;

class CSComm : public CEComm, public CLumHeadPorts, public CSPortHost, public CLumSlotSource {
    ORU_DECLARE_DYNCREATE(CSComm)

public:
    // Settings collection and the type every object in it carries.
    static constexpr const char* kSetCol = "SComm";
    static constexpr const char* kSetObjType = "No Data";
    // Routing values of a head port besides "Route to COM<n>", and the user level that offers and
    // runs the engineering loopback.
    static constexpr int kRouteDecode = 0;
    static constexpr int kRouteLoopback = 256;
    static constexpr int kLoopbackLevel = 4;
    // The window flag that says it is shown: comms are switched only from a shown window.
    static constexpr int kShown = 0x2;

    CSComm();
    ~CSComm() override;
    CSComm(const CSComm&) = delete;
    CSComm& operator=(const CSComm&) = delete;

    // ---- object, options, settings (SComm.cpp) ----
    // "nPorts" (a whole number, nothing after it), "Task" and "SonarPorts", after the base's own.
    void SetOption(const std::string& key, const std::string& value) override;
    // "CommsEnabled" and the pulse-per-second monitor's items on the window's object; the ports
    // live in the "SComm" collection of the same file.
    void Settings(CESetObj& obj) override;
    void SaveSet(CESet& set);
    void LoadSet(CESet& set);
    // The COM numbers offered in the port combos: every port from 1 to CSPort::kMaxComPort whose
    // device exists (never opened to find out).
    void OpenCommPorts();
    // Maps the linked sonar task's ping slots onto the head ports and their rows; enable switches the
    // rows' controls (they are usable only offline). Without a linked task the rows stay as they are.
    void UpdateLumaroIDs(bool enable);
    static constexpr int GetMaxNumberOfSonars() { return kSlots; }
    unsigned GetNumberSerialPorts(int slot) const;
    // After a port's decoder changed: the PC ports' modem lines and terminators, and the clock
    // model's choice of fit.
    void PortUpdated(CPort& port) override;
    void OnSerialPortFormat(int) {}
    // Shows each head port's decoding controls when it is routed to the network, then applies the
    // routing to the heads.
    void OnLumRouting();
    void ProcessZDA(CTm80& time, const CUtcTime& utc) override;
    // Configures the serial ports of a sonar just identified, after taking stock of the COM ports
    // again (a bridge may name one that appeared since).
    void InitLumRS232(int sonarId);

    int PcPortCount() const { return int(m_pcPorts.GetSize()); }
    CSPort* PcPort(int i) const { return m_pcPorts.ValidIndex(i) ? m_pcPorts[unsigned(i)] : nullptr; }
    const std::vector<int>& ComPortList() const { return m_comPorts; }
    // The task of the "Task" option, and the outbox it keeps when it keeps one (ITaskOutputs). Target data
    // and stall pings decoded on the serial ports are for this task alone.
    CTask* LinkedTask() const { return m_task.Task(); }
    CTaskOutbox* LinkedOutbox() const;
    // The linked task going: the window lets go of it.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    // Whether a task sends target sentences out through the COM ports (it detects and tracks, or
    // takes detections from a COM port): the window then builds its output rows.
    static bool TaskSendsTargets(const CTask& task);

    // CSPortHost: PC ports deliver bytes only while comms are enabled.
    bool CommsEnabled() const override { return m_enabled.load() != 0; }
    bool HeldByOther(int n, const CSPort* asker) const override;
    bool EditLine(int comPort, CComLineSettings& line) override;
    // CLumSlotSource, backed by the linked sonar task's ping slots.
    bool SlotSonarId(int slot, uint32_t& id) const override;
    bool HasTwoSerialPorts(uint8_t headType) const override;
    bool HasTask() const override { return LinkedTask() != nullptr; }
    // Sets the linked task's bit of the head's generation (live data only); the next trigger
    // announces a newly seen generation.
    bool NoteHeadModel(uint8_t headType) override;

    // ---- controls (SCommCtrls.cpp) ----
    void SetupCtrls() override;
    void LayoutWnd(int quiet) override;
    void AddHeader(COruWnd& wnd, CList_Ptr<CECtrl>& list, bool add);
    void AddDecodingOptions(COruWnd& wnd, unsigned index, CList_Ptr<CECtrl>& list, CPort& port, const char* prefix);
    void AddLumaroHeaderCtrls(COruWnd& wnd);
    void AddLumaroCtrls(COruWnd& wnd, unsigned slot, unsigned port);
    // A window that showed head-port rows is going: the head ports drop its controls, and the window
    // is no longer the one the rows are laid out and redrawn in.
    void ForgetWnd(const COruWnd& wnd);
    void AddCommPortList(CECombo* combo, const char* prefix);
    void UpdateAllControl(int slot, int port, bool enable);
    void UpdateDecodingControls(int slot, int port, bool enable);
    static void EnableCtrl(CECtrl* ctrl, int on);
    static void ShowCtrl(CECtrl* ctrl, int on);
    static void EnableCtrls(CList_Ptr<CECtrl>& list, int on);
    static void ShowCtrls(CList_Ptr<CECtrl>& list, int on);

    // --- trigger cycle and output (SCommOutput.cpp)
    void OnTrigger(double t, double dt) override;
    void OnInfoMsg(int id, void* payload) override;
    void OnSnsrMsg(int type, void* record) override;
    void SendData(unsigned port, char* text) override;
    void SendData(unsigned port, TX_MSG* msg) override;
    int SendPortsData();
    void SendLoopbackData(int sonarId, double unused, int port);
    // --- end of trigger cycle and output

    // ---- state ----
    CDSArray<CSPort> m_pcPorts;
    std::vector<int> m_comPorts;
    int m_routingSetting = 0; // "Routing" of "LumaroPorts": kept in the file, nothing reads it
    COruWnd* m_sonarPortsWnd = nullptr;
    uint8_t m_outputCtrls = 0; // the linked task sends targets out: build the output rows
    // Stall pings heard on the UDP controller's receive thread and the heads' status on the sonar library's
    // reach the task under its hold.
    CTaskLink m_task;
    // Set by the network thread when the task's detected generations changed; the trigger announces it.
    std::atomic<int> m_modelChanged{0};

private:
    // Owner and port number of every port: PC ports by index, head ports by slot until the sonar
    // ids are known.
    void BindPorts();
    std::vector<CSPort*> PcPortList() const;
    // The control builders of SetupCtrls: one port's form, or the enable row and the input and
    // output rows of several.
    void AddPortForm(CSPort& pc);
    void AddEnableRow();
    void AddInputRows(int inputs);
    void AddOutputRows(int first, int end);
    void AddOutputRow(CSPort& pc, int num);
    // The decoder (or bank) combo of a port's row calls the PC port that owns the port, else the port.
    void SetDecodeCallback(CECombo* combo, CPort& port);
};
