// Where the interface bitmaps, cursors and sounds that our code loads by numeric id are found.
//
// Resources are our own files, one per id: "bitmaps/<id>.png", "cursors/<id>.png", "sounds/<id>.wav"
// under the resource folder. That folder is "resources/" in the program folder (Sys::ProgramDir: a
// build tree's share/lumaro, where the build generates them), unless $LUMARO_RESOURCE_DIR or
// SetResourceDir names another.
#pragma once

#include <cstdint>
#include <string>

namespace Gui {

// The resource folder, ending in "/".
std::string ResourceDir();
// Overrides the resource folder (empty returns to the default).
void SetResourceDir(const std::string& dir);
// The file of resource id of a kind ("bitmaps", "cursors", "sounds") with the extension (".png"),
// or empty when it does not exist.
std::string ResourceFile(const char* kind, uint32_t id, const char* ext);

} // namespace Gui
