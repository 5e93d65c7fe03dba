// CSerComm: the hub comms window: the hub link (status list, selected hub, ports, clock model) with its switch, controls and port settings files.
#pragma once

#include "comms/hub/HubLink.h"
#include "comms/windows/EComm.h"
#include "core/base/OruList.h"

#include <atomic>
#include <string>

class CECtrl;
class CESet;
class CESetObj;

class CSerComm : public CEComm, public CLumHubLink, public ILumHubPortView {
    ORU_DECLARE_DYNCREATE(CSerComm)

public:
    static constexpr const char* kSetCol = "SerComm";
    static constexpr const char* kSetObjType = "No Data";
    static constexpr const char* kPpsObj = "PPS";
    // The library's survey-network mode in which the user may change the output.
    static constexpr unsigned short kSurveyEditable = 3;
    // Message-bar flags of the enabling messages and of the Yes/No question, and its Yes.
    static constexpr int kBarFlags = 0x16;
    static constexpr int kYesNoFlags = 0x89;
    static constexpr int kAnswerYes = 6;

    CSerComm();
    explicit CSerComm(CLumHubNet& net);
    ~CSerComm() override;
    CSerComm(const CSerComm&) = delete;
    CSerComm& operator=(const CSerComm&) = delete;

    // ---- window (SerComm.cpp) ----
    // Items "CommsEnabled", "HubID", "TimeSource", "EnSurveyNet", then the "SerComm" collection.
    void Settings(CESetObj& obj) override;
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    void SendData(unsigned port, TX_MSG* msg) override;
    void SendBaud(unsigned port) override;
    void ProcessZDA(CTm80& gpsTime, const CUtcTime& st) override;
    // The "Enable Comms" check box: checks the selected hub, then broadcasts the switch.
    void OnEnableBtn() override;
    // Control callbacks (the link does the work).
    void OnPPSEdge() { CLumHubLink::OnPPSEdge(); }
    void OnTimeSource() { CLumHubLink::OnTimeSource(); }
    void OnSurveyNetworkEnable();
    void UpdateSurveyNetwork(unsigned short mode);

    // ---- controls and files (SerCommCtrls.cpp) ----
    void SetupCtrls() override;
    void LoadSet(CESet& set);
    void SaveSet(CESet& set);
    // The dialogs, and the work they wrap. ImportFrom is false (alarm CommsAlarm::kSettingsFile) when
    // the file cannot be read; ExportTo makes the file's folder and is false (the same alarm) when the
    // file cannot be written.
    void Import();
    void Export();
    bool ImportFrom(const std::string& path);
    bool ExportTo(const std::string& path);

    // The one hub comms window, for the main program and the sequencer.
    static std::atomic<CSerComm*> s_pSerComm;

    // ILumHubPortView: the port's row shows its decoding controls only while the port decodes.
    void ShowDecodingCtrls(const CLumHubPort& port) override;

    CECtrl* m_hubIdCtrl = nullptr;
    CECtrl* m_surveyText = nullptr;
    CECtrl* m_surveyCombo = nullptr;
    // Each port row's controls that only a decoding port uses, from the sync character to the string.
    CList_Ptr<CECtrl> m_decodeCtrls[kPorts];

private:
    void Switch(int on);
    void EnableHubIdCtrl(bool on);
    // The control builders of SetupCtrls, top to bottom.
    void AddHubRow();
    void AddPortRow(int p);
    void AddDecodingCtrls(int p, char letter);
    void AddPpsRow();
    void AddTimeRow();
    void AddSurveyRow();
};
