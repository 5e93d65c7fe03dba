// Tests of CEVal: typed-text validation, value text, storing text and values, clamping, locks and callbacks.
#include "core/base/OruReport.h"
#include "core/base/SafeVal.h"
#include "core/controls/EVal.h"
#include "core/math/EUnits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets the global unit system for one scope. The destructor puts the earlier value back even when
// a failed ASSERT leaves the test early, so later tests don't inherit it.
struct UnitSystem {
    // Member initializers run before the constructor body, so this captures the value from before
    // the switch.
    int old = EUnits::system;
    explicit UnitSystem(int s) { EUnits::system = s; }
    ~UnitSystem() { EUnits::system = old; }
};

// Collects alarms raised during a test.
struct AlarmTap {
    std::vector<Oru::Report> alarms;
    // The hook captures this, so the tap must stay at one address while it is set. The destructor
    // clears the hook rather than restoring an earlier one, so taps can't be nested.
    AlarmTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm)
                alarms.push_back(r);
        });
    }
    ~AlarmTap() { Oru::SetReportHook(nullptr); }
};

// Binds a fresh control to var, so the type of var picks the rules applied to the text. The result
// is whatever the validator left in err; ok comes back through the reference.
template <class T> std::string Check(T& var, const std::string& text, bool& ok)
{
    CEVal v;
    v.Init(&var);
    std::string err = "untouched";
    ok = v.IsValidText(text, err) != 0;
    return err;
}

} // namespace

TEST(EVal, IsValidTextMessages)
{
    char c = 0;
    short s = 0;
    int i = 0;
    unsigned short us = 0;
    unsigned int ui = 0;
    double d = 0;
    bool ok = false;
    struct Case {
        std::string err;
        bool ok;
        bool wantOk;
        const char* wantErr;
    };
    std::vector<Case> cases;
    // The Check call in the argument list runs before this body, so ok, captured by reference,
    // already holds the result for the same row.
    auto add = [&](std::string e, bool wantOk, const char* wantErr) { cases.push_back({e, ok, wantOk, wantErr}); };
    // A space is refused after the number but accepted before it, and an integer may carry a
    // fraction.
    add(Check(i, "12 ", ok), false, "Not Valid Integer");
    add(Check(i, " 12", ok), true, nullptr);
    add(Check(i, "1.9", ok), true, nullptr);
    add(Check(i, "", ok), false, "Not Valid Integer");
    add(Check(i, "1-2", ok), false, "Not Valid Integer");
    add(Check(c, "128", ok), false, "Not in numerical range -128 to 127");
    add(Check(s, "-32769", ok), false, "Not in numerical range -32768 to 32767");
    add(Check(us, "-1", ok), false, "Not in numerical range 0 to 65535");
    add(Check(us, "x", ok), false, "Not Valid Unsigned Integer");
    // 4294967296 is 2^32, one more than an unsigned int can hold.
    add(Check(ui, "4294967296", ok), false, "Not in numerical range 0 to 4294967295");
    add(Check(d, "1.5E3", ok), true, nullptr);
    add(Check(d, "abc", ok), false, "Not Valid Floating Point Number");
    add(Check(d, "nan", ok), false, "Not Valid Floating Point Number");
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cases[k].ok, cases[k].wantOk);
        // A null wantErr marks a row whose message isn't compared.
        if (cases[k].wantErr) {
            EXPECT_EQ(cases[k].err, cases[k].wantErr);
        }
    }

    std::string text;
    CEVal t;
    t.Init(&text);
    std::string err;
    EXPECT_TRUE(t.IsValidText("anything at all 12 ", err));
}

TEST(EVal, UserRangeIncludesItsBounds)
{
    double d = 0;
    CEVal v;
    v.Init(&d);
    v.SetRange(0, 10);
    std::string err;
    EXPECT_TRUE(v.IsValidText("10", err));
    EXPECT_FALSE(v.IsValidText("10.0001", err));
    EXPECT_EQ(err, "Not in user specified range 0 to 10");
}

TEST(EVal, ImperialLengthIsStoredInMetres)
{
    UnitSystem imperial(1);
    int i = 0;
    CEVal v;
    v.Init(&i);
    v.m_unit = EUnits::LENGTH;
    // The range admits the single value 3, so the text passes only if it is converted and
    // truncated before the range check; 10 or 3.048 would fail.
    v.SetRange(3, 3);
    std::string err;
    EXPECT_TRUE(v.IsValidText("10", err)) << err; // 3.048 m truncated to 3
    v.SetText("10");
    EXPECT_EQ(i, 3);
}

TEST(EVal, ValueTexts)
{
    // The marker value gives a text instead of a number, and its spelling differs between the
    // plain call and the one with a length unit.
    double d = ORU_NO_DATA;
    CEVal v;
    v.Init(&d);
    EXPECT_EQ(v.GetText(0), "No Data");
    v.m_unit = EUnits::LENGTH;
    EXPECT_EQ(v.GetText(1), "No data");

    float f = 2.5f;
    CEVal fv;
    fv.Init(&f);
    EXPECT_EQ(fv.GetText(0), "2.5");
    // A set number of decimals pads with zeros; before it was set, the same value came out as 2.5.
    fv.m_decimals = 3;
    EXPECT_EQ(fv.GetText(0), "2.500");

    UnitSystem metric(0);
    double len = 12.5;
    CEVal lv;
    lv.Init(&len);
    lv.m_unit = EUnits::LENGTH;
    lv.m_decimals = 1;
    EXPECT_EQ(lv.GetText(1), "12.5m");

    // Above INT32_MAX (2147483647), so any detour through a signed int would show as a negative
    // number.
    uint32_t big = 4000000000u;
    CEVal uv;
    uv.Init(&big);
    EXPECT_EQ(uv.GetText(0), "4000000000");
    EXPECT_EQ(uv.GetVal(), 4000000000.0);

    CEVal fixed;
    fixed.Init("Caption");
    EXPECT_EQ(fixed.GetText(1), "Caption");
}

TEST(EVal, SetTextStoresByType)
{
    int i = 0;
    CEVal iv;
    iv.Init(&i);
    iv.SetText("1.9");
    EXPECT_EQ(i, 1);

    double d = 0;
    CEVal dv;
    dv.Init(&d);
    dv.m_scale = 1000; // text shows kilo-units
    // The text is divided by the scale before storing: 1.5E3 is 1500, and 1500 / 1000 gives 1.5.
    dv.SetText("1.5E3");
    EXPECT_DOUBLE_EQ(d, 1.5);

    std::string s;
    CEVal sv;
    sv.Init(&s);
    sv.SetText("free text");
    EXPECT_EQ(s, "free text");
}

TEST(EVal, SetValRoundsHalfUpAndClampsToTheType)
{
    int i = 0;
    CEVal iv;
    iv.Init(&i);
    // Halves go towards plus infinity: 2.5 becomes 3 and -2.5 becomes -2. SetText differs, since
    // it cuts "1.9" down to 1.
    iv.SetVal(2.5);
    EXPECT_EQ(i, 3);
    iv.SetVal(-2.5);
    EXPECT_EQ(i, -2);
    iv.SetVal(1e12);
    EXPECT_EQ(i, INT32_MAX);

    unsigned char uc = 0;
    CEVal cv;
    cv.Init(&uc);
    cv.SetVal(300);
    EXPECT_EQ(uc, 255);
    cv.SetVal(-4);
    EXPECT_EQ(uc, 0);

    // A text outside the type is clamped as well, never wrapped.
    short s = 0;
    CEVal sv;
    sv.Init(&s);
    // Wrapping to 16 bits would give 70000 - 65536 = 4464.
    sv.SetText("70000");
    EXPECT_EQ(s, 32767);

    // AdjustVal returns the negated change actually made.
    uc = 250;
    // 250 + 10 is clamped to 255, so the change made is 5 and the result is -5.
    EXPECT_EQ(cv.AdjustVal(10), -5.0);
    EXPECT_EQ(uc, 255);
}

namespace {

class Target : public CObject {
public:
    int plain = 0, ints = 0, dbls = 0;
    double lastD = 0;
    void Plain() { ++plain; }
    void Int(int) { ++ints; }
    void Dbl(double v)
    {
        ++dbls;
        lastD = v;
    }
};

} // namespace

TEST(EVal, ExecuteRunsOnlyTheCallbacksSet)
{
    double d = 7.25;
    Target t;
    CEVal v;
    v.Init(&d);
    v.SetCallback(&t, &Target::Dbl);
    v.Execute();
    EXPECT_EQ(t.dbls, 1);
    EXPECT_EQ(t.lastD, 7.25);
    EXPECT_EQ(t.plain + t.ints, 0);

    CEVal none;
    none.Init(&d);
    // Set directly instead of through SetCallback, so there is a callback but no object to call it
    // on.
    none.m_cb0 = static_cast<CEVal::Cb0>(&Target::Plain);
    none.Execute(); // no object: nothing runs
    EXPECT_EQ(t.plain, 0);
}

// A control whose callback takes the control away (its page made again by the change): under AddressSanitizer any
// read of the freed control after the callback fails the test.
TEST(EVal, ACallbackMayDeleteItsOwnControl)
{
    struct Owner : CObject {
        CEVal* control = nullptr;
        double seen = 0;
        void Changed(double v)
        {
            // v is a copy, so it stays valid after the control is deleted.
            seen = v;
            delete control;
            control = nullptr;
        }
    };
    double d = 2.5;
    Owner owner;
    // On the heap because the callback deletes it; the test must not delete it again.
    owner.control = new CEVal;
    owner.control->Init(&d);
    owner.control->SetCallback(&owner, &Owner::Changed);
    owner.control->Execute();
    EXPECT_EQ(owner.control, nullptr);
    EXPECT_EQ(owner.seen, 2.5);
}

TEST(EVal, SafeValueLockHeldElsewhereIsReported)
{
    AlarmTap tap;
    CSafeInt si(5);
    CEVal v;
    v.Init(&si);
    // Init on a CSafeInt also makes that object the control's lock.
    EXPECT_EQ(v.m_mutex, &si);
    EXPECT_EQ(v.GetVal(), 5.0);

    std::atomic<bool> held{false}, release{false};
    std::thread worker([&] {
        si.Lock();
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        si.Unlock();
    });
    // Without this wait SetVal could run before the worker has the lock, and would then store 9.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    v.SetVal(9); // skipped
    // Released after SetVal has returned, so SetVal must give up by itself; waiting for the lock
    // would hang the test.
    release = true;
    worker.join();
    EXPECT_EQ(si.Get(), 5);
    // ASSERT, because the next line reads element 0.
    ASSERT_FALSE(tap.alarms.empty());
    EXPECT_EQ(tap.alarms[0].code, 31u);
}
