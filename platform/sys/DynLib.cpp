// Run-time loading of shared libraries over the dynamic loader.
#include "platform/sys/DynLib.h"

#include <dlfcn.h>

namespace Sys {

namespace {

// The loader's text of the last failure of this thread, or fallback when it has none.
std::string LoaderError(const char* fallback)
{
    const char* e = dlerror();
    return e ? std::string(e) : std::string(fallback);
}

} // namespace

LibHandle OpenLibrary(const std::string& path, std::string& error)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        error = "\"" + path + "\" is not an absolute path; libraries are loaded only by absolute path";
        return nullptr;
    }
    LibHandle lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        error = LoaderError(("cannot load " + path).c_str());
    return lib;
}

void* FindSymbol(LibHandle lib, const char* name, std::string& error)
{
    if (!lib || !name) {
        error = "no library or no symbol name";
        return nullptr;
    }
    dlerror(); // a failure left from before must not be taken for this one's
    void* sym = dlsym(lib, name);
    if (!sym)
        error = LoaderError((std::string(name) + " resolves to null").c_str());
    return sym;
}

bool CloseLibrary(LibHandle lib, std::string& error)
{
    if (!lib)
        return true;
    if (dlclose(lib) == 0)
        return true;
    error = LoaderError("the loader refused to close the library");
    return false;
}

} // namespace Sys
