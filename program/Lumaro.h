// CLumaro: the sonar product on the application framework. Its builder makes the product's workspace
// for the sonar mode, user level, online flag and switches of this start.
#pragma once

#include "app/application/OruApp.h"
#include "core/base/OruMode.h"

#include <memory>
#include <string>

class CNdXd;
class CNode;
class COruWnd;
class CTskLumaro;
class CToFileRdr;

class CLumaro : public COruApp {
public:
    CLumaro();
    ~CLumaro() override;

    void BuildWorkspace(CWksp* wksp) override;
    void PostLoadSettings(CWksp& wksp) override;
    int ExitInstance(int code) override;
    // Closes the program by itself that many seconds after start-up, as its close button does
    // (negative: never).
    void CloseAfter(int seconds) { m_closeAfter = seconds; }

    // The settings file of a start: the file named on the command line, else the mode's file under
    // the data folder's "Settings".
    static std::string SettingsFile(OruMode mode, const std::string& userSet, const std::string& dataDir);
    // The main window's title of the mode.
    static const char* Title(OruMode mode);

    // The simulated heads "--demo" acquires from (scripts/run --demo starts them): ids and addresses.
    struct DemoHead {
        int id;
        unsigned char addr[4];
    };
    static constexpr DemoHead kDemoHeads[2] = {{5, {127, 0, 0, 2}}, {6, {127, 0, 0, 3}}};
    // With "--demo": true once both heads answered and the reader's automatic start took the program
    // online.
    bool DemoOnline() const;

protected:
    // The class of the page "User"'s sonar view.
    virtual const char* PlanViewClass() const { return "CTskWnd"; }

private:
    // Puts the demo's heads on the first two mounts, side by side and facing ahead, and binds the
    // task's slots to them.
    void PlaceDemoHeads();

    // The sonar task, mounts and transducers the builder made, for the demo's heads.
    CTskLumaro* m_task = nullptr;
    // The replay tool, whose automatic start takes the program online.
    CToFileRdr* m_reader = nullptr;
    CNode* m_mounts[4] = {};
    CNdXd* m_xds[4] = {};
    // With "--demo": goes online once the heads have answered.
    std::unique_ptr<COruWnd> m_demoStart;
    int m_closeAfter = -1;
    std::unique_ptr<COruWnd> m_closer;
};
