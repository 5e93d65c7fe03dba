// The hub comms window offscreen: its rows with and without banks, the echo entries and what echoing hides, the checks of "Enable Comms" with their messages and question, and the sonar serial window.
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "comms/windows/SonarComm.h"

#include "comms/windows/tests/HubRig.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EList.h"
#include "core/report/MsgBox.h"
#include "core/tests/GuiFixture.h"
#include "core/tests/MsgBoxAnswer.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HubTest;

namespace {

// Copies the control pointers, not the controls, so a result is good only while the window and its
// controls live.
std::vector<CECtrl*> Ctrls(const COruWnd& w)
{
    return std::vector<CECtrl*>(w.ctrls.begin(), w.ctrls.end());
}

// The first control whose text matches exactly, or null. Tests use null as proof that a control
// was not made, so callers that dereference the result must be sure it exists.
CECtrl* Find(const COruWnd& w, const std::string& text)
{
    for (CECtrl* c : Ctrls(w))
        if (c->m_text == text)
            return c;
    return nullptr;
}

// The cast is unchecked: the caller must pass a non-null control that really is a combo box.
std::vector<std::string> Entries(CECtrl* c)
{
    std::vector<std::string> out;
    for (const CELEnt& e : static_cast<CECombo*>(c)->m_list.m_ents)
        out.push_back(e.m_text);
    return out;
}

TEST(SerCommWindow, BankColumnsOnlyWithMoreThanOneBank)
{
    for (int banks : {1, 8}) {
        Recorder net;
        CSerComm wnd(net);
        wnd.SetOption("nBanks", std::to_string(banks));
        wnd.SetupCtrls();
        // Presence is compared with this flag, so the same lines prove the bank controls are there
        // with 8 banks and absent with 1.
        const bool shown = banks > 1;
        EXPECT_EQ(Find(wnd, "Bank") != nullptr, shown) << banks;
        for (char letter = 'A'; letter <= 'H'; ++letter)
            EXPECT_EQ(Find(wnd, std::string("Port ") + letter + " Bank") != nullptr, shown) << banks << letter;
        EXPECT_EQ(Find(wnd, "PPS Bank") != nullptr, shown) << banks;
        for (const char* always : {"Enable Comms", "Hub ID", "Port", "Mode", "Decode", "String", "PPS Edge", "PPS Age",
                                   "Time Synchronisation", "Network data output"})
            EXPECT_NE(Find(wnd, always), nullptr) << always;
    }
}

TEST(SerCommWindow, EachModeComboOffersTheSevenOtherPortsToEcho)
{
    Recorder net;
    CSerComm wnd(net);
    wnd.SetupCtrls();
    for (int p = 0; p < 8; ++p) {
        const char letter = char('A' + p);
        CECtrl* mode = Find(wnd, std::string("Port ") + letter + " Mode");
        ASSERT_NE(mode, nullptr) << letter;
        // The combo must point at this very port's mode. A row wired to another port would show
        // the right texts and still fail here.
        EXPECT_EQ(mode->m_pVal, &wnd.m_ports[p].m_mode);
        std::vector<std::string> want = {"ASCII", "Binary"};
        // A port cannot echo itself, so its own letter is skipped: port C offers ASCII, Binary,
        // then A, B, D and so on to H, nine entries in all.
        for (int q = 0; q < 8; ++q)
            if (q != p)
                want.push_back(std::string("Echo Port ") + char('A' + q));
        EXPECT_EQ(Entries(mode), want) << letter;
        EXPECT_EQ(Entries(Find(wnd, std::string("Port ") + letter + " Baud")).back(), "115200");
    }
}

TEST(SerCommWindow, EchoingHidesTheRowFromSyncToStringAndResendsTheLine)
{
    Recorder net;
    CSerComm wnd(net);
    // The hub has to report before comms are switched on, because enabling looks for the selected
    // hub among those heard from.
    Deliver(CLumHubLink::kHubStatus, Status{}.Packet());
    wnd.SetupCtrls();
    TestGui::Show(wnd, 1100, 400);
    wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    // Enabling has already configured the ports. Forgetting that leaves only what the mode change
    // sends.
    net.Clear();
    CLumHubPort& c = wnd.m_ports[2];
    CList_Ptr<CECtrl>& row = wnd.m_decodeCtrls[2];
    const size_t decoding = size_t(row.GetCount());
    EXPECT_EQ(decoding, 9u); // sync, baud, decode, bank, age, age slider, lamp, rate, string
    // Written straight to the field, so nothing goes out for port B itself. The value differs from
    // the default code 5, so finding 8 in port C's configuration shows that C takes B's line.
    wnd.m_ports[1].m_baud = 8;
    c.m_mode = CLumHubPort::kModeEcho + 1;
    c.OnModeChange();
    TestGui::Pump();
    // GetNext returns the control at pos and moves pos on, to null after the last one, which ends
    // the loop.
    for (COruPtr* pos = row.GetHeadPos(); pos;) {
        CECtrl* ctrl = row.GetNext(pos);
        EXPECT_FALSE(ctrl->m_flags & ECF_SHOWN);
        EXPECT_FALSE(ctrl->IsWindowVisible());
    }
    // The mode combo is not among the hidden controls; without it the user could not leave echo
    // mode again.
    EXPECT_TRUE(Find(wnd, "Port C Mode")->IsWindowVisible());
    ASSERT_EQ(net.configs.size(), 1u);
    // Port 2 with baud code 8 from port B. The last value is the mode code: echoing port B gives
    // 0x21 while the pulse edge selection is 0, and would give 0x23 with selection 1.
    EXPECT_EQ(net.configs[0], (Config{2, 8, 4, 1, 1, 0x21}));
    c.m_mode = CLumHubPort::kModeBinary;
    c.OnModeChange();
    TestGui::Pump();
    EXPECT_TRUE(Find(wnd, "Port C Decode")->IsWindowVisible());
}

TEST(SerCommWindow, EnableChecksTheSelectedHub)
{
    // The standard Windows dialog results for the Yes and No buttons.
    constexpr int kYes = 6, kNo = 7;
    const struct Case {
        const char* what;
        uint16_t hubId;
        std::vector<uint16_t> hubs;
        int answer; // 0: no question
        int enabled;
        uint16_t hubIdAfter;
        const char* message; // first line on the bar or in the box
    } cases[] = {
        {"no hub selected", 0, {100}, 0, 0, 0, "No Hub has been selected."},
        {"the selected hub is there", 100, {101, 100}, 0, 1, 100, ""},
        {"one other hub, taken", 100, {101}, kYes, 1, 101, "Selected Hub is not available."},
        {"one other hub, refused", 100, {101}, kNo, 0, 100, "Selected Hub is not available."},
        {"two other hubs", 100, {101, 102}, 0, 0, 100, "Selected Hub is not available."},
        {"no hub at all", 100, {}, 0, 0, 100, "No Hubs are available."},
    };
    for (const Case& c : cases) {
        Recorder net;
        CSerComm wnd(net);
        wnd.SetupCtrls();
        TestGui::Show(wnd, 1100, 400);
        for (uint16_t id : c.hubs) {
            Status st;
            st.id = id;
            Deliver(CLumHubLink::kHubStatus, st.Packet());
        }
        // Set after the hubs have reported, so the case's selection stands whatever their packets
        // did to it.
        wnd.m_hubId = c.hubId;
        Oru::MsgBox(MB_OK_BTN, "%s", "");
        // The answer is arranged before the button handler runs, since the question comes up
        // inside that call.
        if (c.answer)
            TestGui::AnswerWhenShown(c.answer);
        // The handler expects the check box value to be set already, as after a click, and puts it
        // back to 0 when comms may not start.
        wnd.m_commsEnabled = 1;
        wnd.OnEnableBtn();
        TestGui::Pump();
        EXPECT_EQ(wnd.m_commsEnabled, c.enabled) << c.what;
        EXPECT_EQ(wnd.Enabled(), c.enabled) << c.what;
        EXPECT_EQ(wnd.m_hubId, c.hubIdAfter) << c.what;
        // With a question the text appears in the box and not on the bar, so the two cases that
        // ask do not compare it.
        if (!c.answer && *c.message) {
            EXPECT_EQ(Oru::msgBox->m_lines[0], c.message) << c.what;
        }
        // Comms on make the hub id read-only.
        EXPECT_EQ((wnd.m_hubIdCtrl->m_flags & ECF_ENABLED) == 0, c.enabled == 1) << c.what;
        // Starting comms sends one configuration for each of the eight ports. They must go to the
        // hub chosen in the end: after a Yes that is 101, not the 100 selected before.
        if (c.enabled) {
            EXPECT_EQ(net.configHubs.size(), 8u) << c.what;
            EXPECT_EQ(net.configHubs.front(), c.hubIdAfter) << c.what;
        }
    }
}

// The survey-network output is the user's only in the library's mode 3, and reaches the hub only
// while comms run.
TEST(SerCommWindow, SurveyOutputEditableOnlyInModeThreeAndSentOnlyWhileEnabled)
{
    Recorder net;
    CSerComm wnd(net);
    wnd.SetupCtrls();
    ASSERT_TRUE(wnd.m_surveyText && wnd.m_surveyCombo);
    // Mode 3 comes first and last, so the controls are also seen to become editable again after
    // being disabled.
    const std::pair<unsigned short, bool> modes[] = {{3, true}, {0, false}, {2, false}, {4, false}, {3, true}};
    for (auto [mode, editable] : modes) {
        wnd.UpdateSurveyNetwork(mode);
        EXPECT_EQ((wnd.m_surveyText->m_flags & ECF_ENABLED) != 0, editable) << mode;
        EXPECT_EQ((wnd.m_surveyCombo->m_flags & ECF_ENABLED) != 0, editable) << mode;
    }

    // Comms are still off here, so this choice must stay in the window and not reach the hub.
    wnd.m_surveyNet = CLumHubLink::kSurveyFramed;
    wnd.OnSurveyNetworkEnable();
    EXPECT_TRUE(net.Copy(net.survey).empty());
    Deliver(CLumHubLink::kHubStatus, Status{}.Packet());
    wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
    ASSERT_EQ(wnd.Enabled(), 1);
    net.Clear();
    wnd.m_surveyNet = CLumHubLink::kSurveyOff;
    wnd.OnSurveyNetworkEnable();
    EXPECT_EQ(net.Copy(net.survey), std::vector<int>{CLumHubLink::kSurveyOff});
}

TEST(SonarCommWindow, ShowsTheHeadRowsOnlyWithASerialCommsManager)
{
    // The sonar window finds its manager by name, so the manager must exist and be named before
    // the option is set. Declared first, it also outlives the rows, whose controls its ports refer
    // to.
    CSComm manager;
    manager.m_name = "Serial Comms";
    {
        CSonarComm alone;
        alone.SetOption("SComm", "No Such Window");
        alone.SetupCtrls();
        EXPECT_TRUE(Ctrls(alone).empty());
    }
    CSonarComm rows;
    rows.SetOption("SComm", "Serial Comms");
    ASSERT_EQ(rows.m_sComm, &manager);
    rows.SetupCtrls();
    EXPECT_NE(Find(rows, "Lumaro Serial Ports"), nullptr);
    EXPECT_NE(Find(rows, "Lumaro 4 Baud"), nullptr);
    // The rows edit the manager's head ports.
    CECtrl* baud = nullptr;
    // Looks by value pointer instead of text, which proves that the row changes the manager's own
    // port and not a copy.
    for (CECtrl* c : Ctrls(rows))
        if (c->m_pVal == &manager.m_ports[7].m_baud)
            baud = c;
    EXPECT_NE(baud, nullptr);
    TestGui::Show(rows, 900, 500);
    rows.LayoutWnd(0);
    // The manager's port lists controls that the other window created, which is why closing that
    // window needs the clean-up tested next.
    EXPECT_GT(manager.m_ports[0].m_ctrls[0].GetCount(), 0);
}

TEST(SonarCommWindow, AClosedSonarSerialWindowLeavesNoControlsWithTheManager)
{
    CSComm manager;
    manager.m_name = "Serial Comms";
    {
        CSonarComm rows;
        rows.m_name = "Sonar Ports";
        rows.SetOption("SComm", "Serial Comms");
        // The link runs both ways, each side finding the other by name: the rows through "SComm",
        // the manager through "SonarPorts". Both names must be set first.
        manager.SetOption("SonarPorts", "Sonar Ports");
        ASSERT_EQ(manager.m_sonarPortsWnd, &rows);
        rows.SetupCtrls();
        // Confirms that the pointers were filled, so the nulls below come from closing the window
        // and not from rows that were never built.
        ASSERT_NE(manager.m_ports[7].m_baudCombo, nullptr);
    }
    for (CLumPort& port : manager.m_ports) {
        EXPECT_EQ(port.m_ctrls[0].GetCount(), 0);
        const std::vector<CECtrl*> row = {port.m_idLabel, port.m_portLabel, port.m_functionCombo, port.m_protocolCombo,
                                          port.m_baudCombo};
        // Comparing whole vectors checks the five pointers at once: a single one left behind fails
        // the port.
        EXPECT_EQ(row, std::vector<CECtrl*>(row.size(), nullptr)) << port.m_portNum;
    }
    EXPECT_EQ(manager.m_sonarPortsWnd, nullptr);
    // What touches the rows afterwards, none of which may reach a control or window that is gone:
    // routing shows and hides the decoding controls, a sonar's rows are enabled and disabled, and
    // the manager lays out and redraws.
    manager.OnLumRouting();
    // Even slots are enabled and odd ones disabled, so both branches run against the cleared rows.
    // From here on nothing is compared; the test passes by getting through.
    for (int slot = 0; slot < CSComm::kSlots; ++slot)
        for (int p = 0; p < 2; ++p)
            manager.UpdateAllControl(slot, p, slot % 2 == 0);
    TestGui::Show(manager, 900, 500);
    manager.LayoutWnd(0);
}

} // namespace
