// Shared libraries loaded at run time: by absolute path only, their symbols found by name, and closed again.
#pragma once

#include <string>

namespace Sys {

// A loaded shared library; null stands for none.
using LibHandle = void*;

// Loads the shared library at path, resolving every symbol it needs now, so that a library missing a
// dependency fails here rather than at its first call; its own symbols stay out of the global scope.
// Only an absolute path is taken: a bare or relative name would go through the search path
// (LD_LIBRARY_PATH, the loader's cache, the working folder), where another file of that name could stand.
// Null when refused or failed, with error saying why.
LibHandle OpenLibrary(const std::string& path, std::string& error);

// The address of the named symbol of lib, or null with error saying why.
void* FindSymbol(LibHandle lib, const char* name, std::string& error);

// Gives lib back (a null lib is nothing to close). False with error when the loader refused.
bool CloseLibrary(LibHandle lib, std::string& error);

} // namespace Sys
