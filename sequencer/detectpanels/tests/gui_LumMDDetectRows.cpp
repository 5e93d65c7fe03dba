// Tests of the engine's target detection rows on a real sonar task's panel: size, shark-length and quick-set handlers driven through their controls, the quick-set entries across unit systems, the counter rows and groups, the operator-screen compositions and the distance, speed and tidal-flow events.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EText.h"
#include "core/math/EUnits.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/detectpanels/tests/PanelRig.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

using PanelRig::Bound;
using PanelRig::Cat;
using PanelRig::Ctrls;
using PanelRig::Find;
using PanelRig::PanelsOf;

// The task's advanced panel on its engine and, when asked for, a category "Rows" that a test fills with
// builders no panel calls; shown once everything is built.
struct DetectRig {
    using Fill = std::function<void(CLumMD&, CCtrlCat*)>;
    // The order of steps matters: flags first, then the advanced panel, then the extra rows, then
    // the window. The members below are built before this body runs, so the engine and the empty
    // panel already exist.
    explicit DetectRig(const Fill& fill = {}, const std::function<void(EngineRig&)>& before = {})
    {
        // The task starts its engine in click-and-track, whose panel holds no detection rows.
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
        // Runs after click-and-track is switched off and before any row is built, because the rows
        // a panel gets depend on the flags in force while it is built. A hook may also set fields
        // on the engine itself.
        if (before)
            before(rig);
        rig.task.AddMDAdvCtrls(&adv);
        if (fill) {
            // A category of the same panel, so one rig holds both the advanced panel's copy of a
            // field and the copy under test. Without fill, rows stays null, which the PanelRig
            // lookups take as an empty category.
            rows = adv.GetCat("Rows", CAT_PLAIN, 0, 2);
            fill(md, rows);
        }
        // Show opens the categories it finds at this moment, so "Rows" has to be filled by now; a
        // category added later would stay as it was made.
        adv.Show(420, 1800);
    }
    CCtrlCat* Tracking() { return Cat(adv, "Target Tracking"); }
    // Lookup goes by the address of the bound field and by control type, not by caption. The
    // result is cast without a check, so T has to fit the type asked for: the defaults pair CEEdit
    // with ECT_EDIT.
    template <class T = CEEdit> T* In(const CCtrlCat* cat, const void* field, int type = ECT_EDIT)
    {
        return Bound<T>(cat, field, type);
    }
    // Everything the event log holds, lines as written (an event's own line breaks kept).
    std::string Log()
    {
        std::string all;
        // Events reach the files through a writer, so it is flushed before reading. If the flush
        // fails the result is empty, and an expectation on the log then fails instead of judging a
        // half-written file.
        if (!CLumMDLogWriter::Process().Flush(60000))
            return all;
        std::error_code ec;
        // The error_code forms keep a missing or unreadable directory from throwing: the loop ends
        // and what was gathered so far is returned.
        for (auto it = std::filesystem::recursive_directory_iterator(rig.dir.Dir().path(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // rfind with position 0 can match at the start of the name and nowhere else, so this
            // is a prefix test.
            if (it->path().filename().string().rfind("MD_", 0) != 0)
                continue;
            // Read as bytes, with carriage returns dropped below, so that expected texts can be
            // written with plain \n whichever line ends the file has.
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (char c : text.str())
                if (c != '\r')
                    all += c;
        }
        return all;
    }
    // Looks for the text anywhere in the log of this rig. It tells neither how often an event came
    // nor in what order, so an event from an earlier step of the same test matches too.
    bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

    // Members are built in the order declared and destroyed in reverse. The rig must stay first:
    // md refers to its engine, and adv must go while that engine still lives.
    EngineRig rig;
    CLumMD& md = *rig.md;
    // Made after the engine and gone before it: the engine keeps pointers into the panel's controls.
    PanelRig::Panel adv{"MD Adv"};
    CCtrlCat* rows = nullptr;
};

// The per-type counters a category shows, in placement order, as target types.
std::vector<int> CounterTypes(const CCtrlCat* cat, const CLumMD& md)
{
    // A counter is recognised by the address its label is bound to, not by its caption, since two
    // types can both read "Probable". The outer loop walks the controls, which is what gives
    // placement order; a null category gives an empty list.
    std::vector<int> out;
    for (CECtrl* c : Ctrls(cat))
        for (int type = 0; type < CLumMD::kTgtTypes; ++type)
            if (c->m_ctlType == ECT_LABEL && c->m_pVal == &md.m_iTgtCounts[type])
                out.push_back(type);
    return out;
}

// The unit system for a scope, told to every window as the program does, and back again at its end.
class UnitSystem {
public:
    // The system in force is saved before Set overwrites it, so nested scopes unwind correctly:
    // the inner one restores the outer one's system.
    explicit UnitSystem(int system) : m_prev(EUnits::system) { Set(system); }
    ~UnitSystem() { Set(m_prev); }
    // A copy would restore and broadcast a second time when it went out of scope.
    UnitSystem(const UnitSystem&) = delete;
    UnitSystem& operator=(const UnitSystem&) = delete;

private:
    static void Set(int system)
    {
        // Assigned before the message goes out, so a window that reacts finds the new system
        // whether it reads the global or the pointer passed along.
        EUnits::system = system;
        COruWnd::InfoMsg(ORUMSG_UNITS, &EUnits::system);
    }
    int m_prev;
};

// The colour chooser answered with a colour for a scope; the caption it was opened with is kept.
class ColourAnswer {
public:
    // Installs a hook that answers for the dialog and keeps the hook it replaced. With confirm
    // false the colour is left untouched and false is returned, as when the operator cancels. The
    // hook holds this object's address, so the object must stay where it is, hence no copies.
    explicit ColourAnswer(COLORREF colour, bool confirm = true)
        : m_prev(CLumColorDialog::SetHook([this, colour, confirm](const std::string& caption, COLORREF& c) {
              asked = caption;
              if (confirm)
                  c = colour;
              return confirm;
          }))
    {}
    ~ColourAnswer() { CLumColorDialog::SetHook(m_prev); }
    ColourAnswer(const ColourAnswer&) = delete;
    ColourAnswer& operator=(const ColourAnswer&) = delete;
    // Declared ahead of m_prev, whose initialiser installs the hook, so the string exists before
    // the hook could write to it.
    std::string asked;

private:
    CLumColorDialog::Hook m_prev;
};

// The size part of the event as the log has it: smallest pair, then largest pair, each number
// padded to eight places with three decimals, so 0.2 becomes "   0.200". The line break is part of
// the text.
std::string SizeText(double min0, double min1, double max0, double max1)
{
    return Oru::Format("%8.3f:%8.3f - %8.3f:%8.3f\n", min0, min1, max0, max1);
}

} // namespace

// ---- sizes ----

TEST(DetectRows, SizesTypedBackwardsAreStoredInOrderWithBothTextsLogged)
{
    DetectRig d;
    CCtrlCat* tracking = d.Tracking();
    auto* min0 = d.In(tracking, &d.md.MD_TgtSzMin0);
    auto* min1 = d.In(tracking, &d.md.MD_TgtSzMin1);
    ASSERT_NE(min0, nullptr);
    ASSERT_NE(min1, nullptr);
    // The edit reports to the engine's panels object, so the ordering checked below is done by a
    // handler there.
    EXPECT_EQ(min0->m_cbObj, &PanelsOf(d.md));
    // The other category's copy of the same field shows what the handler leaves.
    auto* moreMin0 = d.In(Cat(d.adv, "More Movement Detection"), &d.md.MD_TgtSzMin0);
    ASSERT_NE(moreMin0, nullptr);

    // Set behind the panel's back, so no handler runs yet. Typing 0.5 into the first field then
    // makes the pair 0.5:0.2, which the handler turns into 0.2:0.5.
    d.md.MD_TgtSzMin1 = 0.2;
    PanelRig::Type(min0, "0.5");
    EXPECT_EQ(d.md.MD_TgtSzMin0, 0.2);
    EXPECT_EQ(d.md.MD_TgtSzMin1, 0.5);
    EXPECT_EQ(moreMin0->GetWindowText(), "0.20");
    EXPECT_EQ(min1->GetWindowText(), "0.50");
    // The "from" part holds the pair as typed but not yet ordered (0.5, 0.2), not the sizes before
    // typing. 3.0 and 3.5 are the largest sizes the engine starts with here.
    EXPECT_TRUE(d.Logged("MD:Tgt Size Changed \t from: " + SizeText(0.5, 0.2, 3.0, 3.5) +
                         " \t\t\t\t\t\t to  : " + SizeText(0.2, 0.5, 3.0, 3.5) + "\n"))
        << d.Log();

    // The largest sizes are ordered the same way; equal values stay.
    auto* max1 = d.In(tracking, &d.md.MD_TgtSzMax1);
    ASSERT_NE(max1, nullptr);
    // The pair becomes 3.0:1.25 and is swapped, so the typed 1.25 ends up in the first field and
    // this edit now stands for 3.0.
    PanelRig::Type(max1, "1.25");
    EXPECT_EQ(d.md.MD_TgtSzMax0, 1.25);
    EXPECT_EQ(d.md.MD_TgtSzMax1, 3.0);
    // The same text again, now against 1.25 in the first field: the pair is equal and nothing
    // needs swapping.
    PanelRig::Type(max1, "1.25");
    EXPECT_EQ(d.md.MD_TgtSzMax0, 1.25);
    EXPECT_EQ(d.md.MD_TgtSzMax1, 1.25);
}

// Both lengths feed the limits. In the table min0 is 0.2 of the shortest length, min1 is 0.4 of
// the longest and max1 is 1.3 times the longest: 1.5 and 5.0 give 0.3, 2.0 and 6.5. Typing the
// lengths the wrong way round must give the same limits.
TEST(DetectRows, SharkLengthsSetTheFourSizeLimitsInEitherOrder)
{
    struct Case {
        const char* first;  // typed into the shortest length
        const char* second; // then into the longest
        double lenMin, lenMax;
        double min0, min1, max0, max1;
    };
    const Case cases[] = {
        {"1.5", "5.0", 1.5, 5.0, 0.3, 2.0, 1.75, 6.5},
        {"5.0", "1.5", 1.5, 5.0, 0.3, 2.0, 1.75, 6.5},
        {"2", "2", 2.0, 2.0, 0.4, 0.8, 1.4, 2.6},
    };
    // A new rig for each case, so every one starts from the engine's own lengths and not from
    // those the case before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " to " + c.second);
        DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddPelagrixTargetSizeControls(cat); });
        auto* lenMin = d.In(d.rows, &d.md.m_dSharkLenMin);
        auto* lenMax = d.In(d.rows, &d.md.m_dSharkLenMax);
        ASSERT_NE(lenMin, nullptr);
        ASSERT_NE(lenMax, nullptr);
        EXPECT_NE(Find(d.rows, "to"), nullptr);
        // In the second case 5.0 stands in the shortest length until 1.5 arrives in the longest;
        // the handler then finds 5.0 and 1.5 and swaps them.
        PanelRig::Type(lenMin, c.first);
        PanelRig::Type(lenMax, c.second);
        EXPECT_EQ(d.md.m_dSharkLenMin, c.lenMin);
        EXPECT_EQ(d.md.m_dSharkLenMax, c.lenMax);
        // The limits are calculated from the lengths, so they are compared with a rounding
        // allowance, while the lengths themselves must match exactly.
        EXPECT_DOUBLE_EQ(d.md.MD_TgtSzMin0, c.min0);
        EXPECT_DOUBLE_EQ(d.md.MD_TgtSzMin1, c.min1);
        EXPECT_DOUBLE_EQ(d.md.MD_TgtSzMax0, c.max0);
        EXPECT_DOUBLE_EQ(d.md.MD_TgtSzMax1, c.max1);
        // The size rows of the advanced panel show the limits in force.
        EXPECT_EQ(d.In(d.Tracking(), &d.md.MD_TgtSzMax1)->GetWindowText(), Oru::Format("%.2f", c.max1));
        // Just the opening of the event is looked for here; the next test checks its numbers.
        EXPECT_TRUE(d.Logged("MD:Shark Tgt Size Changed \t from: "));
    }
}

TEST(DetectRows, SharkLengthEventShowsTheLengthsBeforeAndAfter)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddPelagrixTargetSizeControls(cat); });
    // The shortest length starts at 1.5, so typing 1.0 into the longest gives 1.5 - 1.0. That
    // unordered pair is the "from" part of the event, and the swapped pair 1.0 - 1.5 is the "to"
    // part.
    PanelRig::Type(d.In(d.rows, &d.md.m_dSharkLenMax), "1.0");
    EXPECT_TRUE(d.Logged("MD:Shark Tgt Size Changed \t from: " + Oru::Format("%8.3f - %8.3f\n", 1.5, 1.0) +
                         " \t\t\t to  : " + Oru::Format("%8.3f - %8.3f\n", 1.0, 1.5) + "\n"))
        << d.Log();
}

// ---- quick set ----

TEST(DetectRows, QuickSetChoicesSetTheirSizesAndNameThemInTheEvent)
{
    struct Case {
        int index;
        double min0, min1; // -1: left as they were
        double max0, max1;
        const char* name;
    };
    const Case cases[] = {
        {0, 0.075, 0.15, 10.0, 20.0, "Small"},
        {1, 0.3, 0.35, 3.0, 3.5, "Medium"},
        {2, 0.6, 0.65, 10.0, 20.0, "Large"},
        {3, -1, -1, 10.0, 20.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddTgtQuickSetControls(nullptr, cat); });
        ASSERT_NE(PanelsOf(d.md).m_quickSetCombo, nullptr);
        // The panels keep a pointer to the combo for refilling it later; it must be the very
        // control placed in this category.
        EXPECT_EQ(PanelsOf(d.md).m_quickSetCombo, Bound(d.rows, &d.md.MD_TgtQuickSet, ECT_COMBO));
        // Starting sizes that no choice uses, so a size left alone can be told from one that was
        // set. The last choice must keep 0.11 and 0.22 and still move the largest sizes to 10 and
        // 20.
        d.md.MD_TgtSzMin0 = 0.11;
        d.md.MD_TgtSzMin1 = 0.22;
        d.md.MD_TgtSzMax0 = 1.0;
        d.md.MD_TgtSzMax1 = 2.0;
        // Starts on a neighbouring entry, so the click is a real change: for index 3 the start is
        // (3 + 1) % 4 = 0.
        d.md.MD_TgtQuickSet = (c.index + 1) % 4;
        PanelRig::Choose(PanelsOf(d.md).m_quickSetCombo, c.index);
        EXPECT_EQ(d.md.MD_TgtQuickSet, c.index);
        // A negative value in the table stands for the starting size set above.
        EXPECT_EQ(d.md.MD_TgtSzMin0, c.min0 < 0 ? 0.11 : c.min0);
        EXPECT_EQ(d.md.MD_TgtSzMin1, c.min1 < 0 ? 0.22 : c.min1);
        EXPECT_EQ(d.md.MD_TgtSzMax0, c.max0);
        EXPECT_EQ(d.md.MD_TgtSzMax1, c.max1);
        // Both categories of the advanced panel show the sizes in force.
        for (const char* name : {"Target Tracking", "More Movement Detection"})
            EXPECT_EQ(d.In(Cat(d.adv, name), &d.md.MD_TgtSzMax1)->GetWindowText(), Oru::Format("%.2f", c.max1)) << name;
        EXPECT_TRUE(d.Logged(std::string("MD:Tgt Quick Set Size Changed: ") + c.name + "\n")) << d.Log();
    }
}

TEST(DetectRows, QuickSetEntriesFollowTheUnitSystemAndKeepTheChoice)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddTgtQuickSetControls(nullptr, cat); });
    CECombo* combo = PanelsOf(d.md).m_quickSetCombo;
    ASSERT_NE(combo, nullptr);
    // "XL Targets" shows the large class's length.
    const std::vector<std::string> metric = {"Small Targets (" + EUnits::Get(0, 0.15, "%0.2lf", 1) + ")",
                                             "Medium Targets (" + EUnits::Get(0, 0.3, "%0.2lf", 1) + ")",
                                             "Large Targets (" + EUnits::Get(0, 0.6, "%0.2lf", 1) + ")",
                                             "XL Targets (" + EUnits::Get(0, 0.6, "%0.2lf", 1) + ")"};
    // Holds only while the metric system is in force at the start; the expected texts are built
    // with whatever system is current at that moment.
    EXPECT_EQ(PanelRig::Entries(combo), metric);
    // Written out because the list above comes from the same unit conversion as the entries, so a
    // mistake there would show on both sides and pass.
    EXPECT_EQ(metric[0], "Small Targets (0.15m)");

    // Written to the field without touching the combo. The refill that follows the unit change has
    // to take the choice from here.
    d.md.MD_TgtQuickSet = 2;
    {
        // The constructor broadcasts the change, so the combo has been refilled by the time the
        // entries are read on the next line.
        UnitSystem imperial(EUnits::IMPERIAL);
        const std::vector<std::string> entries = PanelRig::Entries(combo);
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0], "Small Targets (" + EUnits::Get(0, 0.15, "%0.2lf", 1) + ")");
        EXPECT_EQ(entries[3], "XL Targets (" + EUnits::Get(0, 0.6, "%0.2lf", 1) + ")");
        // 0.15 m is about 5.9 inches, shown as a whole 6 although the format passed in asks for
        // two decimals.
        EXPECT_EQ(entries[0], "Small Targets (6in)");
        for (const std::string& e : entries)
            EXPECT_EQ(e.find("m)"), std::string::npos) << e;
        EXPECT_EQ(d.md.MD_TgtQuickSet, 2);
        // The combo must show the refilled text of entry 2, not the metric text it had before.
        EXPECT_EQ(combo->GetSel(), entries[2]);
        EXPECT_EQ(d.md.m_sUnits, EUnits::Get(0));
    }
    // Leaving the block restored the previous system and broadcast it, which refilled the list a
    // second time.
    EXPECT_EQ(PanelRig::Entries(combo), metric);
    EXPECT_EQ(d.md.MD_TgtQuickSet, 2);
}

TEST(DetectRows, QuickSetWithoutItsRowFillsNothing)
{
    EngineRig rig;
    // No panel is built in this test, so the panels object has no combo to fill.
    ASSERT_EQ(PanelsOf(*rig.md).m_quickSetCombo, nullptr);
    rig.md->MD_TgtQuickSet = 3;
    // The broadcast comes first and the direct call after it; both have to cope with the null
    // combo. Declared after the rig, so the restoring broadcast also runs while the engine still
    // exists.
    UnitSystem imperial(EUnits::IMPERIAL);
    PanelsOf(*rig.md).FillTgtQuickSet();
    EXPECT_EQ(rig.md->MD_TgtQuickSet, 3);
}

// ---- counters ----

// Each builder's row: label, colour button, count, on one row; the button opens the chooser for its type
// and the new colour becomes the swatch the button shows.
TEST(DetectRows, EachCounterRowShowsItsTypeAndChoosesItsColour)
{
    using Builder = void (CLumMDPanels::*)(CECtrl*, CCtrlCat*);
    struct Case {
        Builder build;
        int type;
        const char* label;
        const char* tip;
        const char* caption;
    };
    const Case cases[] = {
        {&CLumMDPanels::AddProbableTargetsDetectedControls, TGT_PROBABLE, "Probable",
         "Number of probable targets detected", "Colour for probable targets"},
        {&CLumMDPanels::AddLargeTargetsDetectedControls, TGT_LARGE, "Large", "Number of large targets detected",
         "Colour for large targets"},
        {&CLumMDPanels::AddSmallTargetsDetectedControls, TGT_SMALL, "Small", "Number of small targets detected",
         "Colour for small targets"},
        {&CLumMDPanels::AddTidalDriftTargetsDetectedControls, TGT_TIDAL, "Tidal/Drift",
         "Number of targets moving with the tide detected", "Colour for tidal targets"},
        {&CLumMDPanels::AddPossibleTargetsDetectedControls, TGT_POSSIBLE, "Possible",
         "Number of possible targets detected", "Colour for possible targets"},
        {&CLumMDPanels::AddPotentialTargetsDetectedControls, TGT_POTENTIAL, "Potential",
         "Number of out of potential targets detected", "Colour for potential targets"},
        {&CLumMDPanels::AddGroupTargetsDetectedControls, TGT_GROUP, "Group",
         "Number of targets detected that are probably fish", "Colour for group targets"},
        {&CLumMDPanels::AddSharkTargetsDetectedControls, TGT_SHARK, "Probable",
         "Num. tgts with a high probability of being sharks", "Colour for Shark targets"},
        {&CLumMDPanels::AddRayBaitballTargetsDetectedControls, TGT_RAY, "Ray/Baitball",
         "Num. tgts with a high probability of being a ray or baitball", "Colour for Ray/baitball targets"},
    };
    DetectRig d([&](CLumMD& md, CCtrlCat* cat) {
        for (const Case& c : cases) {
            (PanelsOf(md).*c.build)(nullptr, cat);
            // Ends the row after each builder, so the position checks below compare controls of
            // one builder.
            cat->NewLn();
        }
    });
    const std::vector<CECtrl*> all = Ctrls(d.rows);
    // Three controls per builder, so nine builders give 27, and builder i owns 3i to 3i + 2. The
    // indexing below relies on this count, hence the assertion.
    ASSERT_EQ(all.size(), 3 * std::size(cases));
    const COLORREF chosen = 0x2468AC;
    // Stays in place for the whole loop, so that each click gets its colour at once instead of
    // waiting for an operator.
    ColourAnswer answer(chosen);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        CECtrl* label = all[3 * i];
        auto* button = static_cast<CEBtn*>(all[3 * i + 1]);
        CECtrl* count = all[3 * i + 2];
        EXPECT_EQ(label->m_text, c.label);
        EXPECT_EQ(label->m_tip, c.tip);
        EXPECT_EQ(label->m_rect.Width(), 102);
        EXPECT_EQ(button->m_ctlType, ECT_BTN);
        EXPECT_EQ(button->m_tip, "Click to set colour");
        EXPECT_EQ(button->m_rect.Width(), 16);
        // The button's style points at the engine's own brush for the type, so it has no colour of
        // its own to keep in step.
        EXPECT_EQ(button->m_style.brush, &d.md.m_tgtBrushes[c.type]);
        EXPECT_EQ(count->m_ctlType, ECT_LABEL);
        EXPECT_EQ(count->m_pVal, &d.md.m_iTgtCounts[c.type]);
        EXPECT_EQ(label->m_rect.top, count->m_rect.top);
        // The added 1 lets two controls touch but not overlap: a right edge of 112 passes with the
        // next left edge at 112 and fails at 111.
        EXPECT_LT(label->m_rect.right, button->m_rect.left + 1);
        EXPECT_LT(button->m_rect.right, count->m_rect.left + 1);

        // Cleared so that a button which opens no chooser is caught, instead of passing on the
        // caption of the row before.
        answer.asked.clear();
        PanelRig::Click(button);
        EXPECT_EQ(answer.asked, c.caption);
        EXPECT_EQ(d.md.MD_TgtCols[c.type], chosen);
    }
}

TEST(DetectRows, TheSharkFlagRenamesOnlyTheProbableRow)
{
    DetectRig d(
        [](CLumMD& md, CCtrlCat* cat) {
            PanelsOf(md).AddProbableTargetsDetectedControls(nullptr, cat);
            PanelsOf(md).AddSharkTargetsDetectedControls(nullptr, cat);
        },
        [](EngineRig& rig) { SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true); });
    const std::vector<CECtrl*> all = Ctrls(d.rows);
    // Two rows of three controls: index 0 is the label of the probable row and index 3 that of the
    // shark row.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0]->m_text, "Single");
    EXPECT_EQ(all[0]->m_tip, "Number of individual \napprently self-propelled \ntargets detected");
    EXPECT_EQ(all[3]->m_text, "Probable");
    EXPECT_EQ(all[3]->m_tip, "Num. tgts with a high probability of being sharks");
}

TEST(DetectRows, CounterGroupsListTheirTypesUnderOneTitle)
{
    using Builder = void (CLumMDPanels::*)(CECtrl*, CCtrlCat*);
    struct Case {
        const char* name;
        Builder build;
        std::vector<int> types;
        int perRow;
    };
    const Case cases[] = {
        {"two a row",
         &CLumMDPanels::AddTargetsDetectedControls,
         {TGT_PROBABLE, TGT_SMALL, TGT_POTENTIAL, TGT_LARGE, TGT_POSSIBLE, TGT_TIDAL},
         2},
        {"one a row",
         &CLumMDPanels::AddAllTargetsDetectedControls,
         {TGT_SHARK, TGT_GROUP, TGT_PROBABLE, TGT_POTENTIAL, TGT_POSSIBLE, TGT_SMALL, TGT_LARGE, TGT_TIDAL},
         1},
        {"pelagrix", &CLumMDPanels::AddPelagrixTargetsDetectedControls, {TGT_SHARK, TGT_GROUP, TGT_PROBABLE}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectRig d([&](CLumMD& md, CCtrlCat* cat) { (PanelsOf(md).*c.build)(nullptr, cat); });
        // Compares order as well as content, since the types come back in the order their labels
        // were placed.
        EXPECT_EQ(CounterTypes(d.rows, d.md), c.types);
        const std::vector<CECtrl*> all = Ctrls(d.rows);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front()->m_text, "Targets Detected: ");
        // Asks for the second match; null means the title was placed once, although several
        // counters were added under it.
        EXPECT_EQ(Find(d.rows, "Targets Detected: ", 1), nullptr);
        // One a row, the full list leaves an empty row after its third counter.
        if (c.types.size() == 8) {
            // Index 0 is the title and each counter takes three controls, so 1, 4, 7, 10 and 13
            // are the labels of the first five counters. The step from the first to the second is
            // one row; from the third to the fourth it must be two, and after that one again.
            const int row = all[4]->m_rect.top - all[1]->m_rect.top;
            EXPECT_GT(row, 0);
            EXPECT_EQ(all[10]->m_rect.top - all[7]->m_rect.top, 2 * row);
            EXPECT_EQ(all[13]->m_rect.top - all[10]->m_rect.top, row);
        }
        // The first counter of a row starts at x 10; a second sits on the same row, 5 further on than the
        // catalogue's own gap between two controls.
        const int gap = all[2]->m_rect.left - all[1]->m_rect.right;
        for (size_t i = 0; i < c.types.size(); ++i) {
            CECtrl* label = all[1 + 3 * i];
            if (i % c.perRow == 0) {
                EXPECT_EQ(label->m_rect.left, all.front()->m_rect.left) << i;
            } else {
                // The control just before this label, which is the count of the counter before:
                // for i = 1 that is index 3.
                CECtrl* prevCount = all[1 + 3 * i - 1];
                EXPECT_EQ(label->m_rect.top, prevCount->m_rect.top) << i;
                EXPECT_EQ(label->m_rect.left, prevCount->m_rect.right + gap + 5) << i;
            }
        }
    }
}

// ---- composed rows ----

TEST(DetectRows, OperatorScreenRowsCarryTheSizesTheFramesAndTheirCounters)
{
    using Builder = void (CLumMDPanels::*)(CECtrl*, CCtrlCat*, bool);
    // Orders as placed. The two-column list runs along each row, so its neighbours here stand side
    // by side on the screen.
    const std::vector<int> two = {TGT_PROBABLE, TGT_SMALL, TGT_POTENTIAL, TGT_LARGE, TGT_POSSIBLE, TGT_TIDAL};
    const std::vector<int> all = {TGT_SHARK,    TGT_GROUP, TGT_PROBABLE, TGT_POTENTIAL,
                                  TGT_POSSIBLE, TGT_SMALL, TGT_LARGE,    TGT_TIDAL};
    const std::vector<int> pelagrix = {TGT_SHARK, TGT_GROUP, TGT_PROBABLE};
    struct Case {
        const char* name;
        Builder build;
        bool more; // the advanced panel asked for the full list before
        bool showDrift;
        std::vector<int> types;
        bool drift;
    };
    const Case cases[] = {
        {"tidora", &CLumMDPanels::AddTidoraStdTgtDetectedCtrls, false, false, two, false},
        {"tidora with drift", &CLumMDPanels::AddTidoraStdTgtDetectedCtrls, false, true, two, true},
        {"pelagrix", &CLumMDPanels::AddPelagrixSpecificCtrls, false, false, pelagrix, false},
        {"pelagrix, full list", &CLumMDPanels::AddPelagrixSpecificCtrls, true, true, all, false},
        {"side view", &CLumMDPanels::AddSideViewTgtDetectedCtrls, false, true, two, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built on a panel of their own: the advanced panel would set the full-list flag.
        EngineRig rig;
        CLumMD& md = *rig.md;
        // This test does without DetectRig, so it has to leave click-and-track itself before
        // building rows.
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, false);
        // Must be set before the builder runs, since the builder picks the short or the full
        // counter list by it.
        PanelsOf(md).m_bMoreMDCtrls = c.more;
        // Declared after the rig so that it is destroyed first, while the engine that refers to
        // its controls is still there.
        PanelRig::Panel screen{"Screen"};
        CCtrlCat* cat = screen.GetCat("Rows", CAT_PLAIN, 0, 2);
        (PanelsOf(md).*c.build)(nullptr, cat, c.showDrift);
        screen.Show();
        EXPECT_NE(Find(cat, "Target Data"), nullptr);
        EXPECT_NE(Bound(cat, &md.MD_ShowTgts, ECT_COMBO), nullptr);
        for (const void* size :
             {static_cast<const void*>(&md.MD_TgtSzMin0), static_cast<const void*>(&md.MD_TgtSzMax1)})
            EXPECT_NE(Bound(cat, size, ECT_EDIT), nullptr);
        auto* frames = Bound<CEEdit>(cat, &md.m_iPersistFramesCtrl, ECT_EDIT);
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->m_min, 1);
        EXPECT_EQ(frames->m_max, 100);
        EXPECT_EQ(CounterTypes(cat, md), c.types);
        // In the "pelagrix, full list" case drift is asked for and still not expected: that
        // builder places no thresholds whatever the argument says.
        EXPECT_EQ(Bound(cat, &md.m_dTidalThresh, ECT_EDIT) != nullptr, c.drift);
        EXPECT_EQ(Bound(cat, &md.m_dOtherThresh, ECT_EDIT) != nullptr, c.drift);
    }
}

// The advanced panel's target rows by mode: the layouts' sizes even in pipe tracking, the tide's rows only
// outside the turbine layout, and in pipe tracking the tracked target instead of counters.
TEST(DetectRows, TheAdvancedPanelsTargetRowsFollowTheModeAndLayout)
{
    struct Case {
        const char* name;
        uint8_t pipe, tidora, shark;
        bool sizes, tide, counters;
    };
    const Case cases[] = {
        {"detection", 0, 0, 0, true, true, true},
        {"turbine layout", 0, 1, 0, true, false, true},
        {"pipe tracking", 1, 0, 0, false, false, false},
        {"pipe tracking, turbine layout", 1, 1, 0, true, false, false},
        {"pipe tracking, shark edition", 1, 0, 1, true, false, false},
    };
    // The table comes down to three rules: sizes are missing only in pipe tracking with neither
    // the turbine layout nor the shark edition, the tide's rows need both detection and the
    // ordinary layout, and counters need detection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectRig d({}, [&](EngineRig& rig) {
            SetTrackingFlag(rig.task, &TrackingFlags::pipeTracking, c.pipe);
            // Engine and task each hold this flag, so both are set together; the rows would
            // otherwise be built from two different layouts.
            rig.md->m_bTidoraMode = rig.task.m_bTidoraMode = c.tidora;
            SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, c.shark);
        });
        for (const char* name : {"Target Tracking", "More Movement Detection"}) {
            SCOPED_TRACE(name);
            const CCtrlCat* cat = Cat(d.adv, name);
            EXPECT_NE(Find(cat, "Target Data"), nullptr);
            EXPECT_EQ(Bound(cat, &d.md.MD_TgtSzMin0, ECT_EDIT) != nullptr, c.sizes);
            EXPECT_EQ(Bound(cat, &d.rig.task.TidalFlow.x, ECT_EDIT) != nullptr, c.tide);
            EXPECT_EQ(!CounterTypes(cat, d.md).empty(), c.counters);
            // Takes the place of the counters in pipe tracking, so exactly one of the two is
            // expected in a category.
            EXPECT_EQ(Find(cat, "Reset Targets") != nullptr, bool(c.pipe));
        }
        // The panel's own rows of "Target Tracking" show and persist as well: only the other category tells.
        const CCtrlCat* more = Cat(d.adv, "More Movement Detection");
        EXPECT_EQ(Bound(more, &d.md.m_iPersistFramesCtrl, ECT_EDIT) != nullptr, c.counters);
        EXPECT_EQ(Bound(more, &d.md.MD_ShowTgts, ECT_COMBO) != nullptr, !c.pipe);
    }
}

TEST(DetectRows, TheFramesFieldTakesOneToAHundredAndLogsTheFramesInForce)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddValidTargetFramesControls(nullptr, cat); });
    auto* frames = d.In(d.rows, &d.md.m_iPersistFramesCtrl);
    ASSERT_NE(frames, nullptr);
    EXPECT_NE(Find(d.rows, "Minimum Num Frames for Valid Target ID"), nullptr);
    // The edit is bound to m_iPersistFramesCtrl, while m_iPersistFrames is the value in force,
    // which the handler updates. Giving the latter a value of its own shows which of the two the
    // event reports.
    d.md.m_iPersistFrames = 4;
    PanelRig::Type(frames, "7");
    EXPECT_EQ(d.md.m_iPersistFramesCtrl, 7);
    EXPECT_EQ(d.md.m_iPersistFrames, 7);
    // One above the field's maximum of 100: the entry is refused and the 7 typed before stays.
    PanelRig::Type(frames, "101");
    EXPECT_EQ(d.md.m_iPersistFramesCtrl, 7);
    // The event carries 4, the frames in force when the handler started, not the 7 just typed.
    EXPECT_TRUE(d.Logged("MD:OnPersistFramesChange: 4\n"));
}

// ---- distances, speed, groups, tide ----

TEST(DetectRows, DistanceSpeedAndGroupHandlersOnlyLogTheNewValue)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) {
        PanelsOf(md).AddMaxExpectedSpeedControls(cat);
        PanelsOf(md).AddUseGroupsControls(nullptr, cat);
        PanelsOf(md).AddEarlyWarningControls(nullptr, cat);
    });
    // The turbine distance and proximity rows come from the advanced panel itself; the other edits
    // are in "Rows".
    CCtrlCat* turbines = Cat(d.adv, "Turbine Setup");
    struct Case {
        CEEdit* edit;
        const char* typed;
        double* field;
        double value;
        // The number formats differ between handlers: the first two events print 2.5 and 3.25 as
        // short as possible, the last two print six decimals.
        std::string event;
    };
    const Case cases[] = {
        {d.In(d.rows, &d.md.MD_TgtMaxSpeed), "2.5", &d.md.MD_TgtMaxSpeed, 2.5, "MD:Tgt Max Speed Changed: 2.5\n"},
        {d.In(turbines, &d.md.DistSonarTurbine), "3.25", &d.md.DistSonarTurbine, 3.25,
         "MD:Dist Turbines Changed: 3.25\n"},
        {d.In(turbines, &d.md.ProximityDist), "7.3", &d.md.ProximityDist, 7.3,
         "MD:Proximity Dist (Collision Risk Warning) Changed: 7.300000\n"},
        {d.In(d.rows, &d.md.EarlyWarningDist), "25", &d.md.EarlyWarningDist, 25.0,
         "MD:Early Warning (Collision Alert Zone) Dist Changed: 25.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // A lookup that found nothing put a null in the table, so this has to come before typing.
        ASSERT_NE(c.edit, nullptr);
        PanelRig::Type(c.edit, c.typed);
        EXPECT_EQ(*c.field, c.value);
        EXPECT_TRUE(d.Logged(c.event)) << d.Log();
    }
    auto* speed = d.In(d.rows, &d.md.MD_TgtMaxSpeed);
    // Outside the range the field takes, so the 2.5 from the table above stays.
    PanelRig::Type(speed, "31");
    EXPECT_EQ(d.md.MD_TgtMaxSpeed, 2.5);

    auto* groups = Find<CECheck>(d.rows, "Use Groups");
    ASSERT_NE(groups, nullptr);
    // Groups start switched off, so the first click gives ON and the second OFF.
    PanelRig::Click(groups);
    EXPECT_EQ(d.md.m_bUseGroups, 1);
    PanelRig::Click(groups);
    EXPECT_EQ(d.md.m_bUseGroups, 0);
    const std::string log = d.Log();
    EXPECT_NE(log.find("MD: Enable Groups ON\n"), std::string::npos);
    EXPECT_NE(log.find("MD: Enable Groups OFF\n"), std::string::npos);
}

// The early-warning switch is the task's collision alert switch, written under the task's lock.
TEST(DetectRows, TheProximityAlertSwitchIsTheTasksCollisionAlert)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) { PanelsOf(md).AddEarlyWarningControls(nullptr, cat); });
    auto* check = Find<CECheck>(d.rows, "Proximity Alert Distance");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->m_pVal, &d.rig.task.m_bUseCollisionAlert);
    // The control is handed the task's lock along with the field; a switch bound without it would
    // change the value while the task may be reading it.
    EXPECT_EQ(check->m_mutex, &d.rig.task.m_mainLock);
    EXPECT_EQ(check->m_rect.Width(), 113 + 64 + 32);
    // The test does not depend on the starting state, just on one click changing it.
    const int before = d.rig.task.m_bUseCollisionAlert;
    PanelRig::Click(check);
    EXPECT_NE(d.rig.task.m_bUseCollisionAlert, before);
    auto* unit = Bound(d.rows, &d.md.m_sUnits, ECT_LABEL);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetText(), "m");
}

TEST(DetectRows, DriftThresholdsStayWithinZeroAndOne)
{
    DetectRig d([](CLumMD& md, CCtrlCat* cat) {
        PanelsOf(md).AddAdvTidalDriftControls(nullptr, cat, false);
        PanelsOf(md).AddAdvTidalDriftControls(nullptr, cat, true);
    });
    // Without show nothing is added.
    EXPECT_EQ(Ctrls(d.rows).size(), 4u);
    auto* tidal = d.In(d.rows, &d.md.m_dTidalThresh);
    auto* other = d.In(d.rows, &d.md.m_dOtherThresh);
    ASSERT_NE(tidal, nullptr);
    ASSERT_NE(other, nullptr);
    PanelRig::Type(tidal, "0.9");
    // Above 1, so it is refused and the threshold keeps its starting value of 0.6.
    PanelRig::Type(other, "1.5");
    EXPECT_EQ(d.md.m_dTidalThresh, 0.9);
    EXPECT_EQ(d.md.m_dOtherThresh, 0.6);
}

// A tidal flow typed into the task's row reaches the engine, which logs it and moves its zones at the
// next proximity pass.
TEST(DetectRows, ATidalFlowChangeIsLoggedAndAsksTheZonesToMove)
{
    DetectRig d;
    ASSERT_NE(d.rig.task.TidalXCtrl, nullptr);
    d.rig.task.Override = 1;
    // Set so that both effects can be seen: the handler copies the current back edge (2) over the
    // previous one, which starts as no edge, and raises the replace flag from 0.
    d.md.m_iEZBackCur = 2;
    d.md.m_iEZBackPrev = CLumMD::kNoEdge;
    d.md.m_bEZReplace = 0;
    PanelRig::Type(static_cast<CEEdit*>(d.rig.task.TidalXCtrl), "0.5");
    PanelRig::Type(static_cast<CEEdit*>(d.rig.task.TidalYCtrl), "-1");
    EXPECT_EQ(d.md.m_iEZBackPrev, 2);
    EXPECT_EQ(d.md.m_bEZReplace, 1);
    // This is the event of the second entry: only then do x and y both hold their typed values.
    EXPECT_TRUE(d.Logged("MD:Tidal Flow Changed (x,y): 0.500000 -1.000000\n")) << d.Log();
}
