// Tests of the display value types: colours, lights, materials and their settings, the area of interest, model window registrations and the display options.
#include "core/controls/OruWnd.h"
#include "core/display/Aoi.h"
#include "core/display/Dsp.h"
#include "core/display/DspMtrl.h"
#include "core/display/Mdl.h"
#include "core/settings/ESet.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the display value types in memory, comparing results with numbers worked out by hand.
// Settings run in both directions through one call: a CESet made with 1 collects items from the
// object, and one made with 0 supplies items to it. Binary forms go through a CArchive over a byte
// vector, so their layout can be inspected. The model tests use stub classes to follow window
// ownership and messages. The display options are statics of CDsp, shared by the whole process, so
// the last test sets them again before it ends.
struct RgbCase {
    const char* what;
    CRgb got;
    CRgb want;
};

TEST(Rgb, ArithmeticAveragesScalesAndClamps)
{
    const CRgb c(200, 100, 50, 7);
    // Averages truncate: (50 + 25) / 2 gives 37. Each result has a fourth byte of 255, whatever
    // the operands held. Dividing by 0 or a negative number sends a non-zero channel to 255 and
    // leaves a zero channel at 0.
    const RgbCase cases[] = {
        {"average", c + CRgb(100, 50, 25, 9), CRgb(150, 75, 37, 255)},
        {"doubled, clamped", c * 2.0, CRgb(255, 200, 100, 255)},
        {"negative factor", c * -1.0, CRgb(0, 0, 0, 255)},
        {"halved", c / 2.0, CRgb(100, 50, 25, 255)},
        {"divided by 0", CRgb(10, 0, 5, 3) / 0.0, CRgb(255, 0, 255, 255)},
        {"negative divisor", CRgb(10, 0, 5, 3) / -2.0, CRgb(255, 0, 255, 255)},
        {"divided below 1", CRgb(200, 100, 0, 3) / 0.5, CRgb(255, 200, 0, 255)},
    };
    for (const RgbCase& t : cases)
        EXPECT_EQ(t.got, t.want) << t.what;

    // In place, the fourth byte stays.
    CRgb d = c;
    d += CRgb(100, 50, 25, 9);
    EXPECT_EQ(d, CRgb(150, 75, 37, 7));
    d = c;
    d *= 2.0;
    EXPECT_EQ(d, CRgb(255, 200, 100, 7));
    d /= 0.0;
    EXPECT_EQ(d, CRgb(255, 255, 255, 7));
    // Assigning a number takes red from the lowest byte and does not touch the fourth byte.
    d = 0x00332211u;
    EXPECT_EQ(d, CRgb(0x11, 0x22, 0x33, 7));
    EXPECT_EQ(CRgb().Value(), 0xFFFFFFFFu);
}

TEST(Rgb, SettingsTextAndArchiveOrder)
{
    CRgb c(255, 128, 0, 9);
    {
        CESet set(1);
        CESetObj* obj = set.AddCol("C")->AddObj("O", "T");
        // Writing stores three numbers only, so the fourth byte is not part of the text.
        c.Settings("Col", *obj);
        std::string text;
        ASSERT_TRUE(obj->GetItm("Col", text));
        EXPECT_EQ(text, "255, 128, 0");
    }
    CESet in(0);
    CESetObj* obj = in.AddCol("C")->AddObj("O", "T");
    obj->AddTail(new CESetItm("Two", "1, 2"));
    obj->AddTail(new CESetItm("Three", "1, 2, 3"));
    // Two numbers are too few, and the colour stays whole rather than being partly overwritten.
    c.Settings("Two", *obj);
    EXPECT_EQ(c, CRgb(255, 128, 0, 9));
    c.Settings("Three", *obj);
    // The 9 survives the read, since the text cannot carry it.
    EXPECT_EQ(c, CRgb(1, 2, 3, 9));

    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        c.Serialize(ar);
        CRgbf f(0.25f, 0.5f, 0.75f, 1.0f);
        f.Serialize(ar);
    }
    // One byte for each of four channels, then four floats of 4 bytes.
    ASSERT_EQ(bytes.size(), 4u + 16u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 9);
    CArchive ar(bytes, CArchive::load);
    CRgb back;
    // Reading must follow the order of writing, as the bytes carry no names.
    back.Serialize(ar);
    CRgbf fb;
    fb.Serialize(ar);
    EXPECT_EQ(back, c);
    EXPECT_EQ(fb.g, 0.5f);
    EXPECT_EQ(fb.a, 1.0f);
}

TEST(DspLight, ColourAndFactorsGiveClampedTerms)
{
    CDspLight l;
    // 0x0000FF is pure red, so only index 0 of the ambient term is above zero, at 0.4.
    l.ConfigureColour(0x0000FF);
    EXPECT_EQ(l.m_colour, 0xFFFFFFu); // the kept colour does not follow
    EXPECT_FLOAT_EQ(l.m_ambient[0], 0.4f);
    EXPECT_FLOAT_EQ(l.m_ambient[1], 0.0f);
    EXPECT_FLOAT_EQ(l.m_ambient[2], 0.0f);
    EXPECT_FLOAT_EQ(l.m_ambient[3], 0.0f);
    EXPECT_FLOAT_EQ(l.m_diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(l.m_specular[0], 0.0f);

    l.m_specFactor = 2.0;
    l.m_ambFactor = -1.0;
    // New factors have no effect until this call. Red 1 times 2 is clamped to 1, and 1 times -1 is
    // clamped to 0.
    l.CalculateValues();
    EXPECT_FLOAT_EQ(l.m_specular[0], 1.0f);
    EXPECT_FLOAT_EQ(l.m_ambient[0], 0.0f);

    CDspLight copy;
    copy = l;
    // Assignment carries the derived terms over, with no CalculateValues on the copy.
    EXPECT_FLOAT_EQ(copy.m_specular[0], 1.0f);
    EXPECT_EQ(copy.m_position[2], -500.0f);
}

TEST(DspMtrl, DefaultTableHoldsTwentyWithRubberTwiceAtTheEnd)
{
    ASSERT_EQ(std::size(CMdl::s_defaultMtrl), 20u);
    EXPECT_EQ(CMdl::s_defaultMtrl[0].m_name, "Brass");
    // Two entries share this name, so a search by name cannot tell index 18 from 19.
    EXPECT_EQ(CMdl::s_defaultMtrl[18].m_name, "Black Rubber");
    EXPECT_EQ(CMdl::s_defaultMtrl[19].m_name, "Black Rubber");
    const CDspMtrl& emerald = CMdl::s_defaultMtrl[11];
    EXPECT_EQ(emerald.m_name, "Emerald");
    EXPECT_FLOAT_EQ(emerald.m_ambient.a, 0.55f);
    EXPECT_FLOAT_EQ(emerald.m_specular.a, 0.55f);
    EXPECT_FLOAT_EQ(emerald.m_diffuse.g, 0.61424f);
    EXPECT_FLOAT_EQ(emerald.m_shininess, 76.8f);
    for (const CDspMtrl& m : CMdl::s_defaultMtrl) {
        EXPECT_EQ(m.Texture(), 0u);
        EXPECT_TRUE(m.m_texFile.empty());
        EXPECT_EQ(m.m_dblSided, 1);
    }
}

TEST(DspMtrl, SettingsRoundTripAndBadColoursAreIgnored)
{
    CDspMtrl m("Hull", 0.1, 0.2, 0.3, 0.5, 0.4, 0.5, 0.6, 0.5, 0.7, 0.8, 0.9, 0.5, 42.0);
    m.m_transparency = 0.25f;
    m.m_dblSided = 0;
    m.m_texFile = "Textures/Hull.bmp";
    CESet out(1);
    CESetObj* obj = out.AddCol("C")->AddObj("Mtrl", "T");
    m.Settings(*obj);
    std::string text;
    ASSERT_TRUE(obj->GetItm("Diffuse", text));
    // Material colours are written with six decimals and no space after the comma, unlike the text
    // of a CRgb.
    EXPECT_EQ(text, "0.400000,0.500000,0.600000");

    CESet in(0);
    CESetObj* src = in.AddCol("C")->AddObj("Mtrl", "T");
    // Copies the written items into a reading set, which allows one value to be spoiled on the
    // way. GetNext moves pos on, so the loop header has no step of its own.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        src->AddTail(new CESetItm(i->key, i->key == "Specular" ? "1,2" : i->value));
    }
    CDspMtrl r;
    r.Settings(*src);
    EXPECT_EQ(r.m_name, "Hull");
    EXPECT_FLOAT_EQ(r.m_shininess, 42.0f);
    EXPECT_FLOAT_EQ(r.m_transparency, 0.25f);
    EXPECT_EQ(r.m_dblSided, 0);
    EXPECT_EQ(r.m_texFile, "Textures/Hull.bmp");
    EXPECT_FLOAT_EQ(r.m_ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(r.m_diffuse.b, 0.6f);
    EXPECT_FLOAT_EQ(r.m_ambient.a, 1.0f);  // alphas are not stored
    EXPECT_FLOAT_EQ(r.m_specular.r, 1.0f); // the two-number text left the default
}

// ---- area of interest ----

TEST(Aoi, AddPtIncludesTheOriginAfterResetAndDerivesOnlyWhenAsked)
{
    CAoi a(3, 3, 4, 4);
    a.Reset();
    // The 1 asks for the derived values as well: centre x is (0 + 5) / 2 = 2.5.
    a.AddPt(5, 10, 1);
    EXPECT_TRUE(a == CAoi(0, 0, 5, 10));
    EXPECT_EQ(a.cx, 2.5);
    EXPECT_EQ(a.height, 10);

    // With 0 only the edges move. Centre and sizes stay old until CalcCentre, which saves work but
    // must not be forgotten before they are read.
    a.AddPt(CV3(-5, 20, 0), 0);
    EXPECT_EQ(a.x1, -5);
    EXPECT_EQ(a.y2, 20);
    EXPECT_EQ(a.cx, 2.5); // stale until asked
    EXPECT_EQ(a.width, 5);
    a.CalcCentre();
    EXPECT_EQ(a.cx, 0);
    EXPECT_EQ(a.width, 10);
}

TEST(Aoi, EdgesCountForInsideAndBorder)
{
    const CAoi a(0, 0, 2, 2);
    // Both ends of each range belong to the area, so a point on an edge is inside and on the
    // border. A point 0.0001 beyond an edge is neither.
    struct {
        double x, y;
        int inside, border;
    } const cases[] = {
        {2, 1, 1, 1}, {1, 1, 1, 0}, {0, 0, 1, 1}, {2.0001, 1, 0, 0}, {1, -0.0001, 0, 0}, {1, 2, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.Inside(c.x, c.y), c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(a.OnBrdr(CV3(c.x, c.y, 0)), c.border) << c.x << ", " << c.y;
    }
}

TEST(Aoi, RangeAndBearingExtents)
{
    // Ranges are measured from the origin. The first area spans x = 0, so its nearest point is (0,
    // 5) at 5, and its farthest corner is (1, 6). The second contains the origin, which makes its
    // least range 0.
    struct {
        CAoi a;
        double minRng, maxRng;
    } const ranges[] = {
        {CAoi(-1, 5, 1, 6), 5, std::hypot(1, 6)},
        {CAoi(-1, -5, 1, 6), 0, std::hypot(1, 6)},
        {CAoi(10, 10, 20, 20), std::sqrt(200.0), std::sqrt(800.0)},
        {CAoi(200, 200, 300, 300), 150, std::sqrt(180000.0)},
        {CAoi(-3, 0, 0, 4), 0, 5},
    };
    for (const auto& r : ranges) {
        EXPECT_DOUBLE_EQ(r.a.MinRng(), r.minRng) << r.a.x1 << ", " << r.a.y1;
        EXPECT_DOUBLE_EQ(r.a.MaxRng(), r.maxRng) << r.a.x1 << ", " << r.a.y1;
    }

    // Bearings count from the +y axis and grow towards +x: corner (1, 1) lies at 45 degrees and
    // corner (0, 1) at 0.
    EXPECT_DOUBLE_EQ(CAoi(0, 1, 1, 2).MaxBrg(0), M_PI / 4);
    EXPECT_DOUBLE_EQ(CAoi(0, 1, 1, 2).MinBrg(0), 0);
    // An area wholly behind the origin gives the limits of plus and minus 90 degrees, not the true
    // angles of its corners.
    const CAoi behind(-1, -2, 1, -1);
    EXPECT_DOUBLE_EQ(behind.MaxBrg(0), M_PI / 2);
    EXPECT_DOUBLE_EQ(behind.MinBrg(0), -M_PI / 2);
    // A corner on the +x axis is abeam to starboard; the origin itself counts as abeam to port.
    EXPECT_DOUBLE_EQ(CAoi(0, 0, 3, 0).MaxBrg(0), M_PI / 2);
    EXPECT_DOUBLE_EQ(CAoi(0, 0, 3, 0).MinBrg(0), -M_PI / 2);
    // Relative to a reference bearing.
    EXPECT_DOUBLE_EQ(CAoi(0, 1, 1, 2).MaxBrg(M_PI / 8), M_PI / 8);
}

TEST(Aoi, TurnsFlipsAndGrowth)
{
    CAoi a(1, 2, 3, 5);
    // A point (x, y) goes to (-y, x), so y from 2 to 5 becomes x from -5 to -2. The corners are
    // put back in ascending order.
    a.Rot90();
    EXPECT_TRUE(a == CAoi(-5, 1, -2, 3));
    EXPECT_EQ(a.cx, -3.5);
    a.Rot90();
    a.Rot90();
    a.Rot90();
    EXPECT_TRUE(a == CAoi(1, 2, 3, 5));
    // The opposite turn takes (x, y) to (y, -x).
    a.Rot270();
    EXPECT_TRUE(a == CAoi(2, -3, 5, -1));
    a.Rot90();
    a.Rot180();
    EXPECT_TRUE(a == CAoi(-3, -5, -1, -2));
    // Both flips together equal a half turn about the origin, which undoes Rot180.
    a.FlipX();
    a.FlipY();
    EXPECT_TRUE(a == CAoi(1, 2, 3, 5));

    // Scaling keeps the centre (2, 3.5). Half the width grows from 1 to 2, half the height from
    // 1.5 to 4.5.
    a.Scale(2, 3);
    EXPECT_TRUE(a == CAoi(0, -1, 4, 8));
    a.Offset(1, -0.5);
    EXPECT_TRUE(a == CAoi(1, -1.5, 5, 7.5));
    EXPECT_EQ(a.cy, 3);
    // The arguments push out x1, y1, x2 and y2 in that order: 1 - 1 = 0, -1.5 - 2 = -3.5, 5 + 3 =
    // 8 and 7.5 + 4 = 11.5.
    a.Brdr(1, 2, 3, 4);
    EXPECT_TRUE(a == CAoi(0, -3.5, 8, 11.5));
    // The new size is laid around the old centre (4, 4).
    a.SetWidth(2, 2);
    EXPECT_TRUE(a == CAoi(3, 3, 5, 5));
    // Adding gives the smallest area that holds both.
    a += CAoi(-1, 4, 0, 9);
    EXPECT_TRUE(a == CAoi(-1, 3, 5, 9));
    // T is the smaller y at the corners and the larger at the middles.
    EXPECT_EQ(a.TL().y, 3);
    EXPECT_EQ(a.MT().y, 9);
}

TEST(Aoi, ArchiveOrderDiffersFromSettingsOrder)
{
    CAoi a(1, 2, 3, 4);
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        a.Serialize(ar);
    }
    ASSERT_EQ(bytes.size(), 32u);
    // Reads the raw numbers without Serialize, because a wrong order used for both storing and
    // loading would cancel out in a round trip.
    CArchive rd(bytes, CArchive::load);
    EXPECT_EQ(rd.ReadDouble(), 1);
    EXPECT_EQ(rd.ReadDouble(), 3);
    EXPECT_EQ(rd.ReadDouble(), 2);
    EXPECT_EQ(rd.ReadDouble(), 4);
    CArchive ar(bytes, CArchive::load);
    CAoi b;
    b.Serialize(ar);
    EXPECT_TRUE(b == a);
    // The centre is not among the four stored numbers and is worked out again on loading: (1 + 3)
    // / 2 = 2.
    EXPECT_EQ(b.cx, 2);

    CESet out(1);
    CESetObj* obj = out.AddCol("C")->AddObj("O", "T");
    a.Settings("Area", *obj);
    std::string text;
    ASSERT_TRUE(obj->GetItm("Area", text));
    EXPECT_EQ(text, "1, 2, 3, 4");

    CESet in(0);
    CESetObj* src = in.AddCol("C")->AddObj("O", "T");
    src->AddTail(new CESetItm("Three", "7, 8, 9"));
    src->AddTail(new CESetItm("Four", "-1, -2, 5, 6"));
    CAoi c(1, 1, 2, 2);
    c.Settings("Three", *src);
    EXPECT_TRUE(c == CAoi(1, 1, 2, 2));
    c.Settings("Four", *src);
    EXPECT_TRUE(c == CAoi(-1, -2, 5, 6));
    EXPECT_EQ(c.height, 8);
}

// ---- models ----

struct NullMdl : CMdl {
    void DrawModel(CDsp&) override {}
    void MouseEvent(CDsp&) override {}
};

// Counts its deletions in an integer owned by the test, since the object itself is gone when the
// count is read.
struct CountedWnd : COruWnd {
    explicit CountedWnd(int* deaths) : deaths(deaths) {}
    ~CountedWnd() override { ++*deaths; }
    void OnMdlMsg(CMdl*, int id, void*) override { ids.push_back(id); }
    int* deaths;
    std::vector<int> ids;
};

TEST(Mdl, WindowRegistrationsAreCountedOnceAndTheLastOneDeletes)
{
    int deaths = 0;
    // Must come from the heap: the model deletes the window when its last registration ends.
    auto* w = new CountedWnd(&deaths);
    NullMdl m;
    m.RegWnd(w);
    // Registering again adds neither a list entry nor a reference, so a single DeRegWnd is enough
    // to release the window.
    m.RegWnd(w);
    EXPECT_EQ(m.m_wnds.GetCount(), 1);
    EXPECT_EQ(w->refs, 1);
    m.SendWndMsg(7, nullptr);
    EXPECT_EQ(w->ids, std::vector<int>{7});

    // Lives on the stack, so the model must not delete it. It was never registered, and the call
    // leaves list and window alone.
    CountedWnd stranger(&deaths);
    m.DeRegWnd(&stranger); // never registered: nothing changes
    EXPECT_EQ(m.m_wnds.GetCount(), 1);

    // w is dangling after this call and must not be used again.
    m.DeRegWnd(w);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(m.m_wnds.IsEmpty());
}

TEST(Mdl, MouseInformationCopiesTakeNoHits)
{
    CDspMInf a;
    a.AddTail(new CDspMHit);
    a.m_pick = CV3(1, 2, 3);
    // The copy takes the pick point but starts with an empty hit list.
    CDspMInf b(a);
    EXPECT_EQ(b.m_pick, CV3(1, 2, 3));
    EXPECT_TRUE(b.IsEmpty());
    b.AddTail(new CDspMHit);
    // Assignment neither adds the source's hits nor clears the target's.
    b = a;
    EXPECT_EQ(b.GetCount(), 1); // its own hit, not the source's
    EXPECT_NE(b.GetHead(), a.GetHead());
}

// ---- display options ----

TEST(DisplayOptions, RoundTripNormalisesTheLightDirection)
{
    CDsp::s_bckgnd = 0x102030;
    CDsp::s_fontSize = 11.5;
    CDsp::s_lightV = CV3(3, 0, 4);
    CESet out(1);
    CESetCol* col = out.AddCol("Options");
    CDsp::GlobalSettings(*col);
    ASSERT_NE(col->GetObj("DisplayOptions"), nullptr);
    EXPECT_EQ(col->GetObj("DisplayOptions")->type, "No Data");
    // Writing also changes the static itself: (3, 0, 4) has length 5, so x becomes 3 / 5 = 0.6.
    EXPECT_NEAR(CDsp::s_lightV.x, 0.6, 1e-12);

    CESet in(0);
    CESetCol* src = in.AddCol("Options");
    CESetObj* obj = src->AddObj("DisplayOptions", "No Data");
    // Hands the written items to a reading set with a light direction of length 2, to show that
    // reading brings it to length 1 as well.
    for (COruPtr* pos = col->GetObj("DisplayOptions")->GetHeadPos(); pos;) {
        const CESetItm* i = col->GetObj("DisplayOptions")->GetNext(pos);
        obj->AddTail(new CESetItm(i->key, i->key == "LightV" ? "0, 2, 0" : i->value));
    }
    // Overwritten so that the values checked below can only come from the settings.
    CDsp::s_bckgnd = 0;
    CDsp::s_fontSize = 15;
    CDsp::GlobalSettings(*src);
    EXPECT_EQ(CDsp::s_bckgnd, 0x102030u);
    EXPECT_EQ(CDsp::s_fontSize, 11.5);
    EXPECT_EQ(CDsp::s_lightV, CV3(0, 1, 0));

    // Without the object nothing is read, and a zero direction is left alone.
    CESet empty(0);
    // A zero vector has no direction, and dividing by its length would not give usable numbers.
    CDsp::s_lightV = CV3(0, 0, 0);
    CDsp::GlobalSettings(*empty.AddCol("Options"));
    EXPECT_EQ(CDsp::s_lightV, CV3(0, 0, 0));
    EXPECT_EQ(CDsp::s_bckgnd, 0x102030u);
    // Replaces the test's values, since these statics stay in force for tests that run later in
    // the same process.
    CDsp::s_bckgnd = 0;
    CDsp::s_fontSize = 15;
    CDsp::s_lightV = CV3(1, 1, 1);
}

} // namespace
