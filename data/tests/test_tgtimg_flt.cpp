// The banded image filter: band split, thread-count independence, the stages' rules, settings and the band wait.
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "data/TgtImgFlt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Noise from a seeded generator. The standard fixes the output of mt19937, so the same seed and
// shape give the same image in each run and on each platform, and separate calls can be compared
// byte by byte.
void Fill(CTgtImg& img, unsigned lines, unsigned beams, unsigned seed)
{
    img.Alloc(lines, beams);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size_t(lines) * beams; ++i)
        img.m_pData[i] = uint8_t(rng());
}

// Takes a copy because the filter works in place: a test that needs the input afterwards has to
// save it first.
std::vector<uint8_t> Pixels(const CTgtImg& img)
{
    return std::vector<uint8_t>(img.m_pData, img.m_pData + size_t(img.m_nRngs) * img.m_nBrgs);
}

// The size has to be set before the weights, since it decides how many entries the pattern array
// has.
void Pattern(CTgtImgFlt& f, std::vector<double> p)
{
    f.SetPatSize(int(p.size()));
    for (size_t i = 0; i < p.size(); ++i)
        f.m_pPat[i] = p[i];
}

// Builds a fresh image on each call, because a second run on the same one would filter already
// filtered pixels. With the same seed, two results can differ only through the filter's settings.
std::vector<uint8_t> Filtered(CTgtImgFlt& f, int threads, unsigned seed = 7)
{
    CTgtImg img;
    Fill(img, 400, 48, seed);
    f.m_nThreads = threads;
    f.Filter(&img);
    return Pixels(img);
}

TEST(TgtImgFlt, ThreadCountNeverChangesTheImage)
{
    CTgtImgFlt f;
    Pattern(f, {0.2, 0.5, 1.0, 0.7, 0.3, 0.9, 0.1});
    f.m_bias = 0.3;
    f.m_offset = 0.02;
    for (int id : {0, 1, 2, 3, 4, 7})
        for (int curve : {0, 1, 2})
            for (int preRoot : {0, 1}) {
                f.m_nFilterId = id;
                f.m_nLowTgt = curve;
                f.m_bPreRoot = preRoot;
                // At scale 1 the linear curve changes nothing, so it gets 1.5 here to give the
                // response stage some work.
                f.m_scale = curve == 1 ? 1.5 : 1.0;
                // The run with one thread is the reference. Eight threads cut the 400 lines into
                // bands of 50, and three do not divide them evenly.
                const std::vector<uint8_t> one = Filtered(f, 1);
                EXPECT_EQ(Filtered(f, 3), one) << "id " << id << " curve " << curve << " preRoot " << preRoot;
                EXPECT_EQ(Filtered(f, 8), one) << "id " << id << " curve " << curve << " preRoot " << preRoot;
                EXPECT_EQ(f.GetWorkerCount(), 8);
            }
}

TEST(TgtImgFlt, LinesAfterTheLastFullBandAreFiltered)
{
    // 400 lines in 3 bands of 133: line 399 lies beyond 3 x 133 and still belongs to the last band.
    CTgtImgFlt f;
    f.m_nFilterId = 0;
    f.m_nLowTgt = 2;
    CTgtImg img;
    img.Alloc(400, 16);
    std::fill(img.m_pData, img.m_pData + 400 * 16, uint8_t(100));
    f.m_nThreads = 3;
    f.Filter(&img);
    for (int l : {0, 132, 133, 265, 266, 398, 399})
        EXPECT_EQ(img.m_pData[l * 16 + 5], 159) << "line " << l; // trunc(sqrt(100/255) * 255)
}

TEST(TgtImgFlt, ResponseCurveAndPassThrough)
{
    // No pattern stage: the input (rooted when asked) goes through the curve.
    struct Case {
        // Curve 0 squares, 1 multiplies by the scale and 2 takes the root, on values from 0 to 1
        // that are cut back to bytes. For example, 128 squared is (128/255)^2 * 255 = 64.25,
        // stored as 64. At scale 2, 128 exceeds full brightness and is held to 255. A negative
        // scale is held to 0, and curve 9 leaves the pixel as it was.
        int curve;
        double scale;
        // Root and square nearly cancel out, but the truncation costs one level: 64 comes back as
        // 63.
        int preRoot;
        uint8_t in, out;
    } cases[] = {
        {1, 2.0, 0, 128, 255}, {1, 2.0, 0, 127, 254}, {1, 2.0, 0, 255, 255}, {1, 1.0, 0, 77, 77},  {0, 1.0, 0, 128, 64},
        {2, 1.0, 0, 64, 127},  {0, 1.0, 1, 64, 63},   {9, 1.0, 0, 200, 200}, {1, -1.0, 0, 200, 0},
    };
    for (const Case& c : cases) {
        CTgtImgFlt f;
        f.m_nLowTgt = c.curve;
        f.m_scale = c.scale;
        f.m_bPreRoot = c.preRoot;
        CTgtImg img;
        img.Alloc(2, 3);
        std::fill(img.m_pData, img.m_pData + 6, c.in);
        f.Filter(&img);
        // Index 4 is on the second line, so the check also covers a pixel beyond the first.
        EXPECT_EQ(int(img.m_pData[4]), int(c.out))
            << "curve " << c.curve << " scale " << c.scale << " in " << int(c.in);
    }
}

TEST(TgtImgFlt, PatternStagesByHand)
{
    // One line [64, 255], pattern [1, 1], linear curve at scale 1 (no response stage).
    // Flt1, beam 0: window {x0}, M = 64/255, S = M, D = 0 -> sqrt(M) = 0.50098 -> 127.
    // Flt1, beam 1: M = 1, S = 2, D = sqrt(1 - 64/255) = 0.86546 -> (2 - D) / 2 -> 144.
    // bias 1 leaves no spread: Flt2 and Flt3 write 0, Flt4 keeps the (cleared) pixel.
    struct Case {
        int id;
        double bias;
        uint8_t out0, out1;
    } cases[] = {{1, 1.0, 127, 144}, {2, 1.0, 0, 0}, {3, 1.0, 0, 0}, {4, 1.0, 0, 0}};
    for (const Case& c : cases) {
        CTgtImgFlt f;
        Pattern(f, {1.0, 1.0});
        f.m_nFilterId = c.id;
        f.m_bias = c.bias;
        // The linear curve leaves the bytes as the pattern stage wrote them, so the expected
        // values are that stage's own output.
        f.m_nLowTgt = 1;
        CTgtImg img;
        img.Alloc(1, 2);
        img.m_pData[0] = 64;
        img.m_pData[1] = 255;
        f.Filter(&img);
        EXPECT_EQ(int(img.m_pData[0]), int(c.out0)) << "Flt" << c.id;
        EXPECT_EQ(int(img.m_pData[1]), int(c.out1)) << "Flt" << c.id;
    }
}

// The first pattern stage written plainly, pixel by pixel: window beams b - h .. b + h - 1 inside the
// image, M its brightest sample, S and D summed over it in beam order.
std::vector<uint8_t> FirstStageByRule(const std::vector<uint8_t>& src, int lines, int beams,
                                      const std::vector<double>& pat, double offset)
{
    // Starts black, so the pixels skipped below stay 0.
    std::vector<uint8_t> out(src.size(), 0);
    // The halving rounds down. Nine weights give h = 4 and a window of 8 beams, b - 4 to b + 3, so
    // the last weight of an odd pattern is not used. A single weight gives h = 0 and an empty
    // window.
    const int h = int(pat.size()) / 2;
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < beams; ++b) {
            const uint8_t* x = &src[size_t(l) * beams];
            // At the image edges the window is cut, not mirrored or padded. The index j - b + h
            // still pairs each beam with the weight it would have in a whole window.
            const int lo = std::max(b - h, 0), hi = std::min(b + h, beams);
            double m = 0.0;
            for (int j = lo; j < hi; ++j)
                m = std::max(m, x[j] / 255.0);
            // The test includes equality, so with an offset of 0 a window that is entirely black
            // is skipped too.
            if (m <= offset)
                continue;
            double s = 0.0, d = 0.0;
            for (int j = lo; j < hi; ++j) {
                const double mp = m * pat[size_t(j - b + h)];
                // The order of the additions matters: floating-point sums depend on it, and a tiny
                // difference can move a truncated result to the next byte, which the exact
                // comparison would report.
                s += mp;
                d += std::sqrt(std::fabs(mp - x[j] / 255.0));
            }
            // Weights that are zero or cancel out would otherwise lead to a division by zero.
            if (s == 0.0)
                continue;
            // With a positive s the fraction stays between 0 and 1: a perfect match has d = 0 and
            // gives the root of m, and a mismatch of s or more gives black.
            const double y = std::sqrt(m) * std::min(std::max(s - d, 0.0), s) / s;
            // The negated comparison sends a NaN to 0 as well, where a plain y <= 0 would let it
            // reach the conversion to an integer.
            out[size_t(l) * beams + b] = y > 1.0 ? 255 : !(y > 0.0) ? 0 : uint8_t(int(y * 255.0));
        }
    return out;
}

TEST(TgtImgFlt, FirstStageMatchesTheRuleAtEdgesAndInside)
{
    // A whole window of nine weights needs b >= 4 and b + 4 <= beams. With 7 beams no position
    // meets both, and with 8 only b = 4 does, so these two sizes test the border between cut and
    // whole windows.
    struct Case {
        std::vector<double> pat;
        int beams;
        double offset;
    } cases[] = {
        {{0.1, 0.3, 0.6, 0.9, 1.0, 0.9, 0.6, 0.3, 0.1}, 61, 0.0},
        {{0.1, 0.3, 0.6, 0.9, 1.0, 0.9, 0.6, 0.3, 0.1}, 7, 0.0}, // no beam has a whole window
        {{0.1, 0.3, 0.6, 0.9, 1.0, 0.9, 0.6, 0.3, 0.1}, 8, 0.0}, // exactly one has
        {{1.0, -0.5, 2.0, -0.5, 1.0}, 40, 0.3},                  // negative weights, an offset
        {{0.0, 0.0, 0.0, 0.0}, 20, 0.0},                         // nothing to compare: all black
        {{1.0}, 20, 0.0},                                        // windows of no beams
        {std::vector<double>(32, 0.7), 100, 0.1},
    };
    for (const Case& c : cases) {
        CTgtImgFlt f;
        Pattern(f, c.pat);
        f.m_nFilterId = 1;
        f.m_nLowTgt = 1;
        f.m_offset = c.offset;
        f.m_nThreads = 1;
        CTgtImg img;
        Fill(img, 30, unsigned(c.beams), unsigned(c.beams));
        // Dark and saturated stretches beside the noise.
        for (int b = 0; b < c.beams / 3; ++b)
            img.m_pData[b] = 0, img.m_pData[c.beams + b] = 255;
        // Saved before the filter overwrites the image, as the input for the plain version of the
        // rule.
        const std::vector<uint8_t> src = Pixels(img);
        f.Filter(&img);
        EXPECT_EQ(Pixels(img), FirstStageByRule(src, 30, c.beams, c.pat, c.offset))
            << c.pat.size() << " taps over " << c.beams << " beams, offset " << c.offset;
    }
}

TEST(TgtImgFlt, DarkPixelsBelowTheOffsetStayBlack)
{
    CTgtImgFlt f;
    Pattern(f, {1.0, 1.0, 1.0});
    f.m_nLowTgt = 1;
    // Without the offset these pixels would be bright: a flat line matches a pattern of ones
    // exactly, so the result would be sqrt(120/255) * 255, stored as 174. The black result
    // therefore comes from the offset test.
    f.m_offset = 0.5;
    f.m_nFilterId = 1;
    CTgtImg img;
    img.Alloc(1, 8);
    std::fill(img.m_pData, img.m_pData + 8, uint8_t(120)); // 0.47 < offset
    f.Filter(&img);
    EXPECT_EQ(Pixels(img), std::vector<uint8_t>(8, 0));
}

TEST(TgtImgFlt, SettingsRoundTripAndThreadLimits)
{
    CTgtImgFlt a;
    Pattern(a, {0.1234567, -2.5, 1e-7, 3.0});
    a.m_bActive = 1;
    a.m_nFilterId = 3;
    a.m_bias = 0.25;
    a.m_name = "Sharpen";
    // Above the upper limit of 32. The call that saves the settings also corrects the member
    // itself.
    a.m_nThreads = 40;
    CESet store;
    CESetObj* so = store.AddCol("Tasks")->AddObj("T", "X");
    a.Settings(*so);
    EXPECT_EQ(a.m_nThreads, 32);
    EXPECT_EQ(a.GetWorkerCount(), 32);

    CESet load(0);
    load.LoadText(std::string_view());
    CESetObj* lo = load.AddCol("Tasks")->AddObj("T", "X");
    // Copies the saved keys into a second set as a settings file would supply them, except for the
    // thread count, which becomes 0 to test the lower limit.
    for (COruPtr* p = so->head; p; p = p->next) {
        // The list nodes hold untyped pointers, so the cast must fit the list: items here, strings
        // in the lines below.
        const CESetItm* it = static_cast<const CESetItm*>(p->data);
        lo->Add(it->key, "%s", it->key == "FltThreads" ? "0" : it->value.c_str());
    }
    // The weights are stored as data lines, not under keys, so they need a loop of their own.
    for (COruPtr* p = so->lines.head; p; p = p->next)
        lo->Data("%s", static_cast<const std::string*>(p->data)->c_str());
    CTgtImgFlt b;
    b.Settings(*lo);
    EXPECT_EQ(b.m_bActive, 1);
    EXPECT_EQ(b.m_nFilterId, 3);
    EXPECT_EQ(b.m_bias, 0.25);
    EXPECT_EQ(b.m_name, "Sharpen");
    EXPECT_EQ(b.m_nThreads, 1);
    EXPECT_EQ(b.GetWorkerCount(), 1);
    ASSERT_EQ(b.m_nPat, 4);
    // Saving keeps six decimals: 0.1234567 returns as 0.123457 and 1e-7 as 0. The round trip is
    // exact only for weights that fit this form.
    const double want[] = {0.123457, -2.5, 0.0, 3.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.m_pPat[i], want[i]);
    // Only the changed thread count is reported; the other values were accepted as written.
    ASSERT_EQ(load.Replaced().size(), 1u);
    EXPECT_EQ(load.Replaced()[0], "T/FltThreads: 0 is outside 1 to 32: held to 1");
}

// The pattern size a file gives is held to the pattern lines it holds and to what an image can use, and said
// with its key: a hostile size never makes the next save write out weights nobody set.
TEST(TgtImgFlt, APatternSizeBeyondItsLinesIsHeldAndSaid)
{
    // The upper limit is the smaller of the lines present and 4096. A size below it is legal and
    // uses only part of the lines, as with 2 out of 4.
    const struct {
        const char* size;
        int lines;
        int want;
        const char* said; // null: taken as written
    } cases[] = {
        {"4", 4, 4, nullptr},
        {"2", 4, 2, nullptr},
        {"2147483647", 4, 4,
         "T/FltSize: 2147483647 is outside 0 to 4 (the pattern lines held, 4096 at most): held to 4"},
        {"2147483647", 0, 0, "held to 0"},
        {"-5", 4, 0, "T/FltSize: -5 is outside 0 to 4"},
        {"9000", 9000, CTgtImgFlt::kMaxPat, "9000 is outside 0 to 4096"},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share the same assertions.
        SCOPED_TRACE(std::string(c.size) + " with " + std::to_string(c.lines) + " lines");
        CESet load(0);
        CESetObj* lo = load.AddCol("Tasks")->AddObj("T", "X");
        lo->Add("FltSize", "%s", c.size);
        for (int i = 0; i < c.lines; ++i)
            lo->Data("%d", i);
        CTgtImgFlt f;
        f.Settings(*lo);
        EXPECT_EQ(f.m_nPat, c.want);
        if (!c.said) {
            EXPECT_TRUE(load.Replaced().empty()) << load.Replaced().front();
            // A value taken as written leaves no message to look at.
            continue;
        }
        // Stops here if nothing was reported, because the next line reads the first entry.
        ASSERT_EQ(load.Replaced().size(), 1u);
        // Searches for a part of the text, as some rows give only the piece that matters to them.
        EXPECT_NE(load.Replaced()[0].find(c.said), std::string::npos) << load.Replaced()[0];
    }
}

TEST(TgtImgFlt, EveryRunReportsItsTime)
{
    std::vector<Oru::Report> got;
    // The hook holds a reference to the local list, so it has to be removed before the test ends.
    Oru::SetReportHook([&](const Oru::Report& r) { got.push_back(r); });
    CTgtImgFlt f;
    // No pixels were allocated, yet the run must still report its time.
    CTgtImg empty;
    f.Filter(&empty);
    Oru::SetReportHook(nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Oru::ReportKind::Status);
    EXPECT_EQ(got[0].code, 2360u);
    EXPECT_EQ(got[0].state, 1);
    // The measured time varies, so only the start and the end of the text are checked.
    EXPECT_EQ(got[0].text.rfind("Filter Time ", 0), 0u);
    EXPECT_EQ(got[0].text.substr(got[0].text.size() - 2), "ms");
}

TEST(TgtImgFlt, ABandThatOverrunsTheWaitIsStoppedBeforeFilterReturns)
{
    std::vector<Oru::Report> got;
    Oru::SetReportHook([&](const Oru::Report& r) { got.push_back(r); });
    CTgtImgFlt f;
    f.m_nThreads = 2;
    f.SetWaitMs(50);
    // Holds up the second band for 300 ms, well beyond the 50 ms wait, while the first runs
    // normally.
    f.SetBandHook([](int band) {
        if (band == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    CTgtImg img;
    Fill(img, 100, 8, 3);
    f.m_nLowTgt = 2;
    f.Filter(&img);
    Oru::SetReportHook(nullptr);
    // The timeout message comes first, followed by one more report.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "Filter timed out after 50 ms: bands stopped");
    // The late band saw the stop before its first line: its half stays cleared, and nothing
    // writes into the image after Filter returned.
    const std::vector<uint8_t> after = Pixels(img);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Pixels(img), after);
    for (size_t i = 50 * 8; i < after.size(); ++i)
        ASSERT_EQ(after[i], 0) << i;
    // The next run is whole again.
    f.SetBandHook(nullptr);
    // The earlier run changed the image, so it is filled again with the same noise.
    Fill(img, 100, 8, 3);
    f.Filter(&img);
    // The first pixel of the last line lies in the band that was stopped before.
    EXPECT_NE(img.m_pData[99 * 8], 0);
}

TEST(TgtImgFlt, ThreadCountChangesWhileAnotherThreadFilters)
{
    CTgtImgFlt f;
    Pattern(f, {0.5, 1.0, 0.5});
    f.m_nFilterId = 1;
    std::atomic<bool> stop{false};
    // Keeps changing the thread count from 1 to 9 while the main thread filters. The set holds
    // only that key, so the pattern and the filter id must survive each call for the images to
    // match.
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            CESet load(0);
            CESetObj* o = load.AddCol("Tasks")->AddObj("T", "X");
            o->Add("FltThreads", "%d", 1 + i % 9);
            f.Settings(*o);
        }
    });
    CTgtImg ref;
    Fill(ref, 200, 32, 11);
    // The reference comes from a separate filter that the other thread does not touch.
    CTgtImgFlt single;
    Pattern(single, {0.5, 1.0, 0.5});
    single.m_nFilterId = 1;
    single.Filter(&ref);
    for (int i = 0; i < 30; ++i) {
        CTgtImg img;
        Fill(img, 200, 32, 11);
        f.Filter(&img);
        ASSERT_EQ(Pixels(img), Pixels(ref)) << "run " << i;
    }
    // Has to be set before the join, as the other thread loops until it sees it.
    stop = true;
    changer.join();
}

} // namespace
