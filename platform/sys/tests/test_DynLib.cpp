// Run-time loading: absolute paths only, symbols by name, the loader's reasons, and the program's library folder.
#include "platform/sys/DynLib.h"
#include "platform/sys/Paths.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kProbe = SYS_DYNPROBE_LIB;

TEST(DynLib, AbsolutePathLoadsFindsItsSymbolAndCloses)
{
    std::string error;
    Sys::LibHandle lib = Sys::OpenLibrary(kProbe, error);
    ASSERT_NE(lib, nullptr) << error;
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(Sys::FindSymbol(lib, "DynProbeAnswer", error));
    ASSERT_NE(answer, nullptr) << error;
    EXPECT_EQ(answer(), 42);

    error.clear();
    EXPECT_EQ(Sys::FindSymbol(lib, "NoSuchFunction", error), nullptr);
    EXPECT_NE(error.find("NoSuchFunction"), std::string::npos) << error;
    // A failed look-up leaves no stale reason behind for the next one.
    error.clear();
    EXPECT_NE(Sys::FindSymbol(lib, "DynProbeAnswer", error), nullptr);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(Sys::CloseLibrary(lib, error)) << error;
    EXPECT_TRUE(Sys::CloseLibrary(nullptr, error));
}

// A name the search path would find, a library already in the process among them, is still refused:
// only the file at an absolute path is ever loaded.
TEST(DynLib, BareAndRelativeNamesAreRefusedEvenWhenTheSearchPathWouldFindThem)
{
    const std::string relative = "../lib/" + Sys::FileName(kProbe);
    for (const std::string& name : {std::string("libc.so.6"), Sys::FileName(kProbe), relative,
                                    std::string("./") + Sys::FileName(kProbe), std::string()}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(Sys::OpenLibrary(name, error), nullptr);
        EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    }
}

TEST(DynLib, AMissingFileOrANonLibraryFailsWithTheLoadersReason)
{
    for (const std::string& path :
         {Sys::FolderOf(kProbe) + "libNoSuchLibrary.so", std::string(SYS_DYNLIB_TEST_SOURCE)}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_EQ(Sys::OpenLibrary(path, error), nullptr);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// The build puts its shared libraries where the rule finds them for the programs in its bin/, and the
// variable that moves the share folder leaves the library folder where it is.
TEST(DynLib, ProgramLibraryFolderIsTheLibBesideTheProgramsBinAndHoldsTheBuildsLibraries)
{
    EXPECT_EQ(Sys::ProgramLibDir(), Sys::FolderOf(kProbe));
    const ScopedEnv elsewhere("LUMARO_PROGRAM_DIR", "/tmp/elsewhere/");
    EXPECT_EQ(Sys::ProgramLibDir(), Sys::FolderOf(kProbe));
}

} // namespace
