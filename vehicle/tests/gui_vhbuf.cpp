// Sensor buffer window on Qt's offscreen platform: bars and bands by pixel, the period list reaching the vehicle, clearing and the import dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VhPageRig.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "platform/gui/Image.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhBuf.h"

using TestGui::Pump;

namespace {

// The pixel positions below follow from this size: with a height of 400 the bars run from 70 to
// 350, which is 280 pixels. A change to the page's layout has to be repeated here.
constexpr int kW = 420, kH = 400;
// Bars stand from the client top + 70 to its bottom - 50, 20 wide, 100 apart.
constexpr int kBarTop = 70, kBarBottom = kH - 50;
// Gives a column inside the bar: 30, 130, 230 and 330 for the reference point, position, heading
// and motion.
int BarX(int bar)
{
    return 30 + 100 * bar;
}

// The field is taken by reference, so the new node becomes the chosen source as well as a child.
// The caller gets the concrete type back to reach its buffer, but must not delete the node.
template <class N> N* Source(CVehicle& v, CNode*& field, const char* name)
{
    N* n = new N;
    n->name = name;
    v.crp.AddChild(n);
    field = n;
    return n;
}

// The three pointers are borrowed from the tree of v and are valid only as long as the nodes stay
// in it.
struct Ship {
    CVehicle v;
    CNdPos* pos;
    CNdGyro* gyro;
    CNdMru* mru;
    Ship()
    {
        v.COruWnd::m_name = "Ship";
        pos = Source<CNdPos>(v, v.crp.posNode, "GPS");
        gyro = Source<CNdGyro>(v, v.crp.gyroNode, "Gyro");
        mru = Source<CNdMru>(v, v.crp.mruNode, "MRU");
    }
    // Puts the record straight into the buffer without going through the vehicle's messages, so a
    // test decides exactly which times are held.
    void AddCrp(double t)
    {
        auto* s = new CSnsrCrp;
        s->time = t;
        v.crp.crpBuf.Add(s);
    }
};

std::unique_ptr<CVhBuf> OpenPage(const std::string& vehicle)
{
    return VhRig::Open<CVhBuf>("CVhBuf", vehicle, kW, kH);
}

void Render(CVhBuf& page, CImage& img)
{
    // Asks for a repaint first, so that the image shows the buffers as they are now and not as
    // they were last painted.
    page.RedrawWnd();
    EXPECT_TRUE(Gui::RenderWindow(&page, img));
}

// Middle row of bucket i of n in the bar.
int BandY(int i, int n)
{
    // Bucket 0 lies at the bottom. With 60 buckets it ends at 350 and starts at 350 - floor(280 /
    // 60 + 0.5) = 345, so its middle row is 347. The height is a double because whole-number
    // division would make the edges drift.
    const double h = kBarBottom - kBarTop;
    const int top = kBarBottom - int(std::floor((i + 1) * h / n + 0.5));
    const int bottom = kBarBottom - int(std::floor(i * h / n + 0.5));
    return (top + bottom) / 2;
}

// Answers the import dialog and keeps what it was asked.
struct DialogStub {
    // The dialog hook is a function without an object, so questions and answers pass through
    // statics. They keep their values from one click to the next, and calls goes on counting.
    static inline std::vector<std::string> answer;
    static inline std::string title, path, filter;
    static inline int calls = 0;
    static bool Open(const std::string& t, const std::string& p, std::vector<std::string>& paths,
                     const std::vector<Gui::FileFilter>& filters, CWnd*)
    {
        ++calls;
        title = t;
        path = p;
        filter = filters.empty() ? "" : filters[0].description + "|" + filters[0].patterns;
        paths = answer;
        // An empty answer plays the part of a cancelled dialog.
        return !answer.empty();
    }
};

// Looks a button up by its text, which must match exactly, and returns null if there is none. The
// control type is tested before the cast, since other controls may carry the same text.
CEBtn* Button(CVhBuf& page, const char* text)
{
    for (CECtrl* c : VhRig::Controls(page))
        if (c->m_ctlType == ECT_BTN && c->GetText() == text)
            return static_cast<CEBtn*>(c);
    return nullptr;
}

} // namespace

TEST(VhBuf, WithoutAVehicleNoBars)
{
    Ship ship;
    auto with = OpenPage("Ship");
    auto without = OpenPage("Nobody");
    ASSERT_NE(without, nullptr);
    CImage a, b;
    Render(*with, a);
    Render(*without, b);
    // Shows that the sampled pixel really hits a bar when there is a vehicle. Without it the loop
    // below could pass by looking in the wrong place.
    EXPECT_EQ(a.GetPixel(BarX(0), 200), Oru::grey);
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_NE(b.GetPixel(BarX(bar), 200), Oru::grey) << bar;
}

TEST(VhBuf, BandsShowExactlyTheSecondsHoldingRecords)
{
    Ship ship;
    // The choice covers both ends of the bar, two neighbours and single seconds in between, so a
    // band shifted or widened by one bucket would show.
    const std::vector<int> seconds = {0, 1, 5, 30, 59};
    for (int s : seconds)
        ship.AddCrp(1000.0 + s + 0.25);
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    CImage img;
    Render(*page, img);
    for (int i = 0; i < 60; ++i) {
        const bool held = std::find(seconds.begin(), seconds.end(), i) != seconds.end();
        // For example, second 30 is held, so bucket 30 must be green while 29 and 31 stay grey.
        EXPECT_EQ(img.GetPixel(BarX(0), BandY(i, 60)), held ? Oru::green : Oru::grey) << i;
    }
    // Sources with empty buffers stay grey; a source that is not chosen stays grey without texts.
    EXPECT_EQ(img.GetPixel(BarX(1), 200), Oru::grey);
    ship.v.crp.mruNode = nullptr;
    CImage bare;
    Render(*page, bare);
    EXPECT_EQ(bare.GetPixel(BarX(3), 200), Oru::grey);

    // A period of 0 turns the bars cyan.
    ship.v.SetBufPrd(0);
    CImage zero;
    Render(*page, zero);
    // Stops before the fourth bar, whose source was taken away above.
    for (int bar = 0; bar < 3; ++bar)
        EXPECT_EQ(zero.GetPixel(BarX(bar), 200), Oru::cyan) << bar;
}

TEST(VhBuf, CountTextAboveTheBar)
{
    Ship ship;
    // The 61 records span exactly 60 s, the full period, and all of them are expected to be kept.
    for (int i = 0; i < 61; ++i)
        ship.AddCrp(2000.0 + i);
    EXPECT_EQ(CVhBuf::CountText("CRP", ship.v.crp.crpBuf), "(CRP - 61)");
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    // The texts are drawn in light grey above and below the CRP bar only (the sources hold nothing).
    CImage img;
    Render(*page, img);
    // Counts the light pixels in a strip 100 wide, which is the space of one bar. The limits below
    // are far under what a text needs, so the check does not depend on the exact font.
    auto lit = [&img](int x0, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x0 + 100; ++x) {
                const COLORREF c = img.GetPixel(x, y);
                n += GetRValue(c) > 120 && GetGValue(c) > 120 && GetBValue(c) > 120;
            }
        return n;
    };
    EXPECT_GT(lit(0, kBarTop - 40, kBarTop), 20);
    EXPECT_GT(lit(0, kBarBottom, kBarBottom + 16), 10);
    EXPECT_EQ(lit(100, kBarTop - 40, kBarTop), 0);
}

TEST(VhBuf, ChoosingAPeriodRedimensionsTheVehiclesBuffers)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    // The period list is the second control of the page. A change in the order of the controls
    // would make the cast return null.
    auto* combo = dynamic_cast<CECombo*>(VhRig::Controls(*page).at(1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetSel(), "1 min");
    VhRig::Pick(combo, 2);
    EXPECT_EQ(combo->GetSel(), "1 hour");
    EXPECT_EQ(ship.v.bufPeriod, 3600);
    for (CSnsrBufBase* b :
         {static_cast<CSnsrBufBase*>(&ship.v.crp.crpBuf), static_cast<CSnsrBufBase*>(&ship.pos->buffer),
          static_cast<CSnsrBufBase*>(&ship.gyro->buffer), static_cast<CSnsrBufBase*>(&ship.mru->buffer)})
        EXPECT_EQ(b->GetPeriod(), 3600);
    // A period set elsewhere shows at the next poll.
    ship.v.SetBufPrd(7200);
    // The page has no part in this change of period, so the poll is what brings the list into line
    // with the vehicle.
    page->OnPoll(0.0);
    EXPECT_EQ(combo->GetSel(), "2 hours");
}

TEST(VhBuf, ClearEmptiesTheFourBuffersShown)
{
    Ship ship;
    for (int i = 0; i < 5; ++i)
        ship.AddCrp(100.0 + i);
    CSnsrPos fix;
    fix.time = 101.0;
    // The buffer gets a heap copy of its own, because fix itself lives on the stack of the test.
    ship.pos->buffer.Add(new CSnsrPos(fix));
    CSnsrGyro g;
    g.time = 101.0;
    ship.gyro->buffer.Add(new CSnsrGyro(g));
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    CEBtn* clear = Button(*page, "Clear Buffer");
    ASSERT_NE(clear, nullptr);
    Gui::Synth::Click(clear, CPoint(5, 5));
    Pump();
    EXPECT_EQ(ship.v.crp.crpBuf.GetCount(), 0);
    // The buffer's count is a field beside the length of its list, so clearing must reset both or
    // they would disagree.
    EXPECT_EQ(ship.v.crp.crpBuf.count, 0);
    EXPECT_EQ(ship.pos->buffer.GetCount(), 0);
    EXPECT_EQ(ship.gyro->buffer.GetCount(), 0);
    // Clearing removes the records but leaves the period as it was.
    EXPECT_EQ(ship.v.crp.crpBuf.GetPeriod(), 60);
    CImage img;
    Render(*page, img);
    EXPECT_EQ(img.GetPixel(BarX(0), BandY(0, 60)), Oru::grey);
    // The emptied buffers fill and answer again.
    ship.AddCrp(500.0);
    ship.AddCrp(501.0);
    CSnsrCrp out;
    // The time lies half way between the two new records, so the answer needs a record on either
    // side of it.
    EXPECT_EQ(ship.v.crp.crpBuf.GetAtTime(out, 500.5), 1);
    EXPECT_EQ(ship.v.crp.crpBuf.count, 2);
}

TEST(VhBuf, ImportAsksForDataFilesAndSaysNothingWasImported)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    // The hook is static and would stay in force for later tests, so the former one is kept and
    // put back at the end.
    const CVhBuf::OpenDialog old = CVhBuf::SetOpenDialog(&DialogStub::Open);
    CEBtn* import = Button(*page, "Import Buffer");
    ASSERT_NE(import, nullptr);

    VhRig::ReportTap tap(Oru::ReportKind::Console);
    // First the cancelled dialog: it is asked once, and nothing may be reported.
    DialogStub::answer = {};
    Gui::Synth::Click(import, CPoint(5, 5));
    Pump();
    EXPECT_EQ(DialogStub::calls, 1);
    EXPECT_EQ(DialogStub::title, "Select Data Files");
    EXPECT_EQ(DialogStub::path, "*.sdf");
    EXPECT_EQ(DialogStub::filter, "Data Files (*.sdf)|*.sdf");
    EXPECT_TRUE(tap.lines.empty());

    DialogStub::answer = {"/tmp/a.sdf", "/tmp/b.sdf"};
    Gui::Synth::Click(import, CPoint(5, 5));
    Pump();
    // Two chosen files give one line with their number, not a line for each file.
    ASSERT_EQ(tap.lines.size(), 1u);
    EXPECT_NE(tap.lines[0].find("2 file(s) not imported"), std::string::npos) << tap.lines[0];
    CVhBuf::SetOpenDialog(old);
}
