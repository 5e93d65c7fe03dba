// The serial comms window offscreen: options, the "SComm" settings collection, sonar slots, the port rows and head-port rows, COM choices and the line settings dialog.
#include "comms/windows/CfgPrtDlg.h"
#include "comms/windows/SComm.h"

#include "comms/decoders/CommsBus.h"
#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/TargetDecoders.h"
#include "comms/decoders/TaskOutputs.h"
#include "comms/ports/tests/CommsTap.h"
#include "comms/ports/tests/LumPackets.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/report/Console.h"
#include "core/settings/ESet.h"
#include "core/tests/GuiFixture.h"
#include "core/time/TmSync.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/Sync.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "task/framework/Task.h"
#include "task/framework/TaskOutbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// The program names its sonar task so; the windows find it through their "Task" option.
constexpr const char* kSonarTaskName = "Lumaro";

// A sonar task with an outbox and nothing else of its own: linked, the window maps its slots and sends its
// output; named "Lumaro", it takes target data and stall pings.
class SonarTask : public CTask, public ITaskOutputs {
public:
    explicit SonarTask(const std::string& name = kSonarTaskName) { COruWnd::m_name = name; }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    CTaskOutbox& Outbox() override { return m_outbox; }
    CTaskOutbox m_outbox;
    void SetTidalFlow(CV3 flow, int) override { tidalFlow = flow; }
    void UpdateDataFromCOMString() override { ++comUpdates; }
    CV3 tidalFlow{0.0, 0.0, 0.0};
    int comUpdates = 0;
};

// A task that keeps no outbox.
class PlainTask : public CTask {
public:
    explicit PlainTask(const std::string& name) { COruWnd::m_name = name; }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// A page standing in for the sonar serial window, which shows the head-port rows.
class Page : public COruWnd {};

std::vector<CECtrl*> Ctrls(const COruWnd& w)
{
    return std::vector<CECtrl*>(w.ctrls.begin(), w.ctrls.end());
}

bool HasText(const COruWnd& w, const std::string& text)
{
    for (CECtrl* c : Ctrls(w))
        if (c->m_text == text)
            return true;
    return false;
}

template <class T> T* Bound(const COruWnd& w, const void* var, int type)
{
    for (CECtrl* c : Ctrls(w))
        if (c->m_pVal == var && c->m_ctlType == type)
            return static_cast<T*>(c);
    return nullptr;
}

std::vector<std::string> Entries(CECombo* c)
{
    std::vector<std::string> out;
    for (const CELEnt& e : c->m_list.m_ents)
        out.push_back(e.m_text);
    return out;
}

bool Lists(CECombo* c, const std::string& text)
{
    for (const CELEnt& e : c->m_list.m_ents)
        if (e.m_text == text)
            return true;
    return false;
}

// xmllint's answer without its line breaks: attribute lists run on one line, numbers stand alone.
std::string Trimmed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\n')
            out += c;
    return out;
}

// COM numbers the tests map to pseudo-terminals.
constexpr int kComA = 41;
constexpr int kComB = 42;
constexpr int kComC = 43;
constexpr int kComD = 44;

struct ComPty : SerialTest::Pty {
    explicit ComPty(int n) : com(n) { CSerial::SetPortPath(n, path); }
    ~ComPty() { CSerial::SetPortPath(com, ""); }
    int com;
};

// The first two PC ports decoding GGA on their lines, with no data-age line in what the tests count.
void StartDecoding(CSComm& comm, const int (&coms)[2])
{
    comm.SetOption("nPorts", "8");
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    for (int i = 0; i < 2; ++i) {
        CSPort& pc = *comm.PcPort(i);
        pc.m_port.m_alarmAge = 1e300;
        pc.m_port.m_decode = CommsTest::DecoderIndex("GPGGA");
        pc.SetDecode();
        pc.SetComm(coms[i]);
        ASSERT_TRUE(pc.ReaderRunning()) << i;
    }
}

// As the operator does on the console: under its lock, while the ports' threads may raise lines.
void Acknowledge(uint32_t code)
{
    CMutexLock hold(Oru::alarm->m_lock);
    CECEntry* line = Oru::alarm->FindEntry(code);
    ASSERT_NE(line, nullptr) << code;
    line->m_ack = 1;
}

} // namespace

TEST(SCommWindow, PortCountOptionTakesOnlyAWholeNumber)
{
    CSComm comm;
    EXPECT_EQ(comm.m_name, "Serial");
    ASSERT_EQ(comm.PcPortCount(), 1);
    // Before the count is given the head ports belong to nobody, so what they would send goes nowhere.
    EXPECT_EQ(comm.m_ports[0].m_host, nullptr);
    EXPECT_EQ(comm.m_ports[0].m_owner, nullptr);

    const struct {
        const char* value;
        int ports;
    } cases[] = {{"8", 8}, {"8x", 8}, {"", 8}, {"-1", 8}, {"3", 3}, {" 5", 5}, {"0", 0}, {"2.5", 0}};
    for (const auto& c : cases) {
        comm.SetOption("nPorts", c.value);
        EXPECT_EQ(comm.PcPortCount(), c.ports) << '"' << c.value << '"';
    }
    comm.SetOption("nPorts", "4");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(comm.PcPort(i)->m_port.m_portNum, i);
        EXPECT_EQ(comm.PcPort(i)->m_port.m_owner, static_cast<CPortOwner*>(&comm));
    }
    for (int h = 0; h < CLumHeadPorts::kPorts; ++h) {
        EXPECT_EQ(comm.m_ports[h].m_portNum, h / 2);
        EXPECT_EQ(comm.m_ports[h].m_host, static_cast<CLumPortHost*>(&comm));
    }
    EXPECT_EQ(CSComm::GetMaxNumberOfSonars(), 4);
    for (int slot : {-1, 4, 7})
        EXPECT_EQ(comm.GetNumberSerialPorts(slot), 1u) << slot;
}

TEST(SCommWindow, SavedCollectionIsWellFormedInOrderAndLoadsBack)
{
    const std::string path = ::testing::TempDir() + "scomm_settings.xml";
    {
        CSComm comm;
        comm.SetOption("nPorts", "8");
        comm.m_commsEnabled = 1;
        comm.m_routingSetting = 3;
        comm.PcPort(2)->m_baudRate = 38400;
        comm.PcPort(2)->m_port.m_alarmAge = 7.5;
        comm.m_ports[5].m_format = 1;
        comm.m_ports[5].m_baud = 6;
        CESet set(1);
        CESetObj* obj = set.AddCol("Windows")->AddObj("Serial Setup", CSComm::kSetObjType);
        comm.Settings(*obj);
        ASSERT_EQ(set.Save(path), 1);
    }

    auto [lint, lintRc] = RunCommand("xmllint --noout '" + path + "' 2>&1");
    EXPECT_EQ(lintRc, 0) << lint;
    auto [names, namesRc] =
        RunCommand("xmllint --xpath '//Collection[@name=\"SComm\"]/Object/@name' '" + path + "' 2>&1");
    ASSERT_EQ(namesRc, 0) << names;
    std::string expected;
    for (int i = 1; i <= 8; ++i)
        expected += Oru::Format(" name=\"Port%02d\"", i);
    expected += " name=\"LumaroPorts\"";
    for (int s = 1; s <= 4; ++s)
        for (int p = 0; p < 2; ++p)
            expected += Oru::Format(" name=\"LumPort%02d:Serial%02d\"", s, p);
    EXPECT_EQ(Trimmed(names), expected);
    auto [types, typesRc] = RunCommand(
        "xmllint --xpath 'count(//Collection[@name=\"SComm\"]/Object[@type=\"No Data\"])' '" + path + "' 2>&1");
    EXPECT_EQ(Trimmed(types), "17");
    auto [key, keyRc] =
        RunCommand("xmllint --xpath 'string(//Collection[@name=\"SComm\"]/Object[@name=\"Port03\"]/DCB_Baud/@val)' '" +
                   path + "' 2>&1");
    EXPECT_EQ(Trimmed(key), "38400");

    CESet in(0);
    ASSERT_EQ(in.Load(path), 1);
    CSComm back;
    back.SetOption("nPorts", "8");
    CESetObj* obj = in.GetCol("Windows")->GetObj("Serial Setup");
    ASSERT_NE(obj, nullptr);
    back.Settings(*obj);
    EXPECT_EQ(back.m_commsEnabled, 1);
    // The loaded state becomes the applied one; no port was switched for it.
    EXPECT_EQ(back.m_enabled.load(), 1);
    EXPECT_EQ(back.m_routingSetting, 3);
    EXPECT_EQ(back.PcPort(2)->m_baudRate, 38400u);
    EXPECT_DOUBLE_EQ(back.PcPort(2)->m_port.m_alarmAge, 7.5);
    EXPECT_EQ(back.m_ports[5].m_format, 1);
    EXPECT_EQ(back.m_ports[5].m_baud, 6);

    // A file without the collection leaves every port as it was.
    CESet empty(0);
    ASSERT_TRUE(
        empty
            .LoadText("<?xml version=\"1.0\" ?>\n<Marlith>\n\t<Collection name=\"Windows\">\n\t\t<Object "
                      "name=\"Serial Setup\" type=\"No Data\">\n\t\t\t<CommsEnabled val=\"0\"/>\n\t\t</Object>\n\t"
                      "</Collection>\n</Marlith>\n")
            .empty());
    back.Settings(*empty.GetCol("Windows")->GetObj("Serial Setup"));
    EXPECT_EQ(back.m_commsEnabled, 0);
    EXPECT_EQ(back.PcPort(2)->m_baudRate, 38400u);
    EXPECT_EQ(back.m_ports[5].m_baud, 6);
    std::remove(path.c_str());
}

TEST(SCommWindow, SonarSlotsFollowTheFirstSonarTask)
{
    SonarTask other("Viewer");
    other.NPings = 4;
    other.m_pings[0].sonarId[CTskPing::RX1] = 99;
    SonarTask task;
    task.NPings = 2;
    task.m_pings[0].sonarId[CTskPing::RX1] = 5;
    task.m_pings[1].sonarId[CTskPing::RX1] = 7;
    task.m_pings[2].sonarId[CTskPing::RX1] = 9;
    SonarTask second;
    second.NPings = 1;
    second.m_pings[0].sonarId[CTskPing::RX1] = 11;

    CSComm comm;
    comm.SetOption("nPorts", "8");
    comm.SetOption("Task", kSonarTaskName);
    EXPECT_EQ(comm.LinkedTask(), &task);
    Page page;
    comm.AddLumaroHeaderCtrls(page);
    for (unsigned s = 0; s < 4; ++s)
        for (unsigned p = 0; p < 2; ++p)
            comm.AddLumaroCtrls(page, s, p);
    comm.m_serialPortCount[1].store(2);

    comm.UpdateLumaroIDs(true);
    const uint32_t ids[] = {5, 5, 7, 7};
    for (int h = 0; h < 4; ++h) {
        EXPECT_EQ(uint32_t(comm.m_ports[h].m_portNum), ids[h]) << h;
        EXPECT_EQ(comm.m_ports[h].m_label, Oru::Format(" %u", ids[h]));
        EXPECT_EQ(comm.m_ports[h].m_comPort, std::to_string(h % 2));
        EXPECT_FALSE(comm.m_ports[h].m_idLabel->m_flags & ECF_COLLAPSED) << h;
    }
    // Slots beyond the task's ping count leave the layout; the second sonar task maps nothing.
    for (int h = 4; h < 8; ++h) {
        EXPECT_TRUE(comm.m_ports[h].m_idLabel->m_flags & ECF_COLLAPSED) << h;
        EXPECT_EQ(comm.m_ports[h].m_portNum, h / 2);
    }
    EXPECT_EQ(comm.SlotOf(7), 1);
    EXPECT_EQ(comm.SlotOf(11), -1);
    // The slot source reads the linked task's slots, whatever its ping count.
    uint32_t id = 0;
    ASSERT_TRUE(comm.SlotSonarId(2, id));
    EXPECT_EQ(id, 9u);
    EXPECT_FALSE(comm.SlotSonarId(4, id));
    // Slot 0 has one serial port: its second row is not usable; slot 1 has two.
    EXPECT_TRUE(comm.m_ports[0].m_baudCombo->m_flags & ECF_ENABLED);
    EXPECT_FALSE(comm.m_ports[1].m_baudCombo->m_flags & ECF_ENABLED);
    EXPECT_TRUE(comm.m_ports[3].m_baudCombo->m_flags & ECF_ENABLED);

    // Online the rows are locked.
    comm.UpdateLumaroIDs(false);
    for (int h = 0; h < 4; ++h) {
        EXPECT_FALSE(comm.m_ports[h].m_functionCombo->m_flags & ECF_ENABLED) << h;
        EXPECT_FALSE(comm.m_ports[h].m_baudCombo->m_flags & ECF_ENABLED) << h;
    }
}

// The slots are those of the task the window is linked to, whatever its name: a window linked to none maps
// nothing, a task named "Lumaro" about or not. A linked task that keeps no outbox still gives its slots, and
// the trigger finds nothing of it to send.
TEST(SCommWindow, SonarSlotsAreThoseOfTheLinkedTask)
{
    SonarTask named;
    named.NPings = 1;
    named.m_pings[0].sonarId[CTskPing::RX1] = 5;
    PlainTask linked("Sonar");
    linked.NPings = 1;
    linked.m_pings[0].sonarId[CTskPing::RX1] = 8;
    for (const char* link : {"Sonar", ""}) {
        SCOPED_TRACE(link);
        CSComm comm;
        comm.SetOption("nPorts", "8");
        if (*link)
            comm.SetOption("Task", link);
        comm.UpdateLumaroIDs(true);
        EXPECT_EQ(comm.SlotOf(8), *link ? 0 : -1);
        EXPECT_EQ(comm.m_ports[0].m_label, *link ? " 8" : " ID");
        EXPECT_EQ(comm.SlotOf(5), -1);
        EXPECT_EQ(comm.SendPortsData(), 0);
    }
}

TEST(SCommWindow, HeadRowOfAOnePortSonarIsMarkedAndLocked)
{
    CSComm comm;
    comm.SetOption("nPorts", "8");
    Page page;
    for (unsigned p = 0; p < 2; ++p) {
        comm.AddLumaroCtrls(page, 0, p);
        comm.AddDecodingOptions(page, 0, comm.m_ports[p].m_ctrls[0], comm.m_ports[p], "Lumaro");
    }
    auto enabled = [](CECtrl* c) { return (c->m_flags & ECF_ENABLED) != 0; };
    auto allEnabled = [&](CLumPort& port, bool want) {
        for (COruPtr* pos = port.m_ctrls[0].GetHeadPos(); pos;)
            if (enabled(port.m_ctrls[0].GetNext(pos)) != want)
                return false;
        return true;
    };
    ASSERT_GT(comm.m_ports[1].m_ctrls[0].GetCount(), 5);

    comm.m_serialPortCount[0].store(1);
    comm.UpdateAllControl(0, 1, true);
    EXPECT_EQ(comm.m_ports[1].m_lastMsg, "Not available for this product");
    EXPECT_FALSE(enabled(comm.m_ports[1].m_protocolCombo));
    EXPECT_TRUE(allEnabled(comm.m_ports[1], false));
    comm.UpdateAllControl(0, 0, true);
    EXPECT_FALSE(enabled(comm.m_ports[0].m_protocolCombo));
    EXPECT_TRUE(allEnabled(comm.m_ports[0], true));

    // A second port appears: the row comes back, and its decoding stays usable even while locked.
    comm.m_serialPortCount[0].store(2);
    comm.UpdateAllControl(0, 1, false);
    EXPECT_EQ(comm.m_ports[1].m_lastMsg, "");
    EXPECT_FALSE(enabled(comm.m_ports[1].m_protocolCombo));
    EXPECT_TRUE(allEnabled(comm.m_ports[1], true));
    comm.UpdateAllControl(0, 1, true);
    EXPECT_TRUE(enabled(comm.m_ports[1].m_protocolCombo));
    comm.UpdateDecodingControls(0, 1, false);
    EXPECT_TRUE(allEnabled(comm.m_ports[1], false));

    // Only a head's first port has RS485.
    EXPECT_EQ(Entries(comm.m_ports[0].m_protocolCombo), (std::vector<std::string>{"RS232", "RS485"}));
    EXPECT_EQ(Entries(comm.m_ports[1].m_protocolCombo), (std::vector<std::string>{"RS232"}));
    EXPECT_EQ(comm.m_ports[1].m_baudCombo->m_text, "Lumaro 1 Baud");
    comm.m_ports[1].m_baudCombo->Choose(6);
    EXPECT_EQ(comm.m_ports[1].m_baud, 6);
    EXPECT_EQ(comm.m_ports[1].GetBaud(), 115200u);
}

TEST(SCommWindow, LoopbackIsOfferedFromEngineeringLevel)
{
    ComPty pty(kComA);
    const int level = Oru::oruLevel;
    for (int lvl : {3, 4}) {
        Oru::oruLevel = lvl;
        CSComm comm;
        comm.SetOption("nPorts", "8");
        Page page;
        comm.AddLumaroCtrls(page, 2, 0);
        const std::vector<std::string> entries = Entries(comm.m_ports[4].m_functionCombo);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front(), "Decode");
        EXPECT_EQ(Lists(comm.m_ports[4].m_functionCombo, "Loopback"), lvl >= 4) << lvl;
        EXPECT_TRUE(Lists(comm.m_ports[4].m_functionCombo, "Route to COM" + std::to_string(kComA))) << lvl;
    }
    Oru::oruLevel = level;
}

TEST(SCommWindow, RoutingShowsDecodingControlsOnlyForTheNetwork)
{
    CSComm comm;
    comm.SetOption("nPorts", "8");
    Page page;
    comm.AddLumaroCtrls(page, 0, 0);
    comm.AddDecodingOptions(page, 0, comm.m_ports[0].m_ctrls[0], comm.m_ports[0], "Lumaro");
    CECtrl* first = comm.m_ports[0].m_ctrls[0].GetHead();
    const struct {
        int routing;
        bool shown;
    } cases[] = {{0, true}, {5, false}, {256, true}, {257, false}};
    for (const auto& c : cases) {
        comm.m_ports[0].m_functionCombo->SetVal(c.routing);
        comm.m_ports[0].m_functionCombo->Execute();
        EXPECT_EQ((first->m_flags & ECF_SHOWN) != 0, c.shown) << c.routing;
    }
}

TEST(SCommWindow, SingleFormAndRowsForEveryPortCount)
{
    {
        CSComm comm;
        comm.SetOption("nBanks", "1");
        comm.SetupCtrls();
        for (const char* label : {"Comm Port", "Decode", "Sync", "Status", "Rate (Hz)", "Output"})
            EXPECT_TRUE(HasText(comm, label)) << label;
        EXPECT_FALSE(HasText(comm, "Enable Comms"));
        EXPECT_FALSE(HasText(comm, "Bank"));
        EXPECT_NE(Bound<CECtrl>(comm, &comm.PcPort(0)->m_port.m_echo, ECT_CHECK), nullptr);
    }
    // Every port but the last two decodes, the last two encode (when the task sends targets).
    const struct {
        int ports;
        int inputs;
        bool output;
    } cases[] = {{8, 6, true}, {8, 6, false}, {4, 2, true}, {2, 0, true}, {10, 8, true}, {0, 0, true}};
    for (const auto& c : cases) {
        CSComm comm;
        comm.SetOption("nPorts", std::to_string(c.ports));
        comm.m_outputCtrls = c.output ? 1 : 0;
        comm.SetupCtrls();
        const std::string what = std::to_string(c.ports) + (c.output ? " with output" : " without");
        EXPECT_TRUE(HasText(comm, "Enable Comms")) << what;
        EXPECT_EQ(HasText(comm, "Output COM Port"), c.output) << what;
        for (int i = 0; i < c.ports; ++i) {
            const bool input = i < c.inputs;
            const bool row = input || c.output;
            const std::string num = std::to_string(i + 1);
            EXPECT_EQ(HasText(comm, "Port " + num + " COM Port"), row) << what << " port " << num;
            EXPECT_EQ(HasText(comm, "Port " + num + " Decode"), input) << what << " port " << num;
            EXPECT_EQ(HasText(comm, "Port " + num + " Encode"), row && !input) << what << " port " << num;
        }
        EXPECT_FALSE(HasText(comm, "Port " + std::to_string(c.ports + 1) + " COM Port")) << what;
    }
    // More than one bank adds the bank columns.
    CSComm banks;
    banks.SetOption("nPorts", "8");
    banks.SetOption("nBanks", "3");
    banks.m_outputCtrls = 1;
    banks.SetupCtrls();
    EXPECT_TRUE(HasText(banks, "Port 1 Bank"));
    EXPECT_TRUE(HasText(banks, "Port 8 Bank"));
    auto* bank = Bound<CECombo>(banks, &banks.PcPort(0)->m_port.m_bank, ECT_COMBO);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Entries(bank), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(SCommWindow, RowControlsShowOnlyWithAComPortChosen)
{
    ComPty pty(kComA);
    CSComm comm;
    comm.SetOption("nPorts", "8");
    comm.m_outputCtrls = 1;
    comm.SetupCtrls();
    CSPort& in = *comm.PcPort(0);
    CSPort& out = *comm.PcPort(7);
    auto shown = [](CList_Ptr<CECtrl>& list) {
        int n = 0;
        for (COruPtr* pos = list.GetHeadPos(); pos;)
            n += (list.GetNext(pos)->m_flags & ECF_SHOWN) ? 1 : 0;
        return n;
    };
    ASSERT_GT(in.m_ctrls[0].GetCount(), 5);
    ASSERT_GT(out.m_ctrls[1].GetCount(), 5);
    EXPECT_EQ(shown(in.m_ctrls[0]), 0);
    EXPECT_EQ(shown(out.m_ctrls[0]) + shown(out.m_ctrls[1]), 0);
    // Picking the port in its combo opens it and shows the row.
    auto* combo = Bound<CECombo>(comm, &in.m_commPort, ECT_COMBO);
    ASSERT_NE(combo, nullptr);
    combo->SetVal(kComA);
    combo->Execute();
    EXPECT_TRUE(in.IsOpen());
    EXPECT_EQ(shown(in.m_ctrls[0]), in.m_ctrls[0].GetCount());
    in.SetComm(0);
    EXPECT_EQ(shown(in.m_ctrls[0]), 0);
}

TEST(SCommWindow, HeldComPortStaysInItsOwnComboOnly)
{
    ComPty a(kComA), b(kComB);
    CSComm comm;
    comm.SetOption("nPorts", "4");
    comm.SetupCtrls();
    CSPort& first = *comm.PcPort(0);
    CSPort& second = *comm.PcPort(1);
    auto* firstCombo = Bound<CECombo>(comm, &first.m_commPort, ECT_COMBO);
    auto* secondCombo = Bound<CECombo>(comm, &second.m_commPort, ECT_COMBO);
    ASSERT_NE(firstCombo, nullptr);
    ASSERT_NE(secondCombo, nullptr);
    const std::string comA = "COM" + std::to_string(kComA), comB = "COM" + std::to_string(kComB);

    first.SetComm(kComA);
    ASSERT_TRUE(first.IsOpen());
    first.PopulateCOMPortList(firstCombo->m_list, nullptr);
    CELEnt* current = second.PopulateCOMPortList(secondCombo->m_list, nullptr);
    EXPECT_EQ(Entries(firstCombo).front(), "Off");
    EXPECT_TRUE(Lists(firstCombo, comA));
    EXPECT_TRUE(Lists(firstCombo, comB));
    EXPECT_FALSE(Lists(secondCombo, comA));
    EXPECT_TRUE(Lists(secondCombo, comB));
    EXPECT_EQ(current->m_text, "Off");
    // Nor can a head bridge to it.
    comm.OpenCommPorts();
    const std::vector<int>& coms = comm.ComPortList();
    EXPECT_EQ(std::count(coms.begin(), coms.end(), kComA), 0);
    EXPECT_EQ(std::count(coms.begin(), coms.end(), kComB), 1);

    // Let go, it is everyone's again; a port that failed to open holds nothing.
    first.SetComm(0);
    second.PopulateCOMPortList(secondCombo->m_list, nullptr);
    EXPECT_TRUE(Lists(secondCombo, comA));
    CSerial::SetPortPath(kComA, "/nonexistent/tty");
    first.SetComm(kComA);
    EXPECT_FALSE(first.IsOpen());
    CSerial::SetPortPath(kComA, a.path);
    second.PopulateCOMPortList(secondCombo->m_list, nullptr);
    EXPECT_TRUE(Lists(secondCombo, comA));
    first.SetComm(0);
}

TEST(SCommWindow, DecoderChangeSetsThePpsMonitorAndTheClockModel)
{
    CSComm comm;
    comm.SetOption("nPorts", "2");
    const int pps = CCommsRegistry::DecodeIndexOf("PPS");
    const int gga = CCommsRegistry::DecodeIndexOf("GPGGA");
    ASSERT_GT(pps, 0);
    ASSERT_GT(gga, 0);
    comm.m_pps.m_gps = 0;
    comm.m_pps.m_sync = CPulsePerSecond::kEdgeNone;
    CPort& port = comm.PcPort(1)->m_port;
    port.m_decode = pps;
    port.SetDecode();
    EXPECT_EQ(port.m_syncChar, 0);
    EXPECT_EQ(comm.m_pps.m_gps, 1);
    EXPECT_EQ(comm.m_pps.m_sync, int(CPulsePerSecond::kEdgePositive));
    EXPECT_EQ(comm.m_clock.GetUseGps(), 1);
    port.m_decode = gga;
    port.SetDecode();
    EXPECT_EQ(comm.m_pps.m_gps, 0);
    EXPECT_EQ(comm.m_clock.GetUseGps(), 0);
}

namespace {

// Answers the next line settings dialog from inside its loop.
template <class Fn> void AnswerDialog(Fn fn)
{
    Gui::PostToMain([fn] {
        CCfgPrtDlg* dlg = CCfgPrtDlg::s_current;
        ASSERT_NE(dlg, nullptr);
        fn(*dlg);
    });
}

CECombo* DialogCombo(CCfgPrtDlg& dlg, int index)
{
    int seen = 0;
    for (CECtrl* c : Ctrls(dlg))
        if (c->m_ctlType == ECT_COMBO && seen++ == index)
            return static_cast<CECombo*>(c);
    return nullptr;
}

void Pick(CECombo* combo, const std::string& text)
{
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < combo->GetCount(); ++i)
        if (combo->m_list.m_ents[size_t(i)].m_text == text)
            return combo->Choose(i);
    ADD_FAILURE() << "no entry " << text;
}

struct ConfigHome {
    ConfigHome()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved = old ? old : "";
        had = old != nullptr;
        const std::string dir = ::testing::TempDir() + "scomm_config";
        ::mkdir(dir.c_str(), 0700);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome()
    {
        if (had)
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string saved;
    bool had;
};

} // namespace

TEST(SCommWindow, LineSettingsDialogReachesTheLineAndTheComTable)
{
    ConfigHome home;
    ComPty a(kComA);
    SerialTest::Pty moved;
    CommsTest::ReportTap tap;
    CSComm comm;
    comm.SetOption("nPorts", "1");
    CSPort& port = *comm.PcPort(0);
    port.SetComm(kComA);
    ASSERT_TRUE(port.IsOpen());

    // Cancel: nothing changes, and the line is open again. While the box is up the line is let go, but the
    // row still stands for its port: its COM combo reads the number, not "Off".
    AnswerDialog([&port](CCfgPrtDlg& dlg) {
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.m_commPort, kComA);
        Pick(DialogCombo(dlg, 0), "19200");
        dlg.OnCancel();
    });
    port.CfgPrt();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.m_baudRate, 9600u);

    // OK: the line takes the new settings, and the number its new device.
    std::string shownPath;
    AnswerDialog([&](CCfgPrtDlg& dlg) {
        shownPath = dlg.m_set.path;
        EXPECT_EQ(dlg.m_comPort, kComA);
        Pick(DialogCombo(dlg, 0), "19200");
        Pick(DialogCombo(dlg, 1), "7");
        Pick(DialogCombo(dlg, 2), "Even");
        Pick(DialogCombo(dlg, 3), "2");
        dlg.m_pathEdit->SetWindowText(moved.path);
        dlg.OnOk();
    });
    port.CfgPrt();
    EXPECT_EQ(shownPath, a.path);
    EXPECT_EQ(port.m_baudRate, 19200u);
    EXPECT_EQ(port.m_byteSize, 7);
    EXPECT_EQ(port.m_parity, CSerial::kEvenParity);
    EXPECT_EQ(port.m_stopBits, CSerial::kTwoStopBits);
    EXPECT_EQ(CSerial::PortPath(kComA), moved.path);
    EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::Machine).GetString("COM Ports", "COM" + std::to_string(kComA)),
              moved.path);
    ASSERT_TRUE(port.IsOpen());
    // The line as the device now has it, read back from the open descriptor on the new path (a
    // pseudo-terminal keeps 8 data bits without parity whatever it is asked, so those two are not read back).
    EXPECT_EQ(port.Serial().GetBaudRate(), 19200);
    EXPECT_EQ(port.Serial().GetStopBits(), CSerial::kTwoStopBits);
    EXPECT_EQ(port.Serial().WriteText("x"), CSerial::kSuccess);
    EXPECT_EQ(moved.Read(1), "x");
    EXPECT_DOUBLE_EQ(port.m_port.m_charTime, 11.0 / 19200.0);

    // A relative path is refused with an alarm; the number keeps its device.
    AnswerDialog([](CCfgPrtDlg& dlg) {
        dlg.m_pathEdit->SetWindowText("ttyUSB0");
        dlg.OnOk();
    });
    port.CfgPrt();
    EXPECT_EQ(CSerial::PortPath(kComA), moved.path);
    EXPECT_EQ(tap.Alarms(CommsAlarm::ComOpen(0)).size(), 1u);
    EXPECT_TRUE(port.IsOpen());
    port.SetComm(0);
    CSettingsStore store(CSettingsStore::Scope::Machine);
    CSerial::StorePortPath(store, kComA, "");

    // No port chosen: no dialog.
    port.CfgPrt();
    EXPECT_EQ(CCfgPrtDlg::s_current, nullptr);
}

namespace {

std::string Joined(const std::list<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += t;
    return out;
}

// The window's eight ports on the sonar task, its output rows shown, switched on as an operator does.
void SwitchOnWithOutputs(CSComm& comm)
{
    comm.SetOption("nPorts", "8");
    comm.SetOption("Task", kSonarTaskName);
    comm.m_outputCtrls = 1;
    comm.SetupCtrls();
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
}

} // namespace

TEST(SCommTrigger, TargetSentencesLeaveThroughEveryTargetPortOnlyWhileEnabled)
{
    ComPty a(kComA), b(kComB), c(kComC), d(kComD);
    SonarTask task;
    CSComm comm;
    comm.SetOption("nPorts", "4");
    comm.SetOption("Task", kSonarTaskName);
    const std::list<std::string> targets = {"$PQVXTAR,1,2,3*00\r\n", "$PQVXTAR,4,5,6*00\r\n"};
    // A record longer than the longest the engine writes, its screenshot line, a heartbeat.
    const std::list<std::string> payloads = {
        "{\"targetID\": 2147490001, \"pad\": \"" + std::string(960, 'x') + "\"}\r\n",
        "C://LumaroData//PelagrixLog//Screenshots//20240101//20240101_2147490001_1.jpg\r\n", "{\"heartbeat\": 1}\r\n"};
    const std::string status = "$PQVXSTA,1*00\r\n";
    const std::string sentences = Joined(targets), json = Joined(payloads);
    // Each output port gets its own list of the task, whole and in order, and nothing of the other.
    const struct {
        int port;
        const char* encoder;
        const ComPty& line;
        const std::string& gets;
    } outputs[] = {{0, "PQVXTAR", a, sentences},
                   {2, "PQVXTR1", b, sentences},
                   {1, "Tgt/HB JSON Payloads", c, json},
                   {3, "PQVXSTA", d, status}};
    for (const auto& o : outputs) {
        CSPort& pc = *comm.PcPort(o.port);
        pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf(o.encoder);
        ASSERT_GT(pc.m_port.m_encode, 0) << o.encoder;
        pc.m_port.SetEncode();
        pc.SetComm(o.line.com);
        ASSERT_TRUE(pc.IsOpen()) << o.encoder;
    }
    auto produce = [&] {
        for (const std::string& t : targets)
            task.m_outbox.PostTargetSentence(t);
        task.m_outbox.PostStatusSentence(status);
        std::list<std::string> records = payloads, shots;
        ASSERT_TRUE(task.m_outbox.PostJSON(true, records, shots));
    };
    auto held = [&](ETaskOutput kind) { return task.m_outbox.Texts(kind); };

    // Disabled: the sentences are dropped every trigger; what the task keeps for others stays.
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(0));
    produce();
    comm.OnTrigger(1.0, 0.05);
    EXPECT_TRUE(held(ETaskOutput::kTargetSentences).empty());
    EXPECT_FALSE(held(ETaskOutput::kStatusSentence).empty());
    EXPECT_EQ(held(ETaskOutput::kJSONPayloads), payloads);
    EXPECT_EQ(a.Read(1, 300), "");
    for (const auto& o : outputs)
        EXPECT_EQ(o.line.Read(1, 50), "") << o.encoder;

    // Enabled: every output port gets its list in the same trigger, and every list is emptied. Bytes of
    // the wrong list would stand among the right ones, or ahead of the second round's.
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    ASSERT_EQ(comm.m_enabled.load(), 1);
    produce();
    comm.OnTrigger(1.05, 0.05);
    EXPECT_TRUE(held(ETaskOutput::kTargetSentences).empty());
    EXPECT_TRUE(held(ETaskOutput::kStatusSentence).empty());
    EXPECT_TRUE(held(ETaskOutput::kJSONPayloads).empty());
    for (const auto& o : outputs)
        EXPECT_EQ(o.line.Read(o.gets.size()), o.gets) << o.encoder;
    produce();
    EXPECT_EQ(comm.SendPortsData(), 4);
    for (const auto& o : outputs)
        EXPECT_EQ(o.line.Read(o.gets.size()), o.gets) << o.encoder;
    // Nothing to send: no port counts.
    EXPECT_EQ(comm.SendPortsData(), 0);

    // Text handed to a PC port by number goes out while enabled, and a number beyond the ports is dropped.
    char text[] = "$PTEXT\r\n";
    comm.SendData(0u, text);
    EXPECT_EQ(a.Read(8), "$PTEXT\r\n");
    comm.SendData(7u, text);
    // Closing lets the lines go but keeps each port's choice for the settings saved after.
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    for (const auto& o : outputs) {
        EXPECT_FALSE(comm.PcPort(o.port)->IsOpen()) << o.encoder;
        EXPECT_EQ(comm.PcPort(o.port)->m_commPort, o.line.com) << o.encoder;
    }
}

// Serial Setup as an operator fills it: the output port's COM number first, which opens the line and
// only then shows the encoder, then the encoder. Target sentences reach the line; while the port is Off
// none wait for it, so picking it again sends only what the engine reports from then on.
TEST(SCommTrigger, EncoderPickedAfterThePortSendsAndARepickSendsNothingOld)
{
    ComPty line(kComA);
    SonarTask task;
    CSComm comm;
    SwitchOnWithOutputs(comm);
    ASSERT_EQ(comm.m_enabled.load(), 1);
    CSPort& out = *comm.PcPort(7);
    auto* com = Bound<CECombo>(comm, &out.m_commPort, ECT_COMBO);
    auto* encode = Bound<CECombo>(comm, &out.m_port.m_encode, ECT_COMBO);
    ASSERT_NE(com, nullptr);
    ASSERT_NE(encode, nullptr);
    auto choose = [](CECombo* combo, int value) {
        combo->SetVal(value);
        combo->Execute();
    };
    int trigger = 0;
    auto report = [&](const std::string& sentence) {
        task.m_outbox.PostTargetSentence(sentence);
        comm.OnTrigger(1.0 + 0.05 * ++trigger, 0.05);
    };

    choose(com, kComA);
    ASSERT_TRUE(out.IsOpen());
    choose(encode, CCommsRegistry::EncodeIndexOf("PQVXTAR"));
    ASSERT_NE(out.m_port.GetEncoder(), nullptr);
    const std::string first = "$PQVXTAR,1,2,3*00\r\n";
    report(first);
    EXPECT_EQ(line.Read(first.size(), 5000), first);

    // Off for a while the engine keeps reporting; then the same port again.
    choose(com, 0);
    ASSERT_FALSE(out.IsOpen());
    for (int i = 0; i < 50; ++i)
        report("$PQVXTAR,OLD," + std::to_string(i) + "*00\r\n");
    choose(com, kComA);
    ASSERT_TRUE(out.IsOpen());
    const std::string fresh = "$PQVXTAR,NEW,1*00\r\n";
    report(fresh);
    std::string got = line.Read(fresh.size(), 5000);
    got += line.ReadAll(300);
    EXPECT_EQ(got, fresh);
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}

// The engine fills the JSON list under the outbox's lock; the window takes the list only once the lock is
// free, and leaves it free.
TEST(SCommTrigger, JsonPayloadsAreTakenOnlyUnderTheTaskLock)
{
    ComPty line(kComC);
    SonarTask task;
    CSComm comm;
    comm.SetOption("Task", kSonarTaskName);
    CSPort& pc = *comm.PcPort(0);
    pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf(CEncodeJSONPayloads::kName);
    pc.m_port.SetEncode();
    pc.SetComm(kComC);
    ASSERT_TRUE(pc.IsOpen());
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    ASSERT_EQ(comm.m_enabled.load(), 1);

    std::list<std::string> early = {"{\"early\": 1}\r\n"}, none;
    ASSERT_TRUE(task.m_outbox.PostJSON(true, early, none));
    const std::string late = "{\"late\": 1}\r\n";
    std::promise<void> held;
    std::thread engine([&] {
        // The outbox held across the hand-over, as a slow post would hold it.
        CTaskOutbox::CHold hold(task.m_outbox);
        held.set_value();
        // Time for the window to reach the lock: one that does not wait sends the early line.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::list<std::string> lines = {late}, shots;
        EXPECT_TRUE(task.m_outbox.PostJSON(true, lines, shots));
    });
    held.get_future().wait();
    EXPECT_EQ(comm.SendPortsData(), 1);
    engine.join();
    EXPECT_EQ(line.Read(late.size()), late);
    EXPECT_TRUE(task.m_outbox.Texts(ETaskOutput::kJSONPayloads).empty());
    // The engine's next post, which never waits, gets the outbox.
    std::thread([&] { EXPECT_TRUE(task.m_outbox.DiscardJSON()); }).join();
}

TEST(SCommTrigger, TargetDataAndStallPingsReachOnlyTheLinkedSonarTask)
{
    SonarTask task;
    SonarTask viewer("Viewer");
    CSComm comm;
    comm.SetOption("Task", kSonarTaskName);

    CSnsStreamSCADA target;
    target.a1 = 0.5;
    target.a2 = -1.25;
    target.a3 = 42.0;
    target.flag1 = 1;
    target.flag2 = 1;
    CSnsStreamStallPing stall;
    stall.stallOn = 1;
    stall.stall = 0;
    uint8_t flag = 1;
    const struct {
        int id;
        void* payload;
        uint8_t bytes[3];
    } cases[] = {
        {ORUMSG_TARGET_DATA, &target, {1, 0, 1}},
        // The stall flag first, as the sequencer writes it too: the flags differ, so the order shows.
        {ORUMSG_STALL_PING, &stall, {0, 0, 1}},
        {ORUMSG_STALL_PING_FLAG, &flag, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        for (SonarTask* t : {&task, &viewer})
            for (auto& byte : t->m_stallPing)
                byte.store(7);
        comm.OnInfoMsg(c.id, c.payload);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(task.m_stallPing[i].load(), c.bytes[i]) << c.id << " byte " << i;
            EXPECT_EQ(viewer.m_stallPing[i].load(), 7) << c.id << " byte " << i;
        }
    }
    // Target data also carries the flow and the detection value, and the task is told.
    EXPECT_DOUBLE_EQ(task.tidalFlow.x, 0.5);
    EXPECT_DOUBLE_EQ(task.tidalFlow.y, -1.25);
    EXPECT_DOUBLE_EQ(task.tidalFlow.z, 0.0);
    EXPECT_DOUBLE_EQ(task.m_comDetectValue, 42.0);
    EXPECT_EQ(task.comUpdates, 1);
    EXPECT_EQ(viewer.comUpdates, 0);
    EXPECT_DOUBLE_EQ(viewer.m_comDetectValue, 0.0);
    // Null payloads are no records.
    for (int id : {ORUMSG_TARGET_DATA, ORUMSG_STALL_PING, ORUMSG_STALL_PING_FLAG})
        comm.OnInfoMsg(id, nullptr);
    EXPECT_EQ(task.comUpdates, 1);
}

TEST(SCommTrigger, CommsEnableActsOnlyWhileShownAndSwitchesPortsOnlyOnAChange)
{
    CSComm comm;
    comm.SetOption("nPorts", "2");
    CPort& pc = comm.PcPort(1)->m_port;
    CLumPort& head = comm.m_ports[3];
    auto markLamps = [&] {
        pc.m_lamp = 2;
        head.m_lamp = 2;
    };

    comm.m_show = 0;
    markLamps();
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    EXPECT_EQ(comm.m_commsEnabled, 0);
    EXPECT_EQ(comm.m_enabled.load(), 0);
    EXPECT_EQ(pc.m_lamp, 2);

    comm.m_show = CSComm::kShown;
    // The state it already has: the setting follows, the ports are not touched.
    comm.m_commsEnabled = 1;
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(0));
    EXPECT_EQ(comm.m_commsEnabled, 0);
    EXPECT_EQ(pc.m_lamp, 2);
    EXPECT_EQ(head.m_lamp, 2);
    // A change switches every PC and head port (their lamps go idle).
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    EXPECT_EQ(comm.m_commsEnabled, 1);
    EXPECT_EQ(comm.m_enabled.load(), 1);
    EXPECT_EQ(pc.m_lamp, PORT_LAMP_IDLE);
    EXPECT_EQ(head.m_lamp, PORT_LAMP_IDLE);
}

TEST(SCommTrigger, SonarsChangedMapsAgainAndUnlocksEvenOnline)
{
    SonarTask task;
    task.NPings = 1;
    task.m_pings[0].sonarId[CTskPing::RX1] = 5;
    CSComm comm;
    comm.SetOption("nPorts", "8");
    comm.SetOption("Task", kSonarTaskName);
    Page page;
    comm.AddLumaroCtrls(page, 0, 0);
    comm.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    EXPECT_EQ(comm.m_online.load(), 1);
    EXPECT_FALSE(comm.m_ports[0].m_baudCombo->m_flags & ECF_ENABLED);

    task.m_pings[0].sonarId[CTskPing::RX1] = 6;
    comm.OnInfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
    EXPECT_EQ(comm.m_ports[0].m_portNum, 6);
    EXPECT_TRUE(comm.m_ports[0].m_baudCombo->m_flags & ECF_ENABLED);
    comm.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    EXPECT_TRUE(comm.m_ports[0].m_functionCombo->m_flags & ECF_ENABLED);
}

TEST(SCommTrigger, HeadGenerationsAreNotedOnceFromLiveStatusAndAnnouncedByTheTrigger)
{
    SonarTask task;
    task.NPings = 1;
    task.m_pings[0].sonarId[CTskPing::RX1] = 5;
    CSComm comm;
    comm.SetOption("nPorts", "8");
    CommsTest::Tap tap;
    constexpr uint8_t kFirstGen = 7, kQ46 = 33;
    auto status = [&](uint16_t id, uint8_t type) {
        const auto p = CommsTest::LumStatus(id, 1000000, true, 2, type);
        comm.LumRxStatus(p.data(), p.size());
    };
    auto announced = [&] { return std::count(tap.infos.begin(), tap.infos.end(), ORUMSG_SONAR_MODEL); };

    // No task linked yet: the packet is not looked at.
    status(5, kQ46);
    EXPECT_EQ(comm.GetNumberSerialPorts(0), 1u);
    comm.SetOption("Task", kSonarTaskName);

    status(5, kQ46);
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK2);
    EXPECT_EQ(comm.GetNumberSerialPorts(0), 2u);
    status(9, kQ46); // the same generation from a sonar without a slot: nothing new
    comm.OnTrigger(1.0, 0.05);
    EXPECT_EQ(announced(), 1);
    comm.OnTrigger(1.05, 0.05);
    EXPECT_EQ(announced(), 1);

    // A replayed file's heads are not noted.
    task.m_replay = 1;
    status(5, kFirstGen);
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK2);
    task.m_replay = 0;
    status(5, kFirstGen);
    EXPECT_EQ(task.LumModels, CTask::LUM_MODELS_MK1 | CTask::LUM_MODELS_MK2);
    comm.OnTrigger(1.1, 0.05);
    EXPECT_EQ(announced(), 2);
}

TEST(SCommTrigger, PulseRecordsOfAPcPortReachThePpsMonitor)
{
    CSComm comm;
    comm.m_pps.m_sync = CPulsePerSecond::kEdgePositive;
    CSnsrInf pulse;
    pulse.type = SNSR_PPS;
    pulse.time = 1234.5;
    comm.OnSnsrMsg(SNSR_PPS, &pulse);
    EXPECT_DOUBLE_EQ(comm.m_pps.m_lastTime, 1234.5);
    EXPECT_DOUBLE_EQ(comm.m_pps.m_lastHubTime, 1234.5e6);
    // Other records are not pulses.
    CSnsrInf raw;
    raw.time = 99.0;
    comm.OnSnsrMsg(SNSR_RAW, &raw);
    EXPECT_DOUBLE_EQ(comm.m_pps.m_lastTime, 1234.5);

    // A PC port's edge has no head time: the ZDA that follows trains no GPS fit.
    CTm80 zda;
    zda = 1234.0;
    CUtcTime utc;
    utc.year = 2026;
    utc.month = 12;
    utc.day = 13;
    utc.hour = 3;
    comm.ProcessZDA(zda, utc);
    EXPECT_EQ(comm.m_clock.GpsFit().Count(), 0u);
}

TEST(SCommWindow, IdentifiedSonarTakesStockOfTheComPortsFirst)
{
    CSComm comm;
    const std::vector<int>& coms = comm.ComPortList();
    ComPty pty(kComA); // plugged in after the window was made
    EXPECT_EQ(std::count(coms.begin(), coms.end(), kComA), 0);
    comm.InitLumRS232(5);
    EXPECT_EQ(std::count(coms.begin(), coms.end(), kComA), 1);
}

namespace {

std::string Sentence(const std::string& body)
{
    return body + Oru::Format("*%02X\r\n", unsigned(CommsText::NmeaXor(body)));
}

void Choose(CECombo* combo, int value)
{
    ASSERT_NE(combo, nullptr);
    combo->SetVal(value);
    combo->Execute();
}

} // namespace

// Serial Setup as an operator fills an input row: the COM port first, which opens the line and only then
// shows the decoder, then the decoder. Valid sentences arriving once a second on either of two lines are
// decoded into the records the vehicle takes, and each row turns green with its rate. Before, a reader
// started only when a decoder was chosen before the line opened: the rows stayed grey at 0.0 Hz and the
// data-age alarm blamed instruments that were sending.
TEST(SCommTrigger, InputRowSetUpPortFirstThenDecoderDecodesOnEveryLine)
{
    // The program's time base, which stamps what the lines read, as the program starts it.
    TmSync::Init();
    // The second line as a machine maps it: its device path in the machine settings' COM table, read
    // back as the program reads it at its start.
    SerialTest::Pty b;
    {
        CSettingsStore store(CSettingsStore::Scope::Machine);
        ASSERT_TRUE(CSerial::StorePortPath(store, kComB, b.path));
        CSerial::SetPortPath(kComB, "");
        ASSERT_GE(CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::Machine)), 1);
        ASSERT_EQ(CSerial::PortPath(kComB), b.path);
    }
    ComPty a(kComA);
    CommsTest::Tap tap;
    CSComm comm;
    comm.SetOption("nPorts", "8");
    comm.SetupCtrls();
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    ASSERT_EQ(comm.m_enabled.load(), 1);
    // A GPS that also sends its heading on one line, a gyro on the other.
    const std::string gps =
        Sentence("$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,") + Sentence("$GPHDT,120.0,T");
    const std::string gyro = Sentence("$HEHDT,123.4,T");
    const struct {
        int com;
        const char* decoder;
        const SerialTest::Pty& line;
        const std::string& sends;
    } rows[] = {{kComA, "GPGGA", a, gps}, {kComB, "HEHDT", b, gyro}};
    for (int i = 0; i < 2; ++i) {
        CSPort& in = *comm.PcPort(i);
        Choose(Bound<CECombo>(comm, &in.m_commPort, ECT_COMBO), rows[i].com);
        ASSERT_TRUE(in.IsOpen()) << in.m_port.m_lastMsg;
        Choose(Bound<CECombo>(comm, &in.m_port.m_decode, ECT_COMBO), CommsTest::DecoderIndex(rows[i].decoder));
        EXPECT_TRUE(in.ReaderRunning()) << rows[i].decoder;
    }

    auto decoded = [&] {
        const CSnsrPos* pos = tap.Last<CSnsrPos>();
        const CSnsrGyro* gyro = tap.Last<CSnsrGyro>();
        return pos && gyro && comm.PcPort(0)->m_port.m_rateText != "0.0" && comm.PcPort(1)->m_port.m_rateText != "0.0";
    };
    const double give = Sys::MonotonicSeconds() + 20.0;
    double nextSecond = 0.0;
    while (!decoded() && Sys::MonotonicSeconds() < give) {
        if (Sys::MonotonicSeconds() >= nextSecond) {
            nextSecond = Sys::MonotonicSeconds() + 1.0;
            for (const auto& row : rows)
                ASSERT_TRUE(row.line.Write(row.sends));
        }
        comm.OnTrigger(TmSync::GetTm(), 0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(decoded()) << comm.PcPort(0)->m_port.m_lastMsg << " | " << comm.PcPort(1)->m_port.m_lastMsg;
    EXPECT_NEAR(tap.Last<CSnsrPos>()->geo.y, 51.0 + 30.5 / 60.0, 1e-6);
    EXPECT_NEAR(tap.Last<CSnsrPos>()->geo.x, -(10.25 / 60.0), 1e-6);
    EXPECT_NEAR(tap.Last<CSnsrGyro>()->heading, 123.4, 1e-4);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(comm.PcPort(i)->m_port.m_lamp, PORT_LAMP_COMPLETE) << rows[i].decoder;
        EXPECT_EQ(comm.PcPort(i)->m_port.m_status, "") << rows[i].decoder;
    }

    // "<none>" on the open line ends its reader, so the bytes that keep coming fill no ring and raise no loss.
    CommsTest::ReportTap reports;
    CSPort& first = *comm.PcPort(0);
    Choose(Bound<CECombo>(comm, &first.m_port.m_decode, ECT_COMBO), 0);
    EXPECT_FALSE(first.ThreadRunning());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(a.Write(gps + gps + gps));
    for (int i = 0; i < 20; ++i)
        comm.OnTrigger(TmSync::GetTm(), 0.05);
    EXPECT_EQ(first.Dropped(), 0u);
    EXPECT_TRUE(reports.Alarms(CommsAlarm::ComRingLost(0)).empty());
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    CSettingsStore store(CSettingsStore::Scope::Machine);
    CSerial::StorePortPath(store, kComB, "");
    TmSync::Exit();
}

// Each PC port has a line of its own for each kind of loss: bytes lost to a full ring and output dropped
// behind a slow line, on two ports, are four lines, and each is heard when it first comes, also after the
// first was acknowledged. Before, both kinds on every port shared one line: once it was acknowledged,
// every other loss went by unheard.
TEST(SCommTrigger, EachLossOfEachPortHasALineOfItsOwnAndIsHeard)
{
    ASSERT_NE(Oru::alarm, nullptr);
    Oru::alarm->ClearList();
    // Sounds are counted, not played: there is no sound device here.
    const uint32_t options = Oru::options;
    Oru::options &= ~Oru::OPT_MUTE_ALL;
    ComPty a(kComA), b(kComB);
    CSComm comm;
    const int sounds = CCslAlarm::s_sounds.load();
    const int coms[] = {kComA, kComB};
    ASSERT_NO_FATAL_FAILURE(StartDecoding(comm, coms));
    for (int i = 0; i < 2; ++i) {
        CSPort& pc = *comm.PcPort(i);
        // More than the ring holds between two triggers.
        for (size_t n = 0; n < pc.RingCapacity() + 100; ++n)
            pc.NewByte(1.0, 'x');
        comm.OnTrigger(TmSync::GetTm(), 0.05);
        ASSERT_NE(Oru::alarm->FindEntry(CommsAlarm::ComRingLost(i)), nullptr) << i;
        // The operator acknowledges the first loss heard.
        if (i == 0) {
            ASSERT_NO_FATAL_FAILURE(Acknowledge(CommsAlarm::ComRingLost(i)));
        }

        // The same port sending: every text is older than the port lets output grow, so all are dropped.
        pc.m_port.m_decode = 0;
        pc.SetDecode();
        pc.m_maxSendAge = 1e-9;
        pc.m_port.m_encode = CCommsRegistry::EncodeIndexOf("PQVXTAR");
        pc.SetEncode();
        ASSERT_TRUE(pc.WriterRunning());
        ASSERT_EQ(pc.SendEncodeData(std::string("$PQVXTAR,1*00\r\n")), 1);
        const double give = Sys::MonotonicSeconds() + 10.0;
        while (!Oru::alarm->FindEntry(CommsAlarm::ComSendLost(i)) && Sys::MonotonicSeconds() < give) {
            comm.OnTrigger(TmSync::GetTm(), 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(Oru::alarm->FindEntry(CommsAlarm::ComSendLost(i)), nullptr) << i;
    }
    for (int i = 0; i < 2; ++i)
        for (uint32_t code : {CommsAlarm::ComRingLost(i), CommsAlarm::ComSendLost(i)}) {
            const CECEntry* line = Oru::alarm->FindEntry(code);
            ASSERT_NE(line, nullptr) << code;
            EXPECT_EQ(line->m_count, 1) << code;
            EXPECT_NE(line->m_text.find(Oru::Format("[COM%d]", coms[i])), std::string::npos) << line->m_text;
        }
    std::string lines;
    for (const CECEntry& e : Oru::alarm->Snapshot())
        lines += e.m_text + "\n";
    EXPECT_EQ(CCslAlarm::s_sounds.load() - sounds, 4) << lines;
    Oru::options = options;
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}

// Two ports whose lines hang up one after the other, then fail to open: each failure has a line of its
// own and sounds, also after the operator acknowledged the first port's.
TEST(SCommTrigger, EachPortsLineAndOpenFailuresHaveLinesOfTheirOwnAndAreHeard)
{
    ASSERT_NE(Oru::alarm, nullptr);
    Oru::alarm->ClearList();
    const uint32_t options = Oru::options;
    Oru::options &= ~Oru::OPT_MUTE_ALL;
    std::unique_ptr<ComPty> lines[] = {std::make_unique<ComPty>(kComA), std::make_unique<ComPty>(kComB)};
    CSComm comm;
    const int sounds = CCslAlarm::s_sounds.load();
    const int coms[] = {kComA, kComB};
    ASSERT_NO_FATAL_FAILURE(StartDecoding(comm, coms));
    for (int i = 0; i < 2; ++i) {
        CSPort& pc = *comm.PcPort(i);
        lines[i].reset();
        const double give = Sys::MonotonicSeconds() + 20.0;
        while (!pc.LineLost() && Sys::MonotonicSeconds() < give) {
            comm.OnTrigger(TmSync::GetTm(), 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(pc.LineLost()) << i;
        if (i == 0)
            Acknowledge(CommsAlarm::ComRead(0));
    }
    for (int i = 0; i < 2; ++i) {
        CSPort& pc = *comm.PcPort(i);
        CSerial::SetPortPath(coms[i], "/nonexistent/ttyLUM" + std::to_string(i));
        pc.SetComm(0);
        pc.SetComm(coms[i]);
        if (i == 0)
            Acknowledge(CommsAlarm::ComOpen(0));
    }
    std::string said;
    const std::vector<CECEntry> shown = Oru::alarm->Snapshot();
    for (const CECEntry& e : shown)
        said += e.m_text + "\n";
    for (int i = 0; i < 2; ++i)
        for (uint32_t code : {CommsAlarm::ComRead(i), CommsAlarm::ComOpen(i)}) {
            const auto line =
                std::find_if(shown.begin(), shown.end(), [code](const CECEntry& e) { return e.m_code == code; });
            ASSERT_NE(line, shown.end()) << code << "\n" << said;
            EXPECT_EQ(line->m_count, 1) << code;
            EXPECT_NE(line->m_text.find(Oru::Format("COM%d", coms[i])), std::string::npos) << line->m_text;
        }
    EXPECT_EQ(CCslAlarm::s_sounds.load() - sounds, 4) << said;
    for (int i = 0; i < 2; ++i) {
        comm.PcPort(i)->SetComm(0);
        CSerial::SetPortPath(coms[i], "");
    }
    Oru::options = options;
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}

// What went wrong is said in words on the row, with what to do: a device path that opens nothing, a
// decoder given another talker's sentence, sentences damaged on the line (counted), and a target port
// whose sentences are not the ones its encoder is named for.
TEST(SCommWindow, RowsSayWhatWentWrongAndWhatToDo)
{
    CommsTest::ReportTap reports;
    ComPty line(kComB);
    CSerial::SetPortPath(kComA, "/nonexistent/ttyLUM");
    SonarTask task;
    CSComm comm;
    SwitchOnWithOutputs(comm);

    CSPort& missing = *comm.PcPort(0);
    Choose(Bound<CECombo>(comm, &missing.m_commPort, ECT_COMBO), kComA);
    EXPECT_EQ(missing.m_port.m_lastMsg, "Unable to open COM41 (/nonexistent/ttyLUM): No such file or directory");
    EXPECT_NE(missing.m_port.m_status.find("device path"), std::string::npos) << missing.m_port.m_status;
    ASSERT_FALSE(reports.Alarms(CommsAlarm::ComOpen(0)).empty());
    EXPECT_NE(reports.Alarms(CommsAlarm::ComOpen(0)).back().text.find("/nonexistent/ttyLUM"), std::string::npos);
    // The row's string shows the status as its tip.
    auto* string = Bound<CECtrl>(comm, &missing.m_port.m_lastMsg, ECT_LABEL);
    ASSERT_NE(string, nullptr);
    std::string tip;
    string->GetTip(tip);
    EXPECT_EQ(tip, missing.m_port.m_status);
    auto* lamp = Bound<CECtrl>(comm, &missing.m_port.m_lamp, ECT_LED);
    ASSERT_NE(lamp, nullptr);
    tip.clear();
    lamp->GetTip(tip);
    EXPECT_EQ(tip, missing.m_port.m_status);
    CSerial::SetPortPath(kComA, "");

    // Refusals: feed the port's own framing the lines an instrument sends.
    CPort& hdt = comm.PcPort(1)->m_port;
    hdt.m_decode = CommsTest::DecoderIndex("HEHDT");
    comm.PcPort(1)->SetDecode();
    const std::string good = Sentence("$HEHDT,10.0,T");
    std::string damaged = good;
    damaged[8] = '9';
    const struct {
        std::string line;
        const char* said;
        uint64_t refused, badChecksums;
    } cases[] = {
        {Sentence("$GPHDT,10.0,T"), "HEHDT does not read $GPHDT: it takes HDT only from the talker", 1, 0},
        {damaged, "failed its checksum", 2, 1},
        {"garbage\r\n", "HEHDT cannot read the lines on this port", 3, 1},
        {Sentence("$HEHDT,400.0,T"), "HEHDT refused $HEHDT for a value out of its range", 4, 1},
        {good, "Refused so far: 4 (1 with a bad checksum)", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CommsTest::Feed(hdt, c.line);
        EXPECT_NE(hdt.m_status.find(c.said), std::string::npos) << hdt.m_status;
        EXPECT_EQ(hdt.GetRefused(), c.refused);
        EXPECT_EQ(hdt.BadChecksums(), c.badChecksums);
    }
    EXPECT_EQ(hdt.m_lamp, PORT_LAMP_COMPLETE);

    // A PQVXTAR port sending the tracker's tracks says what it sends.
    CSPort& out = *comm.PcPort(7);
    Choose(Bound<CECombo>(comm, &out.m_commPort, ECT_COMBO), kComB);
    Choose(Bound<CECombo>(comm, &out.m_port.m_encode, ECT_COMBO), CCommsRegistry::EncodeIndexOf("PQVXTAR"));
    ASSERT_TRUE(out.WriterRunning());
    task.m_outbox.PostTargetSentence(Sentence("$PQVXTR1, 01022024, 101500, 1, 7, 12.50, -3.250000, "));
    comm.OnTrigger(1.0, 0.05);
    EXPECT_NE(out.m_port.m_status.find("Sends $PQVXTR1 sentences, not $PQVXTAR"), std::string::npos)
        << out.m_port.m_status;
    task.m_outbox.PostTargetSentence(Sentence("$PQVXTAR, 01022024, 101500, 1015000001, 12.50, -3.250000, "));
    comm.OnTrigger(1.05, 0.05);
    EXPECT_EQ(out.m_port.m_status, "");
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}

namespace {

// A sonar task that says it is going first thing in its destructor, as the program's does; whileGoing runs
// just after, while all of the task still stands.
class GoingTask : public SonarTask {
public:
    ~GoingTask() override
    {
        Leave();
        if (whileGoing)
            whileGoing(*this);
    }
    std::function<void(GoingTask&)> whileGoing;
};

} // namespace

// Stall pings keep coming while the linked sonar task goes: on the window's line, and on another thread, as
// the UDP controller's receive thread broadcasts them, with the heads' status from the sonar library's thread
// beside them. From the task's going notice on, none of them reaches it, and once it is gone they go nowhere.
// Before, the window wrote into the task until the very end of its destruction, and a write begun on another
// thread just before then landed in freed memory.
TEST(SCommTrigger, NothingReachesASonarTaskOnceItSaysItIsGoing)
{
    TmSync::Init();
    ComPty line(kComA);
    CSComm comm;
    comm.SetOption("nPorts", "8");
    comm.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    CSPort& pc = *comm.PcPort(0);
    pc.m_port.m_alarmAge = 1e300;
    pc.m_port.m_decode = CommsTest::DecoderIndex("SP String");
    pc.SetDecode();
    pc.SetComm(kComA);
    ASSERT_TRUE(pc.ReaderRunning());
    auto task = std::make_unique<GoingTask>();
    task->NPings = 1;
    task->m_pings[0].sonarId[CTskPing::RX1] = 5;
    comm.SetOption("Task", kSonarTaskName);

    // Sends a stall sentence on the line and runs the trigger until the port has decoded it: alternate
    // sentences differ, so the port's last message tells each one's arrival.
    int sent = 0;
    auto stallOnTheLine = [&] {
        const std::string sentence = Sentence(Oru::Format("$PQVXSTP,%d", ++sent % 2));
        ASSERT_TRUE(line.Write(sentence));
        const std::string decoded = sentence.substr(0, sentence.size() - 1); // without its line feed
        const double give = Sys::MonotonicSeconds() + 20.0;
        while (pc.m_port.m_lastMsg != decoded && Sys::MonotonicSeconds() < give) {
            comm.OnTrigger(TmSync::GetTm(), 0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(pc.m_port.m_lastMsg, decoded);
    };
    stallOnTheLine();
    EXPECT_EQ(task->m_stallPing[2].load(), 1);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> rounds{0};
    std::thread elsewhere([&] {
        CSnsStreamStallPing stall;
        stall.stallOn = 1;
        stall.stall = 1;
        const auto status = CommsTest::LumStatus(5, 1000000, true, 2, 33);
        while (!stop.load()) {
            CommsBus::Info(ORUMSG_STALL_PING, &stall);
            comm.LumRxStatus(status.data(), status.size());
            rounds.fetch_add(1);
        }
    });
    auto someMoreRounds = [&] {
        const uint64_t from = rounds.load();
        const double give = Sys::MonotonicSeconds() + 20.0;
        while (rounds.load() < from + 100 && Sys::MonotonicSeconds() < give)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(rounds.load(), from + 100);
    };
    constexpr uint8_t kUntouched = 7;
    task->whileGoing = [&](GoingTask& going) {
        for (auto& byte : going.m_stallPing)
            byte.store(kUntouched);
        std::atomic_ref<int32_t>(going.LumModels).store(0);
        stallOnTheLine();
        someMoreRounds();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(going.m_stallPing[i].load(), kUntouched) << "byte " << i;
        EXPECT_EQ(std::atomic_ref<int32_t>(going.LumModels).load(), 0);
    };
    task.reset();
    EXPECT_EQ(comm.LinkedTask(), nullptr);
    // Gone, the task takes nothing: what comes goes nowhere.
    stallOnTheLine();
    someMoreRounds();
    stop.store(true);
    elsewhere.join();
    comm.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    TmSync::Exit();
}
