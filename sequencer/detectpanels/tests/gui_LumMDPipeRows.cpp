// Tests of the pipe-tracking panel (offscreen) built by a real sonar task on its engine: its rows, the gate's vertex count and vertices, the pipe's diameter and the view's history time as the pipe view hears them, and the keyboard walk through the vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/EText.h"
#include "core/math/EUnits.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/tests/PanelRig.h"

namespace {

using PanelRig::Bound;
using PanelRig::Cat;
using PanelRig::Find;
using PanelRig::PanelsOf;
namespace Synth = Gui::Synth;

constexpr COLORREF kPipeGateColour = 0xC08000;

// The panel as the pipe page asks the task for it, shown, with the broadcasts of the build forgotten.
class PipePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(rig.md, nullptr);
        md = rig.md;
        md->SetDataFolder(0, rig.dir.Dir().path());
        rig.task.AddMDPipeDetCtrls(&panel);
        panel.Show();
        pipe = Cat(panel, "Pipe Tracking");
        gate = Cat(panel, "MD: Gate Set Up");
        ASSERT_TRUE(pipe && gate);
        rig.rec.Clear();
    }

    CEEdit* CountField() const { return Bound<CEEdit>(gate, &rig.task.m_iNumberOfPipeGateVertices, ECT_EDIT); }
    CEEdit* VertexField(int n, bool y) const
    {
        const CV3& v = rig.task.m_vPipeGateUIValues[n];
        return Bound<CEEdit>(gate, y ? &v.y : &v.x, ECT_EDIT);
    }
    // The vertices 11102 carried last, x and y of each.
    std::vector<std::pair<double, double>> SentGate() const
    {
        std::vector<std::pair<double, double>> out;
        const auto last = rig.rec.Last(ORUMSG_PIPE_GATE);
        if (!last)
            return out;
        for (size_t i = 0; i + 2 < last->values.size(); i += 3)
            out.emplace_back(last->values[i], last->values[i + 1]);
        return out;
    }
    int Events(const std::string& text) const
    {
        const std::vector<std::string> all = EngineEvents(rig.dir.Dir().path());
        return int(std::count(all.begin(), all.end(), text));
    }

    EngineRig rig;
    CLumMD* md = nullptr;
    PanelRig::Panel panel{"Pipe Panel"};
    CCtrlCat* pipe = nullptr;
    CCtrlCat* gate = nullptr;
};

TEST_F(PipePanel, HoldsTheSizeHistoryTrackedPipeAndGateRows)
{
    for (const char* text : {"Pipe Detection", "Pipe Diameter", "Histogram time", "Mask Sensitivity", "Target Data",
                             "Range/Bearing", "Reset Targets"})
        EXPECT_NE(Find(pipe, text), nullptr) << text;
    EXPECT_EQ(rig.task.MD_ColourGate, kPipeGateColour);

    // The tracked pipe's range and bearing, in metres and degrees, are the task's, which the engine refreshes.
    ASSERT_NE(PanelsOf(*md).m_pipeRangeLbl, nullptr);
    ASSERT_NE(PanelsOf(*md).m_pipeBearingLbl, nullptr);
    EXPECT_EQ(PanelsOf(*md).m_pipeRangeLbl->m_pVal, &rig.task.TgtPosB.x);
    EXPECT_EQ(PanelsOf(*md).m_pipeBearingLbl->m_pVal, &rig.task.TgtPosB.y);
    EXPECT_EQ(PanelsOf(*md).m_pipeBearingLbl->m_unit, 6);
    EXPECT_EQ(PanelsOf(*md).m_pipeTrackedCtrls.size(), 3u);

    // The page's gate has the pipe view's colour: no colour button, the switch across the whole row.
    auto* use = Find(gate, "Use Gate");
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->m_pVal, &md->m_iLastPipeDrawn);
    EXPECT_EQ(use->m_rect.Width(), 315);
    EXPECT_EQ(Find(gate, "Click to set colour"), nullptr);
    EXPECT_FALSE(PanelsOf(*md).m_bHoltmarkPanel);
    for (int n = 0; n < CTask::kPipeGateVertices; ++n) {
        EXPECT_NE(Find(gate, "Vertex[" + std::to_string(n + 1) + "]"), nullptr) << n;
        EXPECT_NE(VertexField(n, false), nullptr) << n;
        EXPECT_NE(VertexField(n, true), nullptr) << n;
    }

    // "Use Gate" puts the gate on the sonar view and sends it to the pipe view.
    PanelRig::Click(use);
    EXPECT_EQ(rig.task.m_pipeDrawn, 1);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), 1);
}

TEST_F(PipePanel, TheVertexCountTakesThreeToSixOnly)
{
    CEEdit* count = CountField();
    ASSERT_NE(count, nullptr);
    struct Case {
        const char* typed;
        int count; // in force afterwards
        bool sent;
    };
    const Case cases[] = {{"2", 4, false}, {"7", 4, false}, {"6", 6, true}, {"3", 3, true}, {"0", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        rig.rec.Clear();
        TestGui::AlarmTap alarms;
        PanelRig::Type(count, c.typed);
        EXPECT_EQ(rig.task.m_iNumberOfPipeGateVertices, c.count);
        EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), c.sent ? 1 : 0);
        EXPECT_EQ(alarms.alarms.empty(), c.sent);
        EXPECT_EQ(count->GetWindowText(), std::to_string(c.count));
        if (c.sent) {
            EXPECT_EQ(SentGate().size(), size_t(c.count));
        }
    }
}

TEST_F(PipePanel, ATypedVertexSendsTheFirstCountVertices)
{
    for (int n = 0; n < CTask::kPipeGateVertices; ++n)
        rig.task.m_vPipeGateUIValues[n] = CV3(n + 1.0, 10.0 + n, 0.0);
    PanelRig::Type(CountField(), "4");
    using Gate = std::vector<std::pair<double, double>>;
    struct Case {
        int vertex;
        bool y;
        const char* typed;
        Gate sent;
    };
    const Case cases[] = {
        {1, false, "-3.5", {{1, 10}, {-3.5, 11}, {3, 12}, {4, 13}}},
        {3, true, "42.25", {{1, 10}, {-3.5, 11}, {3, 12}, {4, 42.25}}},
        // A vertex past the count is kept for later but stays out of the gate.
        {5, true, "7", {{1, 10}, {-3.5, 11}, {3, 12}, {4, 42.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertex " << c.vertex + 1 << (c.y ? " y" : " x"));
        rig.rec.Clear();
        PanelRig::Type(VertexField(c.vertex, c.y), c.typed);
        EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), 1);
        EXPECT_EQ(SentGate(), c.sent);
    }
    EXPECT_EQ(rig.task.m_vPipeGateUIValues[5].y, 7.0);

    // Beyond 100 m the field refuses and nothing goes out.
    rig.rec.Clear();
    TestGui::AlarmTap alarms;
    PanelRig::Type(VertexField(0, false), "100.5");
    EXPECT_EQ(rig.task.m_vPipeGateUIValues[0].x, 1.0);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_GATE), 0);
    EXPECT_FALSE(alarms.alarms.empty());
}

TEST_F(PipePanel, DiameterAndHistoryTimeReachThePipeView)
{
    PanelRig::Type(Bound<CEEdit>(pipe, &md->m_pipeMask.m_dDiameter, ECT_EDIT), "500");
    EXPECT_EQ(md->GetPipeSizeMask(), 500.0);
    ASSERT_TRUE(rig.rec.Last(ORUMSG_PIPE_SIZE).has_value());
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_SIZE)->values, std::vector<double>{500.0}); // mm: 0.5 m on the view

    // The bore stays in millimetres with imperial units.
    CEEdit* diameter = Bound<CEEdit>(pipe, &md->m_pipeMask.m_dDiameter, ECT_EDIT);
    const int units = EUnits::system;
    EUnits::system = EUnits::IMPERIAL;
    PanelRig::Type(diameter, "610");
    EXPECT_EQ(diameter->GetText(0), "610.00");
    EUnits::system = units;
    EXPECT_EQ(md->GetPipeSizeMask(), 610.0);

    CEEdit* history = Bound<CEEdit>(pipe, &md->m_iPipeHistTime, ECT_EDIT);
    ASSERT_NE(history, nullptr);
    PanelRig::Type(history, "12");
    EXPECT_EQ(md->m_iPipeHistTime, 12);
    ASSERT_TRUE(rig.rec.Last(ORUMSG_PIPE_HIST_TIME).has_value());
    EXPECT_EQ(rig.rec.Last(ORUMSG_PIPE_HIST_TIME)->values, std::vector<double>{12.0});
    EXPECT_EQ(Events("MD: Pipe Histogram Time Changed: 12"), 1);

    // A history of no time is refused.
    rig.rec.Clear();
    TestGui::AlarmTap alarms;
    PanelRig::Type(history, "0");
    EXPECT_EQ(md->m_iPipeHistTime, 12);
    EXPECT_EQ(rig.rec.Count(ORUMSG_PIPE_HIST_TIME), 0);
}

TEST_F(PipePanel, TabWalksTheVerticesXThenY)
{
    std::vector<CEEdit*> order;
    for (int n = 0; n < CTask::kPipeGateVertices; ++n) {
        order.push_back(VertexField(n, false));
        order.push_back(VertexField(n, true));
    }
    ASSERT_EQ(std::count(order.begin(), order.end(), nullptr), 0);
    EXPECT_EQ(order.front()->m_prev, nullptr);
    EXPECT_EQ(order.back()->m_next, nullptr);

    order.front()->SetFocus();
    TestGui::Pump();
    for (size_t i = 1; i < order.size(); ++i) {
        Synth::Key(nullptr, VK_TAB);
        TestGui::Pump();
        EXPECT_EQ(CWnd::GetFocus(), order[i]) << "Tab " << i;
    }
    // Shift+Tab walks back.
    for (size_t i = order.size() - 1; i-- > 0;) {
        Synth::Key(nullptr, VK_TAB, true);
        TestGui::Pump();
        EXPECT_EQ(CWnd::GetFocus(), order[i]) << "Shift+Tab to " << i;
    }
}

} // namespace
