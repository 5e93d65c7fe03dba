// The sensor status grid: which records it takes, the banks option, what the two info messages clear, and a drawn count.
#include "core/base/OruMsg.h"
#include "core/base/PlayInf.h"
#include "core/tests/GuiFixture.h"
#include "data/SnsrGrid.h"
#include "data/SnsrInf.h"
#include "platform/gui/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

void Send(int type, int bank)
{
    std::unique_ptr<CSnsrInf> rec(CSnsrInf::Create(type));
    CSnsrInf plain;
    CSnsrInf* r = rec ? rec.get() : &plain;
    r->type = uint8_t(type);
    r->sensorId = uint8_t(bank);
    COruWnd::SnsrMsg(type, r);
}

int Total(const CSnsrGrid& g)
{
    int n = 0;
    for (const auto& row : g.counts)
        for (int c : row)
            n += c;
    return n;
}

TEST(SnsrGrid, TakesShownTypesOfBanksBelowTheLimit)
{
    CSnsrGrid g;
    for (int t : {0, 5, 9, 12, 13, 15, 19, 20})
        Send(t, 0);
    Send(SNSR_POS, 8);
    EXPECT_EQ(Total(g), 0);
    Send(SNSR_POS, 7);
    Send(SNSR_GYRO, 0);
    Send(SNSR_GYRO, 0);
    EXPECT_EQ(g.counts[SNSR_POS][7], 1);
    EXPECT_EQ(g.counts[SNSR_GYRO][0], 2);
    EXPECT_FALSE(g.texts[SNSR_GYRO][0].empty());
}

// Two gyros on one bank, a PC port's stamped by the PC's clock and a hub port's by the hub's clock model, each
// once a second. However far either clock runs ahead of the other (one start's offset, another's), the cell
// shows the record that came last, and both gyros take their turns.
TEST(SnsrGrid, ACellShowsTheRecordThatCameLastWhateverClockStampedIt)
{
    const auto sendHeading = [](double time, float heading) {
        CSnsrGyro gyro;
        gyro.time = time;
        gyro.heading = heading;
        COruWnd::SnsrMsg(SNSR_GYRO, &gyro);
    };
    for (const double hubAhead : {0.0, 0.5, -0.5, 0.9, -0.9, 30.0, -30.0}) {
        SCOPED_TRACE(hubAhead);
        CSnsrGrid g;
        for (int second = 0; second < 3; ++second) {
            const double pc = 1000.0 + second;
            sendHeading(pc, 123.4f);
            EXPECT_NE(g.texts[SNSR_GYRO][0].find("123.40"), std::string::npos) << g.texts[SNSR_GYRO][0];
            sendHeading(pc + 0.2 + hubAhead, 45.0f);
            EXPECT_NE(g.texts[SNSR_GYRO][0].find("45.00"), std::string::npos) << g.texts[SNSR_GYRO][0];
        }
        EXPECT_EQ(g.counts[SNSR_GYRO][0], 6);
    }
}

TEST(SnsrGrid, BanksOption)
{
    struct Case {
        const char* value;
        int want;
    } cases[] = {{"12", 8}, {"3", 3}, {"3x", 8}, {"", 8}, {"1", 1}, {"0", 0}, {"-2", -2}};
    for (const Case& c : cases) {
        CSnsrGrid g;
        g.SetOption("nBanks", c.value);
        EXPECT_EQ(g.nBanks, c.want) << '"' << c.value << '"';
    }
    CSnsrGrid none;
    none.SetOption("nBanks", "0");
    Send(SNSR_POS, 0);
    EXPECT_EQ(Total(none), 0);
}

TEST(SnsrGrid, CommsEnableAndReplayClearWhatTheyShould)
{
    CSnsrGrid g;
    auto fill = [] {
        Send(SNSR_POS, 0);
        Send(SNSR_Z, 2);
    };
    fill();
    void* const off = COruWnd::IntPayload(0);
    void* const on = COruWnd::IntPayload(1);
    COruWnd::InfoMsg(ORUMSG_COMMS_ENABLE, off);
    EXPECT_EQ(Total(g), 2);
    COruWnd::InfoMsg(ORUMSG_COMMS_ENABLE, on);
    EXPECT_EQ(Total(g), 0);
    EXPECT_TRUE(g.texts[SNSR_POS][0].empty());

    struct Case {
        int play, loaded, snsrPos;
        bool countsCleared, textsCleared;
    } cases[] = {{1, 0, 0, true, true},
                 {1, 1, 1, true, true},
                 {0, 1, 1, true, false},
                 {0, 0, 0, false, false},
                 {1, 1, 2, false, false}};
    for (const Case& c : cases) {
        fill();
        CPlayInf play;
        play.m_play = c.play;
        play.m_loaded = c.loaded;
        play.m_snsrPos = c.snsrPos;
        const int before = Total(g);
        COruWnd::InfoMsg(ORUMSG_PLAY_STATUS, &play);
        EXPECT_EQ(Total(g) == 0, c.countsCleared) << c.play << c.loaded << c.snsrPos;
        EXPECT_EQ(g.texts[SNSR_Z][2].empty(), c.textsCleared) << c.play << c.loaded << c.snsrPos;
        if (!c.countsCleared) {
            EXPECT_EQ(Total(g), before);
        }
        COruWnd::InfoMsg(ORUMSG_COMMS_ENABLE, on);
    }
}

// Pixels of exactly the count colour inside a rectangle of the rendered window.
int CountColourPixels(CSnsrGrid& g, const CRect& r)
{
    CImage img;
    if (!Gui::RenderWindow(&g, img))
        return -1;
    int n = 0;
    for (int y = r.top; y < r.bottom && y < img.GetHeight(); ++y)
        for (int x = r.left; x < r.right && x < img.GetWidth(); ++x)
            n += img.GetPixel(x, y) == RGB(170, 170, 170);
    return n;
}

TEST(SnsrGrid, OneBankLayoutShowsACountOnlyOnceThereIsOne)
{
    CSnsrGrid g;
    g.SetOption("nBanks", "1");
    TestGui::Show(g, 700, 400);
    const CRect countArea(125, g.rowY[SNSR_GYRO], 250, g.rowY[SNSR_GYRO] + 18);
    EXPECT_EQ(CountColourPixels(g, countArea), 0);
    Send(SNSR_GYRO, 0);
    TestGui::Pump();
    EXPECT_GT(CountColourPixels(g, countArea), 0);
    // Another bank is counted but never drawn in this layout.
    const CRect posArea(125, g.rowY[SNSR_POS], 250, g.rowY[SNSR_POS] + 18);
    Send(SNSR_POS, 3);
    TestGui::Pump();
    EXPECT_EQ(CountColourPixels(g, posArea), 0);
    g.DestroyWindow();
}

TEST(SnsrGrid, GridCellsAndRowLayout)
{
    CSnsrGrid g;
    EXPECT_EQ(g.m_name, "Sensor");
    EXPECT_EQ(g.columnX[SNSR_TYPES], 183 + 57 + 183 + 57 + 57 + 123 + 57 + 130 + 273 + 363 * 4);
    const CRect c = g.GetRect(SNSR_GYRO, 2);
    EXPECT_EQ(c, CRect(183 + 24 + 3, 18 + 36 + 2, 183 + 57 + 24 - 3, 18 + 54 - 2));
    // Rows step by 18 over shown types only, alternating brushes.
    EXPECT_EQ(g.rowY[SNSR_POS], 5);
    EXPECT_EQ(g.rowY[SNSR_ART], g.rowY[SNSR_SOS]);
    EXPECT_EQ(g.rowY[SNSR_SOS], 5 + 4 * 18);
    EXPECT_NE(g.rowBrush[SNSR_POS], g.rowBrush[SNSR_GYRO]);
    EXPECT_EQ(g.rowBrush[SNSR_ART], g.rowBrush[SNSR_SOS]);
}

} // namespace
