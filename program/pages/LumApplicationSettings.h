// CLumApplicationSettings: the "Application Settings" block of controls that the configuration pages embed: units, measurement annotation, logging folders, auto logging, capture resolution and formats, reset to defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/RuntimeClass.h"

class CCtrlCat;
class CECtrl;
class COruWnd;
class CTskLumaro;

// Posted (both parameters 0) by "Reset to Defaults" to the page that hosts the block; the page runs
// its factory-defaults sequence when it arrives.
constexpr uint32_t LUMCFG_WM_FACTORY_DEFAULTS = 6024;

class CLumApplicationSettings : public CObject {
    ORU_DECLARE_DYNCREATE(CLumApplicationSettings)

public:
    struct Resolution {
        int32_t width;
        int32_t height;
    };

    CLumApplicationSettings();

    // Keeps host and task, and builds the category on the host (nothing without a host). The host
    // calls it from its SetupCtrls.
    void AddCtrls(COruWnd* host, CTskLumaro* task);
    // Video format and resolution follow enable (off while a video capture runs); the host's
    // controls are refreshed.
    void EnableCaptureCtrls(bool enable);

    // Control callbacks. Controls call back only objects with run-time records, which the application
    // object is not: the units combo reaches COruApp::OnUnits through this block.
    void OnUnits();
    // Tells the capture tools the size, picture format and video format the block shows, as its controls are
    // made and as its settings load: until a choice is made they would make pictures otherwise than the page says.
    void AnnounceCapture();
    // Sends the chosen capture size (the screen's for an index outside the list).
    void OnCaptureRes();
    void OnCaptureFormat();
    void OnVideoFormat();
    void OnPrimaryDir();
    void OnSecondaryDir();
    void OnResetSecondaryDir();
    void OnResetDefaults();

    std::vector<Resolution> m_resolutions;
    int32_t m_resIndex = 4;              // settings key CaptureRes, saved by the host
    std::string m_captureFormat = "jpg"; // CaptureFormat
    std::string m_videoFormat = "wmv";   // VideoFormat
    // A folder dialog is open: another press of a folder button is ignored meanwhile.
    uint8_t m_busy = 0;
    COruWnd* m_host = nullptr;
    CECtrl* m_videoFormatCtrl = nullptr;
    CECtrl* m_resCtrl = nullptr;
    CECtrl* m_resetCtrl = nullptr;
    CTskLumaro* m_task = nullptr;

private:
    // The groups of the category, top to bottom.
    void AddUnits(CCtrlCat& cat);
    void AddMeasurement(CCtrlCat& cat);
    void AddFolders(CCtrlCat& cat);
    void AddAutoLogging(CCtrlCat& cat);
    void AddCapture(CCtrlCat& cat);
    void AddResetDefaults(CCtrlCat& cat);
    // Lets the user pick a folder (unless a pick is already open); true with a trailing "/" on a choice.
    bool ChooseDir(std::string& folder);
};
