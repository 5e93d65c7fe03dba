// CCfgPrtDlg: the line settings dialog of one PC COM port (baud, data bits, parity, stop bits and the device path of its number).
#pragma once

#include "comms/ports/SPort.h"
#include "core/controls/OruWnd.h"

class CEEdit;

class CCfgPrtDlg : public COruWnd {
public:
    enum Result { kOk = 1, kCancel = 2 };

    CCfgPrtDlg(int comPort, const CComLineSettings& settings);
    ~CCfgPrtDlg() override;

    // Shows the dialog over parent (null: on its own) until OK or Cancel; kOk only when confirmed,
    // and only then does m_set hold the edited values.
    int DoModal(CWnd* parent);
    void OnOk();
    void OnCancel();
    void SetupCtrls() override;

    CComLineSettings m_set;
    int m_comPort;
    CEEdit* m_pathEdit = nullptr;

    // The dialog being shown, if any: tests answer it from inside its loop.
    static CCfgPrtDlg* s_current;

protected:
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;

private:
    // What the user sees while the dialog is open; copied out only on OK.
    CComLineSettings m_edit;
};
