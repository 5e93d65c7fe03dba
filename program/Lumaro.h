// CLumaro: the sonar product on the application framework. Its builder makes the product's workspace
// for the sonar mode, user level, online flag and switches of this start.
#pragma once

#include "app/application/OruApp.h"
#include "core/base/OruMode.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CESet;
class COruWnd;
class CPage;
class CTskLumaro;
class CToFileRdr;
class CToLogger;
class CVoskCtrls;

class CLumaro : public COruApp {
public:
    CLumaro();
    ~CLumaro() override;

    // The product's icon and bitmaps; the shark-detection edition (livery 1) brands with its own logos.
    void InitLivery(short livery) override;
    // The whole workspace of this start, in one fixed order: switches, areas, range limits, title,
    // folders and settings file, help, vehicle, option pieces, managers, tools, then the pages "User",
    // "Advanced", "Engineering" (level 3 and up) and "Eng" (level 4 and up).
    void BuildWorkspace(CWksp* wksp) override;
    void PostLoadSettings(CWksp& wksp) override;
    void SaveSet(CESet& set) override;
    int ExitInstance(int code) override;
    // Closes the program by itself that many seconds after start-up, as its close button does
    // (negative: never).
    void CloseAfter(int seconds) { m_closeAfter = seconds; }

    // The settings file of a start: the file named on the command line, else the mode's file under
    // the data folder's "Settings".
    static std::string SettingsFile(OruMode mode, const std::string& userSet, const std::string& dataDir);
    // The main window's title of the mode.
    static const char* Title(OruMode mode);

    // The product's switches of a start, each a whole argument of the command line.
    struct Switches {
        bool vosk = false;    // pressure-sensor handheld variant (never in Q51 mode)
        bool forceIp = false; // forced sonar addresses
        bool dev = false;     // development functions: "/dev" where the machine allows level 3, or level 3 and up
        bool panTilt = false; // pan-and-tilt controls on the configuration page
    };
    // maxLevel is the machine's "Max Level": below 3 a "/dev" is refused on the console.
    static Switches ReadSwitches(const CCmdLine& cmd, OruMode mode, int level, int maxLevel);

    // The option pieces the builder appends to its windows' options, made before the sequencer starts
    // the network, so they follow the online flag of the command line.
    struct OptionPieces {
        std::string task;    // the sonar task's ("Advanced = Yes" joins it after the managers)
        std::string display; // the sonar views'
        std::string logo;    // the sonar views' logos
        std::string cfg;     // the configuration page's
        std::string seq;     // the sequencer's
    };
    static OptionPieces MakePieces(const Switches& sw, OruMode mode, bool online);

    // The simulated heads "--demo" acquires from (scripts/run --demo starts them): ids and addresses.
    struct DemoHead {
        int id;
        unsigned char addr[4];
    };
    static constexpr DemoHead kDemoHeads[2] = {{5, {127, 0, 0, 2}}, {6, {127, 0, 0, 3}}};
    // With "--demo": true once both heads answered and the reader's automatic start took the program
    // online.
    bool DemoOnline() const;

    // The Advanced page and the engineering page's status tabs of one online state: the configuration page,
    // tabs and tab pane height a start in that state builds. Made for the start's network state, they follow
    // each ORUMSG_ONLINE after it (posted to the main loop, since the broadcast may come from a control of
    // the very page). The tabs of the other state stay, hidden, keeping what the operator set in them; the
    // configuration page is made again, with the settings its kind had when it last went. A window made at
    // a change gets its options, controls and settings as a start gives them.
    void ShowOnlineState(bool online);
    bool ShownOnline() const { return m_shownOnline; }

protected:
    // The class of the page "User"'s sonar view.
    virtual const char* PlanViewClass() const { return "CTskWnd"; }

private:
    // The builder's steps, in their order.
    void SetAreasAndLimits(CWksp& wksp, OruMode mode);
    void SetFoldersAndFiles(OruMode mode);
    void BuildVehicle(OruMode mode);
    void AddManagers(OruMode mode);
    void AddTools(OruMode mode, int level);
    void BuildUserPage(OruMode mode);
    void BuildAdvancedPage(int level, bool online);
    void BuildEngineeringPage(OruMode mode, bool online);
    void BuildEngPage(int level);
    // The sonar view of a page's control slot: the task's view, or in Q51 mode the model view on the
    // shared "Sync All" position; null in a mode with neither.
    COruWnd* AddSonarView(CPage& page, const std::string& parent, const std::string& key, OruMode mode,
                          const std::string& options);

    // Puts the demo's heads on the first two mounts, side by side and facing ahead, and binds the
    // task's slots to them.
    void PlaceDemoHeads();
    // ShowOnlineState's steps: the Advanced page's tabs and configuration page, the engineering page's
    // tabs and its link to the configuration page; the windows they made are added to made.
    void ShowAdvancedState(CPage& adv, bool online, std::vector<COruWnd*>& made);
    void ShowEngineeringState(CPage& eng, bool online, std::vector<COruWnd*>& made);
    void SetUpMadeWindows(const std::vector<COruWnd*>& made, bool online);

    // The sonar task, mounts and transducers the builder made, for the demo's heads.
    CTskLumaro* m_task = nullptr;
    // The replay tool, whose automatic start takes the program online.
    CToFileRdr* m_reader = nullptr;
    // Kept while building: the logger, the handheld controls and the configuration page that the
    // engineering page links to (only at level 2 and up online).
    CToLogger* m_logger = nullptr;
    CVoskCtrls* m_vosk = nullptr;
    COruWnd* m_cfg = nullptr;
    Switches m_switches;
    OptionPieces m_pieces;
    // With "--demo": goes online once the heads have answered.
    std::unique_ptr<COruWnd> m_demoStart;
    int m_closeAfter = -1;
    std::unique_ptr<COruWnd> m_closer;
    // What ShowOnlineState needs of the start: the frame whose pages it changes, the user level, the
    // sequencer that links to the online tabs; the online state the pages show; the watcher of
    // ORUMSG_ONLINE, whose posted changes run only while this token lives.
    CWksp* m_wksp = nullptr;
    int m_level = 0;
    COruWnd* m_seq = nullptr;
    bool m_shownOnline = false;
    std::unique_ptr<COruWnd> m_onlineWatch;
    std::shared_ptr<int> m_alive;
    // The settings of each configuration page a change of state let go, by class, for its return.
    std::map<std::string, std::unique_ptr<CESet>> m_keptPages;
};
