// The library's use of standard error: without a message hook only the calibration-file messages reach it.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumMessage.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroNetwork.h"

#include "platform/sys/Thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Standard error sent to a file for the life of the object; Take() gives what was written.
class StderrCapture {
public:
    // Redirects at descriptor level, so output is caught whether it goes through stdio or straight
    // to descriptor 2. The flush comes first so that text already buffered goes to the old target,
    // not into the capture.
    StderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(2);
        ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture() { Restore(); }
    // Standard error is put back before reading, since the file and the redirected descriptor
    // share one position: a write after the rewind would land on the captured text.
    std::string Take()
    {
        Restore();
        std::string out;
        std::rewind(m_file);
        char buf[512];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;)
            out.append(buf, n);
        return out;
    }

private:
    void Restore()
    {
        // Lets the destructor run after Take without harm: -1 means the saved descriptor has been
        // put back and closed.
        if (m_saved < 0)
            return;
        // Text still buffered must reach the file before the descriptor changes, or it would be
        // missing from the capture.
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

std::mutex g_mx;
std::vector<std::string> g_messages;
// The hook receives the text before the title, but entries are stored as "title: text". The lock
// allows messages to arrive from more than one thread.
void OnMessage(const char* text, const char* title)
{
    std::lock_guard<std::mutex> l(g_mx);
    g_messages.push_back(std::string(title) + ": " + text);
}

// Every message source the library has, once: platform notices, the library's own operator
// messages, a network start and stop, and a modifier calculation whose transmitter calibration
// file is missing.
void MakeEveryMessage()
{
    Sys::Notice("the system granted less receive buffer than asked for");
    LumMessage::Show("the gain settings could not be loaded into the head", "Lumaro");
    CLumaroNetwork& net = CLumaroNetwork::Instance();
    ASSERT_TRUE(net.Start());
    CLumSonar* s = net.FindOrCreateSonar(7);
    ASSERT_TRUE(s);
    {
        // The sizes are written under the modifiers' own lock, which the block releases before the
        // calibration calls below. The block size comes to 64 + 4096 = 4160.
        std::lock_guard<std::mutex> l(s->modifiers.lock);
        s->modifiers.channels = 16;
        s->modifiers.beams = 16;
        s->modifiers.zonesRequested = 4;
        s->modifiers.blockSize = 16 * 4 + 4 * 16 * 16 * 4;
        s->modifiers.speedCount = 1;
    }
    char dir[] = "/tmp/lumquietXXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string rx = std::string(dir) + "/rx.txt";
    // The temporary stream closes at the end of this statement, so the receiver file is complete
    // before it is named below. The transmitter file is never created, which makes the calculation
    // return 0.
    std::ofstream(rx) << "1,0\n";
    LUMX_InitCalibrationValues(7, 1, (std::string(dir) + "/missing-tx.txt").c_str(), rx.c_str());
    EXPECT_EQ(LUMX_CalculateModifiers(7), 0);
    LUMX_InitCalibrationValues(7, 0, "", "");
    // The file has to go first, as rmdir removes only an empty directory.
    std::remove(rx.c_str());
    ::rmdir(dir);
    LUM_StopLumaroNetwork();
}

} // namespace

TEST(LumQuiet, WithoutAHookOnlyTheCalibrationMessagesReachStandardError)
{
    LUM_SetMessageHook(nullptr);
    StderrCapture cap;
    LumTest::RunIsolated(MakeEveryMessage);
    EXPECT_EQ(cap.Take(), "Lumaro Production Tool: Error opening transmitter calibration file\n");
}

TEST(LumQuiet, WithAHookEveryMessageGoesToItAndNoneToStandardError)
{
    LUM_SetMessageHook(OnMessage);
    StderrCapture cap;
    LumTest::RunIsolated(MakeEveryMessage);
    EXPECT_EQ(cap.Take(), "");
    // The hook is global, so it is cleared here to keep later tests from reporting into this list.
    LUM_SetMessageHook(nullptr);
    std::lock_guard<std::mutex> l(g_mx);
    // Only the first two messages and the last are compared, which leaves room for others from the
    // network start and stop. The min keeps the copy inside a list shorter than two.
    const std::vector<std::string> first(g_messages.begin(),
                                         g_messages.begin() + std::min<size_t>(2, g_messages.size()));
    EXPECT_EQ(first, (std::vector<std::string>{"LumaroComms: the system granted less receive buffer than asked for",
                                               "Lumaro: the gain settings could not be loaded into the head"}));
    EXPECT_EQ(g_messages.back(), "Lumaro Production Tool: Error opening transmitter calibration file");
}
