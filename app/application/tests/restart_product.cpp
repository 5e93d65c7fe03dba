// A small product on the application framework, run by the start-up tests: it holds a UDP port from
// its builder on, prints one line per run ("run <pid> <port> <bound> <arguments>"), and closes its
// frame once the loop runs. Its first run asks for a restart, and the second binds the port the first
// held. "/file PATH" names its settings file. With LUMARO_TEST_WAIT set it neither closes nor restarts: it stays up until it is told to close.
// With LUMARO_TEST_FLOCK_ERRNO set its file locks fail with that error.
#include "app/application/OruApp.h"

#include "core/base/Oru.h"
#include "platform/gui/App.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Exec.h"
#include "platform/sys/UdpSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

// A file system that locks no files, for the tests: with LUMARO_TEST_FLOCK_ERRNO set, every flock of the
// process fails with that error number, as every one does on such a file system. The program's libraries find
// this one before the C library's.
extern "C" int flock(int fd, int operation)
{
    static const char* const fails = std::getenv("LUMARO_TEST_FLOCK_ERRNO");
    if (fails) {
        errno = std::atoi(fails);
        return -1;
    }
    return int(syscall(SYS_flock, fd, operation));
}

namespace {

const char* const kPortVar = "LUMARO_TEST_PORT";

class CRestartProduct : public COruApp {
public:
    void BuildWorkspace(CWksp*) override
    {
        // A settings file named on the command line is the one it loads and saves, as the program's is.
        if (!Oru::userSet.empty())
            Oru::setFile = Oru::userSet;
        const char* held = std::getenv(kPortVar);
        const uint16_t want = held ? uint16_t(std::atoi(held)) : 0;
        m_bound = m_port.Open() && m_port.Bind(Sys::MakeIPv4(127, 0, 0, 1), want);
        uint32_t addr = 0;
        m_port.GetBoundAddress(addr, m_portNo);
    }

    void PostLoadSettings(CWksp&) override
    {
        std::string args;
        for (const std::string& a : Sys::SavedArgs())
            args += " " + a;
        std::printf("run %d %u %d%s\n", int(getpid()), unsigned(m_portNo), m_bound ? 1 : 0, args.c_str());
        std::fflush(stdout);
        if (std::getenv("LUMARO_TEST_WAIT"))
            return;
        const bool first = !std::getenv(kPortVar);
        if (first)
            setenv(kPortVar, std::to_string(m_portNo).c_str(), 1);
        Oru::oruRestart = first ? 1 : 0;
        Gui::PostToMain([] { Gui::PostClose(Gui::GetMainWnd()); });
    }

private:
    CUdpSocket m_port; // closed only by the exec of the restart
    uint16_t m_portNo = 0;
    bool m_bound = false;
};

CRestartProduct theApp;

} // namespace

int main(int argc, char** argv)
{
    return COruApp::Main(argc, argv);
}
