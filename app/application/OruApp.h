// COruApp: the application object a product derives from: its livery, its command line, the
// maker's registry data, and the settings file: which file is loaded at start, its engineering
// variant and factory fallback, and the save with its dated backup.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application/CmdLine.h"
#include "app/base/DataFolderLock.h"
#include "core/display/DspGrp.h"
#include "platform/sys/Paths.h"

class CESet;
class CNode;
class COruWnd;
class CPage;
class CVehicle;
class CWksp;
struct CRuntimeClass;

class COruApp {
public:
    COruApp();
    virtual ~COruApp();
    COruApp(const COruApp&) = delete;
    COruApp& operator=(const COruApp&) = delete;

    // Loads the application icon and the livery's shared bitmaps (CSharedBitmaps' logo, splash and
    // status panel). The framework's own ignores the livery; a product loads its own.
    virtual void InitLivery(short livery);

    // The process's application object: the product's one static object (the last one made).
    static COruApp* TheApp();
    // What a product's main does: keeps the arguments for a restart, makes the window system's
    // application object, runs InitInstance and Run, frees the workspace (its windows join their
    // threads and close their ports), and starts the program again when a restart was asked for.
    // Returns the exit status.
    static int Main(int argc, char** argv);

    // Start-up, once the window system's application object exists: sonar mode, command line, shared
    // bitmaps, livery, splash, shared drawing objects, clock, the product's workspace, the option
    // passes, the settings file, the frame window with its stored placement. False ends the program.
    virtual bool InitInstance();
    // The timed main loop until the quit message; returns ExitInstance's result.
    virtual int Run();
    // The quit message's code, which becomes the exit status.
    virtual int ExitInstance(int code);
    // The product's whole workspace, made before the settings are read. The framework's makes nothing.
    virtual void BuildWorkspace(CWksp* wksp);
    // Once after the settings file is read; the framework's does nothing.
    virtual void PostLoadSettings(CWksp& wksp);
    // Two option passes over every window in the order they were made: the base options first
    // (names, topics, levels), then each window's own, which may name other windows.
    static void ParseOptions();
    // SetupCtrls of every window, in the order they were made.
    static void SetupCtrls();
    // The program's file name without its folder: names the user's settings of the application.
    static std::string AppName();
    // "%d.%02d.%02d.%02d" of the build's version.
    static std::string BuildVersion();

    // Applies a settings tree to everything, and fills one from everything, in the same order.
    virtual void LoadSet(CESet& set);
    virtual void SaveSet(CESet& set);
    // The units control changed the unit system: every window hears of it (with a pointer to
    // EUnits::system) and is redrawn in the new units.
    static void OnUnits();

    // Reads a settings file and applies it: 1, or 0 with alarm 90 when it cannot be read. A file that
    // loads damaged, or is there but cannot be read, is renamed aside (KeptName) by the next save to it.
    // The tree read stays (LoadedSettings): a save writes back what of it this run made nothing of.
    int Load(const std::string& path);
    // The settings as the last Load read them, null when none was read (or since FactoryDefaults).
    const CESet* LoadedSettings() const { return m_loaded.get(); }
    // Writes the settings file: what SaveSet fills, and what of LoadedSettings this run made nothing of
    // (CESet::KeepUnmade). With backup non-zero the file as it was is first copied to its dated
    // backup (a first save has nothing to copy, and a damaged file is renamed aside instead); an earlier
    // backup of the same second is never replaced. Only the m_backupsKept newest backups stay. 0 with alarm
    // 91 when the file cannot be written, which then keeps its old contents whole; SaveFault then says what
    // could not be written and why, until a save succeeds. A backup that cannot be written does not stop
    // the save: 1, with alarm 92 and a line on standard error that say the settings were saved and which
    // backup could not be written and why; BackupFault keeps it for the close.
    // While another instance holds the data folder or the settings file, or either lock could not be taken
    // (SettingsReadOnly), nothing is written: 0 and a console line, no fault.
    int Save(const std::string& path, int backup);
    const std::string& SaveFault() const { return m_saveFault.text; }
    const std::string& BackupFault() const { return m_backupFault.text; }
    bool SettingsReadOnly() const { return m_settingsReadOnly; }
    // Why the settings file cannot be written, empty when it can: a folder holds its name, its folder
    // cannot be made, or no file can be made beside it (a read-only mount refuses the superuser too).
    static std::string WriteProblem(const std::string& path);
    // After a run whose close could not save (SaveFault): standard error, and a box to answer when a
    // person closed the program (no termination signal, no "--seconds"). The exit status: code, or 1
    // for a run that would otherwise end as a success.
    int ReportUnsaved(int code);
    // After a run whose close saved the settings but not the backup of the file they replaced
    // (BackupFault, already on standard error): the same box for a person who closed the program. The
    // settings are saved, so the exit status stays the run's own.
    void ReportNoBackup();
    // The settings file loaded at start: at user level 2 and above without a file on the command line
    // the engineering file, which then stays the save target; otherwise the settings file, else the
    // factory file of the same name.
    void LoadStartSettings();
    // Stops recording, freezing and acquisition, then loads the factory file of the plain name; the
    // file in use stays the save target, and nothing of what it held before goes on to the next save.
    void FactoryDefaults();

    // "<folder>/%Y%m%d/Oru_%H%M%S.xml" beside path, in local time.
    static std::string BackupName(const std::string& path, std::time_t when);
    // "<folder>/<name>_damaged_%Y%m%d_%H%M%S<extension>" beside path, in local time: where a damaged
    // settings file goes, stamped with its own time.
    static std::string KeptName(const std::string& path, std::time_t when);
    // The engineering variant: every ".xml" becomes "Eng.xml"; PlainName undoes it.
    static std::string EngName(const std::string& path);
    static std::string PlainName(const std::string& path);

    // The maker's machine data of the application ("Data" of its machine settings): every value kept
    // in order; "Welcome Msg" is emptied for this user once read.
    void EnumRegData(const std::string& appName);
    // The first value of that name (1) or 0 with out untouched.
    int GetRegData(const std::string& name, std::string& out) const;

    // Reads the arguments after the program name and applies them; the user level is capped by
    // MaxLevel of the application.
    void ReadCommandLine(const std::vector<std::string>& args, const std::string& appName);
    // "Data"/"Max Level" of the machine file itself (9 when absent or not a digit): an administrator
    // lowers it to keep the engineering pages closed; a user's own file cannot raise it.
    static int MaxLevel(const std::string& appName);

    // After every thread is joined and every socket and port closed: when a restart was asked for
    // (Oru::oruRestart), the program starts again in this process with the arguments it was given
    // (Sys::SaveArgs). A failed start says why and ends the process with status 1.
    static void RestartIfAsked();

    // The command line, read once at start; the product asks it for its own switches.
    CCmdLine& CmdLine() { return m_cmdLine; }
    bool HasSwitch(const std::string& name) const { return m_cmdLine.HasSwitch(name); }

    // The one display group of the process, made with the application object so that every display
    // and model registers with it; it outlives the workspace, whose displays and models leave it first.
    CDspGrp m_dspGrp;
    // The clock of the backup stamp (tests fix it).
    std::function<std::time_t()> m_clock;
    // How many dated backups a save leaves beside the settings file, the oldest removed first (settings
    // key "BackupsKept"); 0 or less keeps them all.
    int m_backupsKept = 30;
    // The pause between stopping acquisition and loading the factory file.
    int m_factoryWaitMs = 200;

    short m_livery = 0;
    std::vector<std::pair<std::string, std::string>> m_regData;

    // ---- the workspace and its builder (OruAppBuild.cpp) ----
    // Page flags from this one up put the page in the first extra frame's display area.
    static constexpr int kPageAux = 5;
    // The workspace frame, made on first use: before the product's builder runs.
    CWksp* Wksp();
    // The builder: each call makes one object by its class, keeps its options for the option passes
    // (nodes apply theirs at once) and puts it where it belongs. A name that finds no vehicle or
    // parent node, or a class that makes no window or node, makes nothing and gives null.
    CVehicle* AddVehicle(const std::string& name);
    CNode* AddNodeToVehicle(const std::string& vehicle, const std::string& parent, const std::string& node,
                            const CRuntimeClass* cls, const std::string& options);
    COruWnd* AddTool(const std::string& group, const std::string& tab, const CRuntimeClass* cls,
                     const std::string& options);
    COruWnd* AddMgr(const std::string& group, const std::string& tab, const CRuntimeClass* cls,
                    const std::string& options);
    // A window that lives elsewhere: the output area shows it but never deletes it.
    void AddOutput(COruWnd* wnd);
    COruWnd* AddOutput(const CRuntimeClass* cls, const std::string& options);
    CPage* AddPage(const std::string& name, int flag);
    COruWnd* AddAux(const CRuntimeClass* cls, const std::string& options);
    // Deletes the frame with every window and page in it, then the vehicles the builder made.
    void FreeWorkspace();

private:
    // The stored placement on the frame, else the frame maximised.
    static void ApplyPlacement(CWksp& wksp);
    // The user's profile: sonar mode, and the frame's placement while it has its window.
    static void SaveProfile();
    // What could not be written and why: "settings file /d/Settings/Lumaro.xml (Is a directory)" whole,
    // and its parts for a box whose lines are too short for the whole of it. Empty when all was written.
    struct WriteFault {
        std::string text, file, why, folder;
    };
    static WriteFault Fault(const char* what, const std::string& path, const std::string& why);
    // Save's steps: what of the settings file could not be written, and in backupFault what of its backup.
    WriteFault WriteSettings(const std::string& path, int backup, WriteFault& backupFault);
    // Renames a damaged file that was loaded from path aside: its new name, empty when none was.
    std::string KeepDamaged(const std::string& path);
    // Copies the file as it is now to a free dated backup name (written: that name): empty, or what
    // could not be written.
    WriteFault CopyToBackup(const std::string& path, std::string& written);
    // The settings are saved to path, the backup of the file they replaced is not: the alarm console and
    // standard error say so, once.
    void SayNoBackup(const std::string& path);
    // The close-time box of a fault, its first line given, for a person who closed the program.
    void CloseBox(int icon, const char* first, const WriteFault& fault);
    // Removes the oldest dated backups beside path beyond the m_backupsKept newest, never written.
    void PruneBackups(const std::string& path, const std::string& written);
    // A settings file that loaded damaged or could not be read: standard error and the message bar say
    // so, with why.
    void SayDamaged(const std::string& path, const std::string& why);
    // Values of a settings file that were not taken as they stood (CESet::Replaced): each on the console
    // and standard error with its key, and the message bar says how many and the first.
    void SayReplaced(const std::string& path, const std::vector<std::string>& replaced);
    // At start, a settings file that cannot be written: the alarm console, standard error and the
    // message bar say so while there is still time to close and choose another data folder.
    void CheckSettingsWritable();
    // At start, takes the data folder for this run (made when it is not there yet), and once the file
    // the settings are saved to is known, that file's name: instances on two data folders may be given
    // one settings file. When another running instance holds either, or either lock cannot be taken,
    // this one's settings are read-only: it says so and why on the message bar, the alarm console and
    // standard error, and never saves over the other's. Settings that cannot be written at all are left to
    // CheckSettingsWritable, which says that instead.
    void HoldDataFolder();
    void HoldSettingsFile();
    // A file system that locks no files at all (the lock of what at path answered why) keeps nothing apart,
    // and refusing to save there would only lose this run's settings: saved as ever, and said once.
    void SayUnguarded(const char* what, const std::string& path, const std::string& why);
    bool m_unguardedSaid = false;
    // The lock of what (the "data folder" or "settings file") at path, on lock, could not be taken: why.
    void SayNoLock(const char* what, const std::string& path, const std::string& lock, const std::string& why);
    // Settings read-only, why (standard error, alarm console, the close's console line); the message bar
    // shows barHead above what it means.
    void SayReadOnly(const std::string& why, const std::string& barHead);

    CCmdLine m_cmdLine;
    // A termination signal came before the frame existed.
    bool m_closeAsked = false;
    // A termination signal asked for the close: nobody waits to answer a box.
    bool m_signalled = false;
    // The box of ReportUnsaved or ReportNoBackup is up: a termination signal answers it.
    bool m_unsavedBox = false;
    // Settings files that loaded damaged or could not be read though they are there.
    std::vector<std::string> m_damaged;
    // The tree the last Load read.
    std::unique_ptr<CESet> m_loaded;
    // The locks on the data folder and the settings file's name while this run holds them, and why the
    // settings are read-only when one was not taken.
    CDataFolderLock m_dataLock;
    Sys::NameLock m_setLock;
    bool m_settingsReadOnly = false;
    std::string m_readOnlyWhy;
    // What the last save could not write of the settings file, and of its backup when the file was written.
    WriteFault m_saveFault, m_backupFault;

    struct CWkspDelete {
        void operator()(CWksp* w) const;
    };
    std::unique_ptr<CWksp, CWkspDelete> m_wksp;
    // The frame's part of the settings, when there is a frame.
    void LoadWkspSet(CESet& set);
    void SaveWkspSet(CESet& set);
    std::vector<CVehicle*> m_vehicles;
};
