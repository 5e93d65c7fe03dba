// Resource folder look-up.
#include "platform/gui/Resources.h"

#include "platform/sys/Paths.h"

#include <cstdlib>
#include <mutex>

namespace Gui {

namespace {
std::mutex s_lock;
std::string s_override;
} // namespace

std::string ResourceDir()
{
    {
        std::lock_guard<std::mutex> g(s_lock);
        // The override wins over the environment variable. The result is built under the lock, so
        // SetResourceDir cannot change the string meanwhile.
        if (!s_override.empty())
            return Sys::WithSlash(s_override);
    }
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("LUMARO_RESOURCE_DIR"); env && *env)
        return Sys::WithSlash(env);
    return Sys::ProgramDir() + "resources/";
}

void SetResourceDir(const std::string& dir)
{
    std::lock_guard<std::mutex> g(s_lock);
    s_override = dir;
}

std::string ResourceFile(const char* kind, uint32_t id, const char* ext)
{
    // The extension brings its own dot: "bitmaps", 12 and ".png" give "bitmaps/12.png".
    std::string path = ResourceDir() + kind + "/" + std::to_string(id) + ext;
    return Sys::IsRegularFile(path) ? path : std::string();
}

} // namespace Gui
