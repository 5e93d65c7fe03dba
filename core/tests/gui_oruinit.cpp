// Tests of Oru::Init's drawing objects, the sound muting bits, help page names and image writing.
#include "GuiFixture.h"

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "core/controls/EStyle.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Image.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Each row pairs one shared font with the attributes it must report. GetLogFont fills a structure
// with the font's creation data, and a DC then measures one font, so the stored height is also
// checked against real text metrics.
TEST(OruInit, FontsHaveThePixelHeightsAndFaces)
{
    struct Case {
        CFont* f;
        int height, weight, italic, escapement;
        const char* face;
    };
    // Escapement is in tenths of a degree, so the 900 of vertF means text turned by 90 degrees;
    // the other fonts run level.
    const Case cases[] = {
        {&Oru::smallF, 8, 400, 0, 0, "Arial"},      {&Oru::normalF, 14, 400, 0, 0, "Arial"},
        {&Oru::boldF, 14, 600, 0, 0, "Arial"},      {&Oru::largeF, 16, 400, 0, 0, "Arial"},
        {&Oru::headF, 20, 400, 0, 0, "Arial"},      {&Oru::medF, 12, 100, 0, 0, "Courier"},
        {&Oru::vertF, 12, 400, 0, 900, "Arial"},    {&Oru::scrnF, 20, 700, 1, 0, "Arial"},
        {&Oru::scrnLargeF, 40, 700, 1, 0, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        LOGFONT lf;
        // The structure starts uninitialised, so the test stops here on failure rather than
        // compare garbage below.
        ASSERT_TRUE(c.f->GetLogFont(&lf));
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfEscapement, c.escapement);
        EXPECT_STREQ(lf.lfFaceName, c.face);
    }
    // The pixel height is what a DC measures with the font.
    CImage img;
    // The image supplies a DC without the test needing a window. Its 50 x 50 size has no bearing
    // on the result, since metrics describe the font and not the surface.
    img.Create(50, 50);
    CDC* dc = img.GetDC();
    // The font must be selected first, because GetTextMetrics describes whatever font the DC holds
    // at that moment.
    dc->SelectObject(&Oru::normalF);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    EXPECT_EQ(tm.tmHeight, 14);
    img.ReleaseDC();
}

TEST(OruInit, PensBrushesBitmapsAndClasses)
{
    EXPECT_TRUE(Oru::slateL.IsCreated());
    // Pens and brushes are compared with the named colour constants, so a changed constant needs
    // no edit here as long as the drawing object follows it.
    EXPECT_EQ(Oru::blueL.Colour(), Oru::blue);
    EXPECT_EQ(Oru::tealB.Colour(), Oru::teal);
    EXPECT_EQ(Oru::whiteB.Colour(), 0xFFFFFFu);

    // Checked fatally because the next line calls through this pointer.
    ASSERT_NE(Oru::txt.GetCurrentBitmap(), nullptr);
    EXPECT_EQ(Oru::txt.GetCurrentBitmap()->GetSize(), CSize(12, 12));
    EXPECT_EQ(Oru::leds.GetCurrentBitmap()->GetSize(), CSize(160, 16));
    EXPECT_EQ(Oru::process.GetCurrentBitmap()->GetSize(), CSize(400, 20));
    EXPECT_EQ(Oru::check.GetCurrentBitmap()->GetSize(), CSize(40, 14));

    EXPECT_NE(LoadCursorById(3039), nullptr);
    EXPECT_FALSE(Oru::wndClass.empty());
    EXPECT_FALSE(Oru::ctlClass.empty());
    EXPECT_NE(Oru::wndClass, Oru::ctlClass);

    // The predefined styles point at the shared objects, which are now made.
    EXPECT_EQ(CEStyle::s_scrn3.font, &Oru::largeF);
    // A style holds the address of a font, which is valid even before that font is created. The
    // address match alone would therefore prove little, so creation is tested separately.
    EXPECT_TRUE(CEStyle::s_scrn3.font->IsCreated());
}

TEST(OruInit, SoundsFollowTheMutingBits)
{
    // The option bits are global to the process, so the old value is put back at the end for the
    // tests that follow.
    const uint32_t old = Oru::options;
    struct Case {
        uint32_t options;
        int kind;
        bool plays;
    };
    // Bit 0x08 silences the click but leaves the alarm audible, while 0x20 silences both alarm and
    // hover. Kind 5 stays silent even with no bit set, so an unknown kind is refused rather than
    // played. The last row combines bits: 0x29 contains 0x20, which is enough to mute the hover
    // sound.
    const Case cases[] = {
        {0x00, Oru::SND_CLICK, true},  {0x08, Oru::SND_CLICK, false}, {0x08, Oru::SND_ALARM, true},
        {0x20, Oru::SND_ALARM, false}, {0x20, Oru::SND_HOVER, false}, {0x00, 5, false},
        {0x29, Oru::SND_HOVER, false},
    };
    for (const Case& c : cases) {
        Oru::options = c.options;
        EXPECT_EQ(Oru::SndAllowed(c.kind), c.plays) << c.options << " " << c.kind;
    }
    Oru::options = old;
}

namespace {
std::vector<std::string> g_opened;
// Returning true tells the caller that the page was shown, so no failure should be reported after
// it.
bool Record(const std::string& page)
{
    g_opened.push_back(page);
    return true;
}
} // namespace

TEST(OruInit, HelpTopicsBecomePageNames)
{
    const std::string oldPrefix = Oru::helpPrefix;
    Oru::helpPrefix.clear();
    // Without a prefix, spaces, commas and brackets are dropped, the case is kept and ".htm" is
    // added. A topic made up of such characters alone gives an empty name, not a bare ".htm".
    EXPECT_EQ(Oru::HelpPage("The Output Window"), "TheOutputWindow.htm");
    EXPECT_EQ(Oru::HelpPage("Ports (Serial, UDP)"), "PortsSerialUDP.htm");
    EXPECT_EQ(Oru::HelpPage(" , ()"), "");
    Oru::helpPrefix = "Lumaro_";
    // With a prefix set, prefix and topic are joined, lowercased and left without an extension. A
    // leading slash instead selects an anchor in a fixed page, and the prefix is not used.
    EXPECT_EQ(Oru::HelpPage("Sonar View"), "lumaro_sonarview");
    EXPECT_EQ(Oru::HelpPage("/Keys"), "using the software#keys");

    // A topic with shell characters is only ever a file name handed to the opener.
    TempDir help;
    const std::string oldFile = Oru::helpFile;
    // Topic pages are looked for in the folder of this file; the index page itself need not exist
    // for that.
    Oru::helpFile = (help.Dir() / "index.htm").string();
    // The page has to exist to reach the opener. The temporary stream closes at the end of this
    // statement, so the file is complete before the look-up.
    std::ofstream(help.Dir() / "a;rm-rfx.htm") << "<html></html>";
    Oru::helpPrefix.clear();
    Oru::HelpOpener old = Oru::SetHelpOpener(&Record);
    g_opened.clear();
    Oru::SpawnHelpTopic("a;rm -rf x");
    // An empty topic must not reach the opener, which is why one page is expected after two calls.
    Oru::SpawnHelpTopic("");
    // Restored before the fatal check below, so a failure there does not leave the recorder
    // installed.
    Oru::SetHelpOpener(old);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_NE(g_opened[0].find("a;rm-rfx.htm"), std::string::npos);
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test.
    EXPECT_EQ(g_opened[0].rfind("file://", 0), 0u);
    Oru::helpPrefix = oldPrefix;
    Oru::helpFile = oldFile;
}

// Plays an opener that was given the page but could not show it.
bool Refuse(const std::string& page)
{
    g_opened.push_back(page);
    return false;
}

// F1 says why no help came: a page that is not installed is not handed to the opener, and an opener that
// fails is heard; neither is reported as opened.
TEST(OruInit, HelpThatCannotBeShownSaysWhy)
{
    TempDir help;
    const std::string oldFile = Oru::helpFile, oldPrefix = Oru::helpPrefix;
    Oru::helpFile = (help.Dir() / "index.htm").string();
    Oru::helpPrefix.clear();
    std::ofstream(help.Dir() / "There.htm") << "<html></html>";
    std::vector<Oru::Report> reports;
    // The hook captures the local vector by reference, so it has to be replaced before this test
    // returns.
    const Oru::ReportHook hook = Oru::SetReportHook([&](const Oru::Report& r) { reports.push_back(r); });
    struct Case {
        const char* topic;
        Oru::HelpOpener opener;
        size_t opened;
        const char* words;
    };
    // "Missing" is paired with the opener that succeeds, so its report can come from nothing but
    // the absent file. "There" exists and reaches the opener once, and the report then stems from
    // the false it returns.
    const Case cases[] = {{"Missing", &Record, 0, "is not installed"},
                          {"There", &Refuse, 1, "no program to show web pages"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        reports.clear();
        g_opened.clear();
        const Oru::HelpOpener old = Oru::SetHelpOpener(c.opener);
        Oru::SpawnHelpTopic(c.topic);
        Oru::SetHelpOpener(old);
        EXPECT_EQ(g_opened.size(), c.opened);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, Oru::ReportKind::Alarm);
        EXPECT_EQ(reports[0].code, OruAlarm::kHelpPage);
        EXPECT_NE(reports[0].text.find(c.words), std::string::npos) << reports[0].text;
        EXPECT_NE(reports[0].text.find(help.Dir().string()), std::string::npos) << "names where it looked";
    }
    Oru::SetReportHook(hook);
    Oru::helpFile = oldFile;
    Oru::helpPrefix = oldPrefix;
}

TEST(OruInit, WriteImgSavesBottomUpRowsAndReportsFailure)
{
    // 2 x 2: bottom row red, top row blue (B, G, R, x).
    const unsigned char px[] = {0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    // The process id keeps test runs that share a temporary folder from overwriting each other's
    // image.
    const std::string file = testing::TempDir() + "oru_writeimg_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(Oru::WriteImg(file, 2, 2, px), 1);
    CImage img;
    ASSERT_TRUE(img.Load(file));
    // GetPixel returns blue in the high byte and red in the low one, so blue reads 0xFF0000. This
    // pixel comes from bytes 8 to 11 of the buffer, its second row, which proves the vertical
    // flip.
    EXPECT_EQ(img.GetPixel(0, 0), 0xFF0000u); // top row blue
    EXPECT_EQ(img.GetPixel(1, 1), 0x0000FFu); // bottom row red
    std::remove(file.c_str());

    // Set up after the successful write, so the single alarm counted below belongs to the failing
    // one.
    TestGui::AlarmTap tap;
    EXPECT_EQ(Oru::WriteImg("/nonexistent-folder/x.png", 2, 2, px), 0);
    ASSERT_EQ(tap.alarms.size(), 1u);
    EXPECT_EQ(tap.alarms[0].code, 8709u);
    EXPECT_EQ(tap.alarms[0].text, "Unable to save image to /nonexistent-folder/x.png");
}
