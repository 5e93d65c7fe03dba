// Vehicle status page on Qt's offscreen platform: its 32 lines from the state record, true directions, fix-quality texts, stale sensors and unit systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VhPageRig.h"
#include "core/base/Oru.h"
#include "core/math/EUnits.h"
#include "platform/gui/Image.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhStatus.h"

using Line = CVhStatus::Line;

namespace {

// Each test builds its own Ship, so changes to the record do not carry over. The state record is
// filled by hand and no sensor record is sent, so the page's texts follow from these few numbers
// alone.
struct Ship {
    CVehicle v;
    CNdPos* gps = new CNdPos;
    Ship()
    {
        // This is the name OpenPage("Ship") asks for; a page opened for a name that no vehicle has
        // gets a null vehicle.
        v.COruWnd::m_name = "Ship";
        gps->name = "GPS";
        v.crp.AddChild(gps);
        v.crp.posNode = gps;
        CVhInf& inf = v.inf;
        inf.crpName = "CRP";
        inf.posValid = inf.gyroValid = inf.mruValid = inf.zValid = 1;
        inf.posName = "GPS";
        // The two dilutions differ on purpose, so a page that read one field for both lines would
        // fail. The "pDop" line takes its number from spare2.
        inf.pos.hdop = 1.2f;
        inf.pos.spare2 = 3.4f;
        inf.pos.local = CV3(10.0, 20.0, 1.5);
        // The "Result" line is the depth less the tare: 12.0 - 2.0 = 10.00m.
        inf.zDepth = 12.0;
        inf.zTare = 2.0;
    }
};

// The value of the n-th line (0 the first) with that label, among the data and block lines.
std::string Value(const std::vector<Line>& lines, const std::string& label, int n = 0)
{
    // n goes down only on a line whose label matched, because && stops at the first false term.
    // With n = 1 the first match is passed over and the second returned.
    for (const Line& l : lines)
        if (l.kind != Line::GAP && l.label == label && n-- == 0)
            return l.value;
    // A text no line carries, so a label that is absent can't be mistaken for a line with an empty
    // value, which unknown status codes do produce.
    return "<missing>";
}

// Counts as Value does but gives the line itself, for its valid flag. The pointer goes into the
// caller's vector, so that vector has to outlive it.
const Line* Find(const std::vector<Line>& lines, const std::string& label, int n = 0)
{
    for (const Line& l : lines)
        if (l.kind != Line::GAP && l.label == label && n-- == 0)
            return &l;
    return nullptr;
}

// The tests declare the ship before the page, so the page is destroyed first and never outlives
// the vehicle it shows.
std::unique_ptr<CVhStatus> OpenPage(const std::string& vehicle)
{
    return VhRig::Open<CVhStatus>("CVhStatus", vehicle, 420, 760);
}

// Pixels drawn in exactly the colour c.
int CountColour(CVhStatus& page, COLORREF c)
{
    CImage img;
    page.RedrawWnd();
    EXPECT_TRUE(Gui::RenderWindow(&page, img));
    int n = 0;
    // The comparison is exact and adds 0 or 1 per pixel. Blended pixels at the edges of letters
    // don't count, so callers compare with loose thresholds and not with exact totals.
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            n += img.GetPixel(x, y) == c;
    return n;
}

} // namespace

TEST(VhStatus, ShowsItsVehiclesStateIn32Lines)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(COruWnd::s_pollRx.Find(page.get()), nullptr);
    const auto lines = page->Lines();
    // Spacer lines are left out of the 32, so the spacing can change without touching this test.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.kind != Line::GAP; }), 32);
    // The fixture sets no time for its fix, and an unset time reads as the start of 1980.
    EXPECT_EQ(Value(lines, "GPS: GPS"), "1980/01/01 00:00:00");
    EXPECT_EQ(Value(lines, "Result"), "10.00m");
    // Dilutions of precision are plain numbers, each from its own field.
    EXPECT_EQ(Value(lines, "hDop"), "1.20");
    EXPECT_EQ(Value(lines, "pDop"), "3.40");
    // The page grows to its text.
    EXPECT_GT(page->height, 500);

    // An unknown vehicle name still opens a page; it just has no vehicle and no lines.
    auto none = OpenPage("Nobody");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->vehicle, nullptr);
    EXPECT_TRUE(none->Lines().empty());
}

TEST(VhStatus, WithoutAVehicleNothingIsDrawn)
{
    Ship ship;
    auto with = OpenPage("Ship");
    auto without = OpenPage("Nobody");
    ASSERT_NE(without, nullptr);
    // Painting straight onto the window shows whether Draw touched it: the background stays.
    with->m_buffered = 0;
    without->m_buffered = 0;
    // The page with a ship shows that black text is found by this count at all; without it, the 0
    // below would prove nothing.
    EXPECT_GT(CountColour(*with, 0x000000), 1000);
    EXPECT_EQ(CountColour(*without, 0x000000), 0);
}

// True direction is grid direction plus convergence, brought back into 0 to 360: 359.5 + 1.0 =
// 360.5 reads 0.50, and 90.0 - 2.5 reads 87.50. Speed is given in m/s and again in knots, where
// 2.00m/s is 3.89kts.
TEST(VhStatus, GridDirectionsBecomeTrueAndSpeedReadsInKnots)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    struct Case {
        double heading, cmg, conv, smg;
        const char* head;
        const char* course;
    };
    const Case cases[] = {
        {359.5, 359.5, 1.0, 1.0, "0.50°T (+1.00°)", "0.50°T at 1.00m/s (1.94kts)"},
        {10.0, 90.0, -2.5, 0.0, "7.50°T (-2.50°)", "87.50°T at 0.00m/s (0.00kts)"},
        {0.0, 0.0, 0.0, 2.0, "0.00°T (+0.00°)", "0.00°T at 2.00m/s (3.89kts)"},
    };
    for (const Case& c : cases) {
        ship.v.inf.heading = c.heading;
        ship.v.inf.cmg = c.cmg;
        ship.v.inf.conv = c.conv;
        ship.v.inf.smg = c.smg;
        // Lines are asked for again after each change, since the vector from an earlier call keeps
        // its old texts.
        const auto lines = page->Lines();
        EXPECT_EQ(Value(lines, "Heading"), c.head);
        EXPECT_EQ(Value(lines, "Course"), c.course);
    }
}

// The name picks the table of texts, and its case matters: status 2 is "Filtered Fix" for "Fast
// GPS" but "Differential" for "fast GPS". A code outside the chosen table gives an empty text, as
// 3 does in the first and 9 in the second.
TEST(VhStatus, FixQualityTextsFollowTheSourcesName)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* name;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"Fast GPS", 0, "Not Valid"},    {"Fast GPS", 1, "Unfiltered Fix"},
        {"Fast GPS", 2, "Filtered Fix"}, {"Fast GPS", 3, ""},
        {"fast GPS", 2, "Differential"}, {"GPS", 2, "Differential"},
        {"GPS", 1, "Autonomous"},        {"GPS", 4, "RTK Mode (Fixed)"},
        {"GPS", 8, "Simulated"},         {"GPS", 9, ""},
    };
    for (const Case& c : cases) {
        ship.gps->name = c.name;
        ship.v.inf.pos.status = uint16_t(c.status);
        EXPECT_EQ(Value(page->Lines(), "Status"), c.text) << c.name << " " << c.status;
    }
    // The second "Status" line is the gyro's, the third the motion sensor's.
    ship.v.inf.gyro.status = 1;
    ship.v.inf.mru.status = 2;
    const auto lines = page->Lines();
    EXPECT_EQ(Value(lines, "Status", 1), "Nominal Mode");
    EXPECT_EQ(Value(lines, "Status", 2), "General Alarm");
}

TEST(VhStatus, AnInvalidSensorReadsNoValidDataInDarkGrey)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    // Dark grey may already appear on a page with valid data, so the test measures the increase
    // over this count.
    const int staleBefore = CountColour(*page, RGB(51, 51, 51));
    ship.v.inf.posValid = 0;
    ship.v.inf.pos.satellites = 7;
    const auto lines = page->Lines();
    // With the fix invalid the label also loses the source's name: "GPS: GPS" becomes "GPS:".
    EXPECT_EQ(Value(lines, "GPS:"), "No valid data");
    const Line* sats = Find(lines, "nSats");
    ASSERT_NE(sats, nullptr);
    EXPECT_EQ(sats->value, "7"); // the last values stay, dimmed
    EXPECT_FALSE(sats->valid);
    EXPECT_TRUE(Find(lines, "Heading", 1)->valid); // the gyro's line
    EXPECT_GT(CountColour(*page, RGB(51, 51, 51)), staleBefore + 50);
}

TEST(VhStatus, ImperialUnitsShowLengthsInFeetButDopsAsNumbers)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    // The unit system is a static that the whole test program shares. It is put back before the
    // first check, so later tests still read metres.
    const int saved = EUnits::system;
    EUnits::system = 1;
    const auto lines = page->Lines();
    EUnits::system = saved;
    // 10 m is 32.81 ft, or 32 ft and 9.7 in, shown as 10in; 20 m is 65 ft and 7.4 in, shown as
    // 7in. The 1.5 m height gives 4 ft and 11.1 in in the same way.
    EXPECT_EQ(Value(lines, "Grid", 1), "32ft 10inE 65ft 7inN");
    EXPECT_EQ(Value(lines, "Height"), "4ft 11inZ");
    EXPECT_EQ(Value(lines, "Result"), "32ft 10in");
    EXPECT_EQ(Value(lines, "hDop"), "1.20");
    EXPECT_EQ(Value(lines, "pDop"), "3.40");
}
