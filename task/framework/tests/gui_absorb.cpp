// Absorption calculator on a task window (offscreen): typed values, the method combo switching salinity and acidity, and the button writing the absorption gain only when plausible.
#include "core/tests/GuiFixture.h"

#include "core/controls/EBtn.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "platform/gui/Synth.h"
#include "task/framework/AbsCalc.h"
#include "task/framework/Task.h"

#include <gtest/gtest.h>

#include <string>

using TestGui::AlarmTap;
using TestGui::Pump;
using TestGui::Show;
namespace Synth = Gui::Synth;

namespace {

// Both overrides are empty because the task serves here only as a window with controls and a ping
// block.
class CalcTask : public CTask {
public:
    CalcTask() { COruWnd::m_name = "Absorption"; }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// Finds the n-th control of type T, counting from 0 in the order of ctrls. The count drops only
// when the cast succeeds, so other types do not use it up: n = 2 for CEEdit passes over two edits
// and returns the third. Null when there are too few.
template <class T> T* Nth(CTask& task, int n)
{
    for (CECtrl* c : task.ctrls)
        if (auto* t = dynamic_cast<T*>(c); t && n-- == 0)
            return t;
    return nullptr;
}

class AbsorbWnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A gain that none of the expected results equals, so the first write by the button shows.
        task.m_ping.AbsorbGain = 50;
        task.AddAbsorptionCalculatorCtrls(&task);
        Show(task, 400, 260);
        // Controls are picked by position, so these indices depend on the order in which the
        // calculator adds them; edit 1 is not used here.
        method = Nth<CECombo>(task, 0);
        temperature = Nth<CEEdit>(task, 0);
        salinity = Nth<CEEdit>(task, 2);
        acidity = Nth<CEEdit>(task, 3);
        calculate = Nth<CEBtn>(task, 0);
        // A fatal failure in SetUp keeps the test body from running with null pointers.
        ASSERT_TRUE(method && temperature && salinity && acidity && calculate);
    }

    void TypeInto(CEEdit* e, const std::string& text)
    {
        e->SetFocus();
        // Emptied first, so the typed text replaces the old value instead of joining it.
        e->SetWindowText("");
        Synth::Type(e, text);
        task.SetFocus(); // leaving the field commits it
        Pump();
    }
    void Choose(int entry)
    {
        Synth::MouseMove(method, CPoint(5, 5));
        Synth::ButtonDown(method, CPoint(5, 5));
        ASSERT_TRUE(method->m_list.IsWindowVisible());
        // A list row is taken as the closed combo's height plus 4, and the press lands 3 pixels
        // into it: with a height of 20, entry 2 is pressed at y = 2 * 24 + 3 = 51.
        Synth::ButtonDown(&method->m_list, CPoint(5, entry * (method->m_rect.Height() + 4) + 3));
        Synth::ButtonUp(method, CPoint(5, 5));
        Pump();
    }
    void Calculate()
    {
        Synth::MouseMove(calculate, CPoint(5, 5));
        Synth::ButtonDown(calculate, CPoint(5, 5));
        Synth::ButtonUp(calculate, CPoint(5, 5));
        Pump();
    }
    int16_t Gain()
    {
        // The gain is copied into the return value before the lock is released.
        CMutexLock hold(task.m_mainLock);
        return task.m_ping.AbsorbGain;
    }

    CalcTask task;
    CECombo* method = nullptr;
    CEEdit *temperature = nullptr, *salinity = nullptr, *acidity = nullptr;
    CEBtn* calculate = nullptr;
};

} // namespace

TEST_F(AbsorbWnd, TheButtonAppliesPlausibleResultsOnly)
{
    ASSERT_NE(task.m_absCalc, nullptr);
    EXPECT_EQ(method->GetSel(), "Francois and Garrison 1982");
    EXPECT_EQ(task.m_absSalinityEdit, salinity);
    EXPECT_EQ(task.m_absAcidityEdit, acidity);

    Calculate();
    EXPECT_EQ(Gain(), 170);

    struct Step {
        int method;
        const char* temperature;
        int gain; // what AbsorbGain holds afterwards
    } steps[] = {
        {0, "8", 177}, {2, "8", 180},  {1, "0", 180}, // about 211: refused, the last gain stays
        {0, "0", 180}, {0, "30", 184},
    };
    // The steps share one window, so each starts from the gain the previous one left; that is how
    // a refusal shows as an unchanged 180.
    for (const Step& s : steps) {
        Choose(s.method);
        TypeInto(temperature, s.temperature);
        Calculate();
        EXPECT_EQ(Gain(), s.gain) << "method " << s.method << " at " << s.temperature;
    }
}

TEST_F(AbsorbWnd, FisherSimmonsResetsAndLocksSalinityAndAcidity)
{
    // Both values differ from 35 and 8, so the reset below cannot pass by accident.
    TypeInto(salinity, "20");
    TypeInto(acidity, "7.5");
    EXPECT_EQ(task.m_absCalc->Salinity, 20.0);
    EXPECT_EQ(task.m_absCalc->Acidity, 7.5);

    Choose(0);
    EXPECT_EQ(task.m_absCalc->Method, CAbsCalc::FISHER_SIMMONS);
    EXPECT_EQ(task.m_absCalc->Salinity, 35.0);
    EXPECT_EQ(task.m_absCalc->Acidity, 8.0);
    EXPECT_EQ(salinity->GetWindowText(), "35");
    EXPECT_EQ(acidity->GetWindowText(), "8");
    EXPECT_EQ(salinity->m_flags & ECF_ENABLED, 0);
    EXPECT_EQ(acidity->m_flags & ECF_ENABLED, 0);

    Choose(2);
    EXPECT_NE(salinity->m_flags & ECF_ENABLED, 0);
    EXPECT_NE(acidity->m_flags & ECF_ENABLED, 0);
    EXPECT_EQ(task.m_absCalc->Salinity, 35.0); // switching back does not restore the typed values
}

TEST_F(AbsorbWnd, AcidityOutsideItsScaleIsRefused)
{
    AlarmTap tap;
    // 15 is refused with an alarm and the old 8 stays, while 14 and 0 are taken: both ends of the
    // scale belong to it.
    TypeInto(acidity, "15");
    EXPECT_EQ(task.m_absCalc->Acidity, 8.0);
    EXPECT_FALSE(tap.alarms.empty());
    TypeInto(acidity, "14");
    EXPECT_EQ(task.m_absCalc->Acidity, 14.0);
    TypeInto(acidity, "0");
    EXPECT_EQ(task.m_absCalc->Acidity, 0.0);
}

// Both handlers must return quietly while m_absCalc is null and leave the gain at its initial 50.
// A null parent window creates no calculator either.
TEST(AbsorbTask, NothingHappensWithoutTheCalculator)
{
    CalcTask task;
    task.OnCalculateAbsorption();
    task.OnAbsorptionMethodChanged();
    EXPECT_EQ(task.m_absCalc, nullptr);
    EXPECT_EQ(task.m_ping.AbsorbGain, 50);
    task.AddAbsorptionCalculatorCtrls(nullptr);
    EXPECT_EQ(task.m_absCalc, nullptr);
}
