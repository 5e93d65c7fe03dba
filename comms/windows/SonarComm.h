// CSonarComm: a small window that shows the serial comms manager's sonar-head port rows, bound to the same ports.
#pragma once

#include "core/controls/OruWnd.h"

#include <string>

class CSComm;

class CSonarComm : public COruWnd {
    ORU_DECLARE_DYNCREATE(CSonarComm)

public:
    CSonarComm();
    // Has the manager forget this window and its controls, which it would otherwise keep after they go.
    ~CSonarComm() override;

    // "SComm": the serial comms manager window of that name; a name that finds none changes nothing.
    void SetOption(const std::string& key, const std::string& value) override;
    // The head-port rows, only once the manager is known.
    void SetupCtrls() override;
    void LayoutWnd(int quiet) override;

    CSComm* m_sComm = nullptr;

private:
    // The manager's name, to find out at destruction whether it is still there.
    std::string m_sCommName;
};
