// CLumMD's binding to the tracker kit: the kit's twelve functions found once, by absolute path, in the program's library folder.
#include "sequencer/detect/LumMD.h"

#include <mutex>
#include <string>
#include <type_traits>

#include "core/base/OruReport.h"
#include "platform/sys/DynLib.h"
#include "platform/sys/Paths.h"

// Constant-initialised, so loading the library runs nothing: TrackerKit() binds it on first use.
CRezIdorFunctions CLumMD::s_SBFunctions;

namespace {

// kits/tracker's library as the build and the installation name it.
constexpr const char* kTrackerKitFile = "libkit_tracker.so";

// Puts a symbol's address into one slot of the table, typed as that slot.
template <auto Slot> void Store(CRezIdorFunctions& table, void* symbol)
{
    table.*Slot = reinterpret_cast<std::remove_reference_t<decltype(table.*Slot)>>(symbol);
}

// The kit's entry points by the names it exports, in the order of its interface.
struct EntryPoint {
    const char* name;
    void (*store)(CRezIdorFunctions&, void*);
};
constexpr EntryPoint kEntryPoints[] = {
    {"Tracker_Create", Store<&CRezIdorFunctions::Tracker_Create>},
    {"Tracker_Destroy", Store<&CRezIdorFunctions::Tracker_Destroy>},
    {"DetectionArray_Create", Store<&CRezIdorFunctions::DetectionArray_Create>},
    {"DetectionArray_Destroy", Store<&CRezIdorFunctions::DetectionArray_Destroy>},
    {"Configure", Store<&CRezIdorFunctions::Configure>},
    {"Process", Store<&CRezIdorFunctions::Process>},
    {"GetTracks", Store<&CRezIdorFunctions::GetTracks>},
    {"GetTrack", Store<&CRezIdorFunctions::GetTrack>},
    {"EnableActiveTracking", Store<&CRezIdorFunctions::EnableActiveTracking>},
    {"DisableActiveTracking", Store<&CRezIdorFunctions::DisableActiveTracking>},
    {"DisableActiveTrackingID", Store<&CRezIdorFunctions::DisableActiveTrackingID>},
    {"ClearTracks", Store<&CRezIdorFunctions::ClearTracks>},
};

// Every slot null, nothing held.
void Empty(CRezIdorFunctions& table)
{
    for (const EntryPoint& e : kEntryPoints)
        e.store(table, nullptr);
    table.m_bAvailable = false;
    table.m_hModule = nullptr;
}

} // namespace

std::string CLumMD::TrackerKitPath()
{
    return Sys::ProgramLibDir() + kTrackerKitFile;
}

// The kit stays loaded for the life of the process: its entry points sit in a table every engine reads,
// and the last of them may go after this library's statics, so nothing could unload it safely sooner.
CRezIdorFunctions& CLumMD::TrackerKit()
{
    static std::once_flag bound;
    std::call_once(bound, [] { BindTrackerKit(TrackerKitPath(), s_SBFunctions); });
    return s_SBFunctions;
}

bool CLumMD::BindTrackerKit(const std::string& path, CRezIdorFunctions& table)
{
    UnbindTrackerKit(table);
    std::string error;
    table.m_hModule = Sys::OpenLibrary(path, error);
    if (!table.m_hModule) {
        Oru::Console(0, "MD: no tracker kit, Detect + Track is not offered: %s", error.c_str());
        return false;
    }
    bool all = true;
    for (const EntryPoint& e : kEntryPoints) {
        void* symbol = Sys::FindSymbol(table.m_hModule, e.name, error);
        e.store(table, symbol);
        all = all && symbol;
    }
    // A kit short of an entry point stays loaded with what it has, but is not offered.
    table.m_bAvailable = all;
    if (!all)
        Oru::Console(0, "MD: the tracker kit %s lacks an entry point (%s), Detect + Track is not offered", path.c_str(),
                     error.c_str());
    return all;
}

void CLumMD::UnbindTrackerKit(CRezIdorFunctions& table)
{
    std::string error;
    if (!Sys::CloseLibrary(table.m_hModule, error))
        Oru::Console(0, "MD: the tracker kit did not close: %s", error.c_str());
    Empty(table);
}
