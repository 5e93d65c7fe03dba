// "Use 16 bit" with "Pst - Acc Image" on the demo's two live lumsim heads, the first sending 16-bit samples and the
// second 8-bit ones: with both scenes held still, each head's fan shows the echo the 8-bit path shows, the picture
// SubImg makes of the slot's 8-bit accumulated and persisted images, to within the 8-bit rounding.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/workspace/Page.h"
#include "app/workspace/Wksp.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "program/Lumaro.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;

// Live scenes without speckle, so that a held scene pings the same picture again and again; the demo's first head
// (id 5) sends 16-bit samples.
std::vector<std::string> SceneArgs(const char* id)
{
    std::vector<std::string> args{"--scene", "live", "--noise", "0", "--seed", "11"};
    if (std::string(id) == "5")
        args.insert(args.end(), {"--bits", "16"});
    return args;
}

// Per head, after each of its images: whether its record brought 16-bit samples, and how far the slot's picture
// lies from the 8-bit path's, heard when the task has post-processed the image into the slot.
class PictureWatch : public COruWnd {
public:
    explicit PictureWatch(const CTskLumaro& lum) : m_lum(lum)
    {
        m_name = "Picture Watch";
        m_noSave = 1;
        s_dataRx.AddTail(this);
    }
    ~PictureWatch() override { Unlink(); }
    PictureWatch(const PictureWatch&) = delete;
    PictureWatch& operator=(const PictureWatch&) = delete;

    struct Seen {
        bool sixteenBit = false;
        int matching = 0;     // images in a row whose picture lies within a grey level of the 8-bit path's
        int mostOff = -1;     // the latest picture's largest difference from the 8-bit path's
        double shownMean = 0; // the latest picture's mean grey, and the 8-bit path's
        double wantMean = 0;
        int wantMost = 0; // the 8-bit path's brightest pixel
    };

    void OnDataMsg(int id, void* p) override
    {
        const auto* img = static_cast<const CTgtImg*>(p);
        if (id != ORUMSG_IMAGE || !img || img->m_tgtRec.m_taskId != m_lum.TaskID || img->m_tgtRec.m_slot < 1 ||
            img->m_tgtRec.m_slot > 2)
            return;
        const CTskPing& slot = m_lum.m_pings[img->m_tgtRec.m_slot - 1];
        Seen seen;
        seen.sixteenBit = img->m_pQI != nullptr;
        if (m_lum.AccImg == 3 && slot.m_pCurImg && slot.m_pAccImg && slot.m_pPstImg)
            Compare(*slot.m_pCurImg, *slot.m_pAccImg, *slot.m_pPstImg, seen);
        std::lock_guard<std::mutex> hold(m_lock);
        Seen& s = m_seen[img->m_tgtRec.m_slot - 1];
        seen.matching = seen.mostOff >= 0 && seen.mostOff <= 1 ? s.matching + 1 : 0;
        s = seen;
    }
    Seen Of(int sonar) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_seen[sonar - 1];
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_seen[0] = m_seen[1] = Seen();
    }

private:
    void Compare(const CTgtImg& shown, const CTgtImg& acc, const CTgtImg& pst, Seen& seen) const
    {
        CTgtImg want = pst;
        CTgtImg accCopy = acc;
        want.SubImg(accCopy, m_lum.SctVal);
        if (!shown.m_pData || !want.m_pData || shown.m_nDataSize != want.m_nDataSize || !want.m_nDataSize)
            return;
        double shownSum = 0, wantSum = 0;
        int most = 0;
        for (size_t i = 0; i < want.m_nDataSize; ++i) {
            most = std::max(most, std::abs(int(shown.m_pData[i]) - int(want.m_pData[i])));
            seen.wantMost = std::max<int>(seen.wantMost, want.m_pData[i]);
            shownSum += shown.m_pData[i];
            wantSum += want.m_pData[i];
        }
        seen.mostOff = most;
        seen.shownMean = shownSum / want.m_nDataSize;
        seen.wantMean = wantSum / want.m_nDataSize;
    }

    const CTskLumaro& m_lum;
    mutable std::mutex m_lock;
    Seen m_seen[2];
};

std::string Said(const PictureWatch::Seen& s)
{
    std::ostringstream out;
    out << (s.sixteenBit ? "16-bit" : "8-bit") << " samples, " << s.matching
        << " matching in a row, largest difference " << s.mostOff << ", mean grey " << s.shownMean
        << " against the 8-bit path's " << s.wantMean;
    return out.str();
}

class LumaroSixteenBit : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
    }

    void Operate(CLumaro& app, progtest::DemoHeads& heads);

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    progtest::ScratchRun run;
    std::unique_ptr<COruLoop> loop;
    std::unique_ptr<PictureWatch> watch;
    CTskLumaro* lum = nullptr;
};

TEST_F(LumaroSixteenBit, PersistMinusAccumulateInSixteenBitsShowsEachHeadsEchoAsTheEightBitPathDoes)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    // The demo at the user level that has the Engineering page.
    progtest::SaveArgs({"Lumaro", "--demo", "/el3"});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_NE(lum, nullptr);
    watch = std::make_unique<PictureWatch>(*lum);
    loop = std::make_unique<COruLoop>(*io);
    Operate(app, heads);
    watch.reset();
    progtest::Close(app, *loop);
}

void LumaroSixteenBit::Operate(CLumaro& app, progtest::DemoHeads& heads)
{
    ASSERT_TRUE(LoopUntil(
        *loop, [&] { return app.DemoOnline(); }, 30))
        << "the heads did not answer";
    ASSERT_TRUE(heads.five.Cmd("hold 1") && heads.six.Cmd("hold 1"));

    // On the Engineering page the operator opens "Post Processing Options", picks "Pst - Acc Image" as "Post" and
    // ticks "Use 16 bit".
    CWkspDsp& dsp = app.Wksp()->m_dsp;
    ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(dsp, "Engineering"));
    CPage* eng = dsp.GetPage("Engineering");
    ASSERT_NE(eng, nullptr);
    COruWnd* page = eng->GetWnd("Task");
    ASSERT_NE(page, nullptr);
    CCtrlCat* post = PageRig::Category(*page, "Post Processing Options");
    ASSERT_TRUE(post && post->hdrCheck);
    CECombo* mode = PageRig::Combo(*page, &lum->AccImg);
    CECtrl* use16 = PageRig::Bound(*page, &lum->Use16, ECT_CHECK);
    ASSERT_TRUE(mode && use16);
    if (!mode->IsWindowVisible()) {
        ASSERT_NO_FATAL_FAILURE(PageRig::Click(post->hdrCheck));
    }
    ASSERT_TRUE(LoopUntil(
        *loop, [&] { return mode->IsWindowVisible() && use16->IsWindowVisible(); }, 30))
        << "the post-processing rows are not shown";
    ASSERT_EQ(PageRig::Entries(mode)[3], "Pst - Acc Image");
    ASSERT_NO_FATAL_FAILURE(PageRig::Pick(mode, 3));
    ASSERT_EQ(lum->AccImg, 3);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(use16));
    ASSERT_EQ(lum->Use16, 1);

    // The held scenes ping the same pictures: both products settle on them, and each fan shows the 8-bit path's.
    watch->Reset();
    const auto settled = [&] { return watch->Of(1).matching >= 3 && watch->Of(2).matching >= 3; };
    EXPECT_TRUE(LoopUntil(*loop, settled, 120))
        << "head 5: " << Said(watch->Of(1)) << "; head 6: " << Said(watch->Of(2));
    EXPECT_TRUE(watch->Of(1).sixteenBit) << "the first head's records bring no 16-bit samples";
    EXPECT_FALSE(watch->Of(2).sixteenBit);
    for (int sonar : {1, 2})
        EXPECT_GT(watch->Of(sonar).wantMost, 20) << "head " << 4 + sonar << "'s held scene shows no echo to compare";
}

} // namespace
