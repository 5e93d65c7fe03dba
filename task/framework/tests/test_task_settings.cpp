// Task settings through a real settings file, creation options, the transmit sweep, alpha ramps, range rules, distance markers and the model origin.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/display/MdlPos.h"
#include "core/display/Pal.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "core/tests/ConsoleTap.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

// Gives Digitise and CalcTgts empty bodies, so what the tests below observe is the behaviour CTask
// itself supplies.
class PlainTask : public CTask {
public:
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

using Items = std::vector<std::pair<std::string, std::string>>;

// Reads the task from an object holding the given items, as the "Tasks" collection hands it over.
void Load(CTask& t, const Items& items)
{
    // The constructor argument picks the direction of Settings: with 0 the task reads from the
    // object, while the round-trip test passes 1 to have the same call write into it.
    CESet set(0);
    // The object is filed under the task's window name. Its items are added as plain strings, so
    // number parsing happens inside Settings and malformed values can be tested too.
    CESetObj* obj = set.AddCol("Tasks")->AddObj(t.COruWnd::m_name, "No Data");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    t.Settings(*obj);
}

std::string TempPath(const char* name)
{
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's files.
    return std::string(testing::TempDir()) + "h20b_" + std::to_string(getpid()) + "_" + name;
}

using TestReport::ConsoleTap;

// A window on the info list that keeps the ids it heard.
struct InfoTap : COruWnd {
    // The tap hears broadcasts from its construction until the destructor unlinks it, so a test
    // must declare it before the calls whose messages it counts.
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void*) override { ids.push_back(id); }
    int Count(int id) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (int i : ids)
            n += i == id;
        return n;
    }
    std::vector<int> ids;
};

} // namespace

// ---- settings ----

TEST(TaskSettings, ImageQualityOutsideItsIndicesLoadsAsFourAndTheImageFlagComesBack)
{
    // Indices 0 to 7 are kept. A value outside them becomes 4 rather than the nearest limit: -1
    // loads as 4, not 0, and 8 loads as 4, not 7.
    struct Case {
        const char* stored;
        int expected;
    };
    for (const Case& c : {Case{"9", 4}, Case{"-1", 4}, Case{"8", 4}, Case{"0", 0}, Case{"7", 7}, Case{"3", 3}}) {
        PlainTask t;
        // 12 is binary 1100 with bit 0 clear, so the 13 expected below shows that the load set
        // that bit itself.
        Load(t, {{"ImgQual", c.stored}, {"DwFlags", "12"}});
        EXPECT_EQ(t.ImgQual, c.expected) << "stored " << c.stored;
        EXPECT_EQ(t.DwFlags, 13u) << "bit 0 is set again after every pass";
    }
    // A missing or unreadable value keeps the one in force.
    PlainTask t;
    // Starts from 2, which is neither the leading 5 of "5x" nor the fallback 4, so a partial parse
    // and a reset to the fallback would both show.
    t.ImgQual = 2;
    Load(t, {{"ImgQual", "5x"}});
    EXPECT_EQ(t.ImgQual, 2);
}

// Stores a task into a set and saves it, then loads the file into a new set and a new task. The
// storing order is checked on the object in memory before the save, and the values are checked
// after the load.
TEST(TaskSettings, RoundTripThroughASettingsFileKeepsTheValuesAndTheStoringOrder)
{
    const std::string path = TempPath("tasks.xml");
    {
        PlainTask t;
        t.COruWnd::m_name = "Round";
        t.TaskID = 3;
        t.NPings = 0;
        t.RecBufferMax = 12;
        t.SearchRng = 2.5;
        t.TxSweepAngle = -3.5f;
        t.TxMin = -12.0;
        t.TxMax = 14.0;
        t.TxStep = 0.25f;
        t.TxSweep = 4;
        t.TxCorrect = 2;
        t.ImgQual = 5;
        t.DwFlags = 0x0E; // the image bit comes back on load
        t.AccImg = 3;
        t.AccVal = 0.2;
        t.AlphaType = 3;
        t.AlphaBias = 40.0;
        t.Z0 = -4.5;
        t.Z1 = 12.25;
        t.GetImgData = 0;
        t.TgtCols0 = 0x00123456;
        t.GateCols1 = 0x00ABCDEF;
        t.DistanceMkrColour = 0x00FF00FF;
        t.DistanceMkrSensor = 1;
        t.LumModels = 3;
        t.m_ping.EndRngM = 33.0f;
        t.m_flt.m_bias = 0.75;
        // Constructed with 1, the set makes the Settings call below store the task's values
        // instead of reading them.
        CESet out(1);
        CESetObj* obj = out.AddCol("Tasks")->AddObj("Round", "PlainTask");
        t.Settings(*obj);

        // The task's keys follow the window's and the model's, in this order, then the ping block's.
        const std::vector<std::string> order = {"TaskID",
                                                "NPings",
                                                "RecBufferMax",
                                                "WaitForVh",
                                                "SearchRng",
                                                "SearchBrg",
                                                "LockImg",
                                                "TxAngle",
                                                "TxMin",
                                                "TxMax",
                                                "TxStep",
                                                "TxSweep",
                                                "TxCorrect",
                                                "DataCtrl",
                                                "ImgQual",
                                                "MinDigit",
                                                "DwFlags",
                                                "AutoTxLen",
                                                "TskType",
                                                "AccImg",
                                                "AccVal",
                                                "PstVal",
                                                "SctVal",
                                                "AlphaType",
                                                "AlphaBias",
                                                "AlphaRamp",
                                                "ZPal",
                                                "Z0",
                                                "Z1",
                                                "ZBase",
                                                "UsePP",
                                                "DWPoints",
                                                "BlkSize",
                                                "ExpThresh",
                                                "Use16",
                                                "MinZ",
                                                "MaxZ",
                                                "ChirpMode",
                                                "GetImg",
                                                "TgtCols0",
                                                "TgtCols1",
                                                "GateCols0",
                                                "GateCols1",
                                                "DistanceMkrColour",
                                                "SetPointMkrColour",
                                                "DistanceMkrSensor",
                                                "LumModels",
                                                "PingID"};
        std::vector<std::string> keys;
        std::string tgtCols0;
        // GetNext returns the item at pos and moves pos on to the next one, which is why the loop
        // header has no step of its own.
        for (COruPtr* pos = obj->GetHeadPos(); pos;) {
            const CESetItm* itm = obj->GetNext(pos);
            keys.push_back(itm->key);
            if (itm->key == "TgtCols0")
                tgtCols0 = itm->value;
        }
        // Keys ahead of "TaskID" come from the base classes, so the comparison starts there and
        // does not depend on how many of them there are.
        auto at = std::find(keys.begin(), keys.end(), "TaskID");
        ASSERT_NE(at, keys.end());
        // Must hold before the next check, which builds a range of order.size() keys from here and
        // would otherwise run past the end of the vector.
        ASSERT_GE(size_t(keys.end() - at), order.size());
        // Compares a contiguous run, so a key inserted between two of the listed ones fails as
        // surely as a missing or swapped one.
        EXPECT_EQ(std::vector<std::string>(at, at + long(order.size())), order);
        EXPECT_LT(std::find(keys.begin(), keys.end(), "Colour"), at) << "the model's items come first";
        EXPECT_NE(std::find(at, keys.end(), "FltActive"), keys.end()) << "the filter's items follow";
        // Colours are kept as Windows colour values in hexadecimal.
        EXPECT_EQ(tgtCols0, "0x123456");
        ASSERT_EQ(out.Save(path), 1);
    }
    // A new set and a new task share nothing with the ones that stored, so the assigned values
    // checked below can reach the task only through the file.
    CESet in(0);
    ASSERT_EQ(in.Load(path), 1);
    CESetObj* obj = in.GetCol("Tasks") ? in.GetCol("Tasks")->GetObj("Round") : nullptr;
    ASSERT_NE(obj, nullptr);
    PlainTask t;
    t.Settings(*obj);
    EXPECT_EQ(t.TaskID, 3);
    EXPECT_EQ(t.RecBufferMax, 12);
    EXPECT_DOUBLE_EQ(t.SearchRng, 2.5);
    EXPECT_FLOAT_EQ(t.TxSweepAngle, -3.5f);
    EXPECT_DOUBLE_EQ(t.TxMin, -12.0);
    EXPECT_DOUBLE_EQ(t.TxMax, 14.0);
    EXPECT_FLOAT_EQ(t.TxStep, 0.25f);
    EXPECT_EQ(t.TxSweep, 4);
    EXPECT_EQ(t.TxCorrect, 2);
    EXPECT_EQ(t.ImgQual, 5);
    // Stored as 0x0E, which is 14. The load sets bit 0 again, giving 0x0F, which is 15.
    EXPECT_EQ(t.DwFlags, 0x0Fu);
    EXPECT_EQ(t.AccImg, 3);
    EXPECT_DOUBLE_EQ(t.AccVal, 0.2);
    EXPECT_EQ(t.AlphaType, 3);
    EXPECT_DOUBLE_EQ(t.AlphaBias, 40.0);
    EXPECT_DOUBLE_EQ(t.Z0, -4.5);
    EXPECT_DOUBLE_EQ(t.Z1, 12.25);
    EXPECT_EQ(t.GetImgData, 0);
    EXPECT_EQ(t.TgtCols0, 0x00123456u);
    // This colour and SetPointMkrColour were not assigned before the save, so these checks expect
    // the values a new task starts with.
    EXPECT_EQ(t.TgtCols1, 0x00FF00u);
    EXPECT_EQ(t.GateCols1, 0x00ABCDEFu);
    EXPECT_EQ(t.DistanceMkrColour, 0x00FF00FFu);
    EXPECT_EQ(t.SetPointMkrColour, 0x0000FFu);
    EXPECT_EQ(t.DistanceMkrSensor, 1);
    EXPECT_EQ(t.LumModels, 3);
    EXPECT_FLOAT_EQ(t.m_ping.EndRngM, 33.0f);
    EXPECT_DOUBLE_EQ(t.m_flt.m_bias, 0.75);
    unlink(path.c_str());
}

// ---- options ----

TEST(TaskOptions, NumbersAreTakenOnlyWhenTheWholeValueIsOneNumber)
{
    // Both numbers start at 7, so an expected 7 means the option was refused. "3a" and "1.5" are
    // refused whole rather than cut to 3 and 1, and the last case shows that keys are
    // case-sensitive, since "id" does not set the Id.
    struct Case {
        const char* key;
        const char* value;
        int expected;
    };
    for (const Case& c : {Case{"Id", "3", 3}, Case{"Id", "3a", 7}, Case{"Id", "x", 7}, Case{"Id", "-2", -2},
                          Case{"Task Type", "12", 12}, Case{"Task Type", "1.5", 7}, Case{"id", "3", 7}}) {
        PlainTask t;
        t.TaskID = 7;
        t.TskType = 7;
        t.SetOption(c.key, c.value);
        // Picks the member the key addresses. The misspelt "id" falls to TaskID, which must still
        // be 7.
        EXPECT_EQ(std::string(c.key) == "Task Type" ? t.TskType : t.TaskID, c.expected) << c.key << "=" << c.value;
    }
}

TEST(TaskOptions, DevelopmentAndNameChangeOnlyWhatTheySay)
{
    PlainTask t;
    t.SetOption("Development", "Yes");
    EXPECT_EQ(t.m_development, 1);
    // The flag is already 1 here, so this step shows that "yes" does not clear it, not that it
    // would set it.
    t.SetOption("Development", "yes");
    EXPECT_EQ(t.m_development, 1);
    t.SetOption("Development", "No");
    EXPECT_EQ(t.m_development, 0);
    t.SetOption("Name", "Sonar 2");
    // The task inherits an m_name from its window base and another from its model base. The option
    // has to write both, or look-ups through the two bases would disagree.
    EXPECT_EQ(t.COruWnd::m_name, "Sonar 2");
    EXPECT_EQ(t.CMdl::m_name, "Sonar 2");
}

// Each failed look-up leaves its pointer null and prints one line. The whole list is compared in
// call order, so an extra message fails the test as well as a missing one.
TEST(TaskOptions, UnknownNamesLeaveNullsAndSayWhatWasMissing)
{
    ConsoleTap tap;
    PlainTask t;
    t.SetOption("Vehicle", "No Such Vessel");
    t.SetOption("Palette", "No Such Palette");
    t.SetOption("Palette2", "Other Palette");
    t.SetOption("SpdSnd", "No Such SOS");
    EXPECT_EQ(t.m_vehicle, nullptr);
    EXPECT_EQ(t.m_pal, nullptr);
    EXPECT_EQ(t.m_pal2, nullptr);
    EXPECT_EQ(t.m_spdSnd, nullptr);
    const std::vector<std::string> expected = {
        "Cannot find a vehicle called No Such Vessel", "Cannot find a palette called No Such Palette",
        "Cannot find a palette called Other Palette", "Cannot find a speed of sound object called No Such SOS"};
    EXPECT_EQ(tap.lines, expected);
}

TEST(TaskOptions, AVehicleByNameHearsTheTaskAndAModelPositionIsSharedOnce)
{
    CVehicle v;
    // The option finds the vehicle by this window name, so it has to be set before SetOption is
    // called.
    v.COruWnd::m_name = "Options Vessel";
    {
        // The inner scope ends the task while the vehicle is still alive, so that the vehicle's
        // window list can be inspected afterwards.
        PlainTask t;
        t.SetOption("Vehicle", "Options Vessel");
        EXPECT_EQ(t.m_vehicle, &v);
        EXPECT_NE(v.m_wnds.Find(&t), nullptr) << "registered as a window of the vehicle's model";

        t.SetOption("MdlPos", "Task Options View");
        CMdlPos* p = CMdlPos::GetMdlPos("Task Options View");
        ASSERT_NE(p, nullptr) << "made when none has the name";
        EXPECT_EQ(t.m_mdlPos, p);
        t.SetOption("MdlPos", "Task Options View");
        EXPECT_EQ(t.m_mdlPos, p) << "found the second time";
        EXPECT_EQ(p->m_mdls.GetCount(), 1) << "the model is registered once";
        // Naming the same vehicle again must not add a second entry to its window list, so the
        // count below stays at 1.
        t.SetOption("Vehicle", "Options Vessel");
        EXPECT_EQ(v.m_wnds.GetCount(), 1);
    }
    EXPECT_EQ(v.m_wnds.GetCount(), 0) << "a task that goes leaves the model's list";
    // A vehicle that goes first leaves nothing for the task to clear.
    PlainTask t;
    {
        // Here the order is reversed: the vehicle dies at the end of this block while the task
        // lives on.
        CVehicle gone;
        gone.COruWnd::m_name = "Short Lived";
        t.SetOption("Vehicle", "Short Lived");
        EXPECT_EQ(gone.m_wnds.GetCount(), 1);
        t.SetVehicle(nullptr);
    }
    // The vehicle is already destroyed, so this call must not reach into its window list. The
    // registration has to read null by the end.
    t.LeaveVehicleModel();
    EXPECT_EQ(t.m_vhModelReg.vehicle, nullptr);
}

// ---- transmit angle ----

TEST(TaskTxAngle, SweepModesStepTurnAndWrapAtTheLimits)
{
    // The cases rely on a new task's step of 0.1 and limits of -20 and 20, since the test sets
    // none of them. Mode 0 resets the sweep to 0, mode 1 holds it, and the unknown mode 9 holds it
    // too.
    struct Case {
        int mode;
        float start;
        int down;
        float expected;
        int expectedDown;
    };
    // Mode 2 from -19.95 reaches -20.05, which is below the limit, so it jumps to 20. Mode 4 from
    // 19.95 reaches 20.05, is held at 20 and sets the down flag, so the next step goes towards
    // TxMin.
    const Case cases[] = {
        {0, 5.0f, 0, 0.0f, 0}, {1, 5.0f, 0, 5.0f, 0},
        {2, 5.0f, 0, 4.9f, 0}, {2, -19.95f, 0, 20.0f, 0},  // "Min to Max" steps down, wraps to TxMax
        {3, 5.0f, 0, 5.1f, 0}, {3, 19.95f, 0, -20.0f, 0},  // 20.05 is above 20: back to TxMin
        {4, 5.0f, 0, 5.1f, 0}, {4, 19.95f, 0, 20.0f, 1},   // turns at TxMax
        {4, 5.0f, 1, 4.9f, 1}, {4, -19.95f, 1, -20.0f, 0}, // and at TxMin
        {9, 5.0f, 0, 5.0f, 0},
    };
    for (const Case& c : cases) {
        PlainTask t;
        // Mode 1 keeps the correction given by hand, so each total is the sweep plus 1.5: from 5.0
        // in mode 2 the sweep becomes 4.9 and the angle 6.4.
        t.TxCorrect = 1;
        t.m_txCorrection = 1.5f;
        t.TxSweep = c.mode;
        t.TxSweepAngle = c.start;
        t.m_sweepDown = c.down;
        // The -9 is a marker value; finding it unchanged after the call proves that the second
        // angle was not written.
        float angle = 0.0f, second = -9.0f;
        t.TxAngle(1, -1.0, nullptr, angle, second);
        EXPECT_NEAR(t.TxSweepAngle, c.expected, 1e-4) << "mode " << c.mode << " from " << c.start;
        EXPECT_EQ(t.m_sweepDown, c.expectedDown) << "mode " << c.mode << " from " << c.start;
        EXPECT_NEAR(angle, c.expected + 1.5f, 1e-4) << "correction plus sweep";
        EXPECT_FLOAT_EQ(t.m_txTotal, angle);
        EXPECT_EQ(second, -9.0f) << "the second angle is not written";
    }
}

TEST(TaskTxAngle, CorrectionFollowsTheArrayAxisOrStaysManual)
{
    CVehicle v;
    auto* rolled = new CNode;
    rolled->dRoll = 30.0;
    auto* turned = new CNode;
    turned->dHead = 30.0;
    auto* lost = new CNode; // a pose that cannot be had
    lost->offset = CV3(std::nan(""), 0.0, 0.0);
    v.crp.AddChild(rolled);
    v.crp.AddChild(turned);
    v.crp.AddChild(lost);
    // Has to run after the nodes are attached and their angles set, because the relative matrices
    // are worked out from those values.
    v.crp.CalcRelMat();
    struct Case {
        // Each case starts from a correction of 2.5. Mode 0 clears it, mode 1 keeps it, mode 2
        // takes the roll tilt and mode 3 the heading with its sign reversed, so +30 gives -30.
        // Without a usable pose or node the 2.5 stays in force.
        int correct;
        CNode* node;
        float expected;
    };
    // A roll of 30 degrees tilts the array's X axis by 30 degrees out of the horizontal; a heading of
    // 30 degrees turns it 30 degrees away from starboard.
    for (const Case& c : {Case{0, rolled, 0.0f}, Case{1, rolled, 2.5f}, Case{2, rolled, 30.0f}, Case{3, turned, -30.0f},
                          Case{2, turned, 0.0f}, Case{2, lost, 2.5f}, Case{3, nullptr, 2.5f}}) {
        PlainTask t;
        // With the sweep off it adds 0, so the returned angle must equal the correction alone.
        t.TxSweep = 0;
        t.TxCorrect = c.correct;
        t.m_txCorrection = 2.5f;
        float angle = 0.0f, second = 0.0f;
        t.TxAngle(1, 0.0, c.node, angle, second);
        EXPECT_NEAR(t.m_txCorrection, c.expected, 1e-3) << "mode " << c.correct;
        EXPECT_NEAR(angle, c.expected, 1e-3) << "mode " << c.correct;
    }
}

// ---- palette ramps ----

TEST(TaskPalette, AlphaRampsByTypeOverThePaletteColours)
{
    CPal pal(1); // kept out of the registry
    // Fills the table UpdatePalette reads directly. The channels rise by 1, 2 and 3 per entry, so
    // swapped channels would show, and the largest value, 3 * 63 = 189, still fits a byte.
    pal.m_scrolled.entries.assign(64, CRgb());
    for (int i = 0; i < 64; ++i)
        pal.m_scrolled.entries[size_t(i)] = CRgb(uint8_t(i), uint8_t(2 * i), uint8_t(3 * i));
    struct Probe {
        int entry;
        int alpha;
    };
    struct Case {
        int type;
        double bias, ramp;
        std::vector<Probe> probes;
    };
    // Types 2 and 3 are transparent below the bias: with a bias of 10, entry 9 has alpha 0 and
    // entry 10 has alpha 10. The unknown type 6 is opaque, like type 0.
    const std::vector<Case> cases = {
        {0, 10, 1, {{0, 255}, {128, 255}, {255, 255}}},
        {1, 10, 1, {{0, 5}, {255, 255}}},
        {2, 10, 1, {{0, 0}, {9, 0}, {10, 10}, {255, 255}}},
        {3, 10, 1, {{0, 0}, {9, 0}, {10, 10}, {255, 255}}},
        {3, 255, 1, {{254, 0}, {255, 255}}}, // no span left: no division by zero
        {3, 10, -1, {{200, 0}}},             // a negative ramp stays transparent instead of wrapping
        {6, 10, 1, {{0, 255}, {100, 255}}},
    };
    for (const Case& c : cases) {
        PlainTask t;
        t.AlphaType = c.type;
        t.AlphaBias = c.bias;
        t.AlphaRamp = c.ramp;
        t.UpdatePalette(pal);
        // The probes index up to entry 255, so the size has to be confirmed before any entry is
        // read.
        ASSERT_EQ(t.m_colTbl.Size(), CTask::kColours);
        for (const Probe& p : c.probes)
            EXPECT_EQ(t.m_colTbl.entries[size_t(p.entry)].a, p.alpha)
                << "type " << c.type << " bias " << c.bias << " ramp " << c.ramp << " entry " << p.entry;
        EXPECT_EQ(t.m_colTbl.source, &pal.m_scrolled);
        EXPECT_EQ(t.m_palValid, 1);
    }
    // 64 palette colours spread over 256 entries: entry i takes palette entry i * 64 / 256.
    PlainTask t;
    t.UpdatePalette(pal);
    // Entries 4 and 7 both take palette entry 1, since 4 * 64 / 256 is 1 and 7 * 64 / 256 rounds
    // down to 1. Entry 255 takes palette entry 63, the last one, giving 63, 126 and 189.
    for (int i : {0, 4, 7, 255}) {
        const CRgb& e = t.m_colTbl.entries[size_t(i)];
        EXPECT_EQ(e.r, i / 4);
        EXPECT_EQ(e.g, 2 * (i / 4));
        EXPECT_EQ(e.b, 3 * (i / 4));
    }
}

TEST(TaskPalette, ANotificationFromEitherPaletteRecalculatesFromTheOneInUse)
{
    CPal first(1), second(1);
    // Fills the base entries rather than the scrolled ones, because here UpdatePal is what has to
    // bring the colours to the task.
    first.m_base.entries.assign(16, CRgb(200, 0, 0));
    second.m_base.entries.assign(16, CRgb(0, 0, 200));
    PlainTask t;
    t.m_pal = &first;
    t.m_pal2 = &second;
    // Attaching lets the task hear a palette, while m_pal and m_pal2 tell it which palettes count.
    // Both are needed for a recalculation.
    first.AttachWnd(&t);
    second.AttachWnd(&t);
    first.UpdatePal();
    EXPECT_EQ(t.m_palValid, 1);
    EXPECT_EQ(t.m_colTbl.entries[100].r, 200) << "without ZPal the first palette colours the images";
    // Changing the field recalculates nothing by itself; the table follows at the next
    // notification.
    t.ZPal = 1;
    second.UpdatePal();
    EXPECT_EQ(t.m_colTbl.entries[100].b, 200) << "with ZPal the second one does";
    EXPECT_EQ(t.m_colTbl.entries[100].r, 0);
    // Any other window's notification changes nothing.
    CPal stranger(1);
    stranger.m_base.entries.assign(16, CRgb(0, 200, 0));
    // The stranger can reach the task but is neither m_pal nor m_pal2, so the green it carries
    // must not enter the table.
    stranger.AttachWnd(&t);
    stranger.UpdatePal();
    EXPECT_EQ(t.m_colTbl.entries[100].g, 0);
}

// ---- range rules and change handlers ----

TEST(TaskControls, UpdateKeepsTheEndBeyondTheStartAndChangesClampTheTransmitElements)
{
    // The end has to lie at least 1 m beyond the start. An end of 10.5 with a start of 10 is
    // raised to 11, while 30 is left alone.
    struct RangeCase {
        float start, end, expected;
    };
    for (const RangeCase& c :
         {RangeCase{10, 5, 11}, RangeCase{10, 10.5f, 11}, RangeCase{10, 30, 30}, RangeCase{0, 0, 1}}) {
        PlainTask t;
        t.m_ping.StartRngM = c.start;
        t.m_ping.EndRngM = c.end;
        t.Update();
        EXPECT_FLOAT_EQ(t.m_ping.EndRngM, c.expected) << "start " << c.start << " end " << c.end;
    }
    PlainTask probe;
    // The element count is read from the transmit array, so the cases are written relative to e
    // and follow whatever array a new task has.
    const int e = int(probe.m_ping.GetTx1()->Elements);
    ASSERT_GT(e, 8);
    struct TxCase {
        int start, len, expectedStart, expectedLen;
    };
    // The start is limited to 0..e and the length to what is left after that limited start. A
    // start of e + 5 becomes e and leaves 0 elements; a start of e - 4 leaves 4 of the 10 asked
    // for.
    for (const TxCase& c : {TxCase{-3, -1, 0, 0}, TxCase{e + 5, 10, e, 0}, TxCase{e - 4, 10, e - 4, 4},
                            TxCase{2, e, 2, e - 2}, TxCase{1, 3, 1, 3}}) {
        PlainTask t;
        t.m_ping.TxStart = int16_t(c.start);
        t.m_ping.TxLen = int16_t(c.len);
        t.CtrlChanged();
        EXPECT_EQ(t.m_ping.TxStart, c.expectedStart) << c.start << "/" << c.len;
        EXPECT_EQ(t.m_ping.TxLen, c.expectedLen) << c.start << "/" << c.len;
    }
    // The gain handlers hand the value to its applied word.
    PlainTask t;
    t.m_ping.PercentGain = 42;
    t.PercentGainCtrlChanged();
    EXPECT_EQ(t.m_ping.Aux8, 42);
    t.m_ping.bfGain = 17;
    t.BfGainCtrlChanged();
    EXPECT_EQ(t.m_ping.Aux9, 17);
}

// ---- broadcasts and distance markers ----

TEST(TaskMarkers, AMarkerRecordMovesMarkerOneOnItsSideOnlyWhenMarkersFollowASensor)
{
    struct Case {
        int enabled, sensor, replay;
        double y, distance, expectedY;
        int broadcasts;
    };
    // The marker's own y chooses the side and the record gives the size: y = -2 with distance 3
    // and y = 2 with distance -3 end at -3 and 3. Either the sensor setting or a replay lets the
    // record through, but markers must be enabled.
    const Case cases[] = {
        {0, 1, 0, 2.0, 3.0, 2.0, 0}, // markers off: nothing changes, nothing is said
        {1, 0, 0, 2.0, 3.0, 2.0, 0}, // markers on but set by hand
        {1, 1, 0, 2.0, 3.0, 3.0, 1},   {1, 1, 0, -2.0, 3.0, -3.0, 1},
        {1, 1, 0, 2.0, -3.0, 3.0, 1},  {1, 1, 0, -2.0, -3.0, -3.0, 1},
        {1, 1, 0, 0.0, -3.0, -3.0, 1}, {1, 0, 1, 2.0, 4.0, 4.0, 1}, // a replay drives them too
    };
    for (const Case& c : cases) {
        InfoTap tap;
        PlainTask t;
        t.m_distMkrs = c.enabled;
        t.DistanceMkrSensor = c.sensor;
        t.m_replay = c.replay;
        t.m_mkr1 = CV3(0.5, c.y, 0.0);
        t.m_mkr2 = CV3(0.0, 1.0, 0.0);
        CSnsrMarker rec;
        // The distances are whole numbers, which a float holds exactly, so comparing the resulting
        // y as a double is sound.
        rec.distance = float(c.distance);
        t.OnSnsrMsg(SNSR_MARKER, &rec);
        EXPECT_DOUBLE_EQ(t.m_mkr1.y, c.expectedY) << "y " << c.y << " d " << c.distance;
        EXPECT_EQ(tap.Count(ORUMSG_MARKERS), c.broadcasts);
        if (c.broadcasts) {
            // Marker 2 stays at y = 1, so the difference must have been worked out from the moved
            // marker 1: with y = 3 it is 2.
            EXPECT_DOUBLE_EQ(t.m_mkrDiff.y, c.expectedY - 1.0);
        }
    }
    // Other record types are not markers.
    InfoTap tap;
    PlainTask t;
    // Markers are enabled and follow the sensor, so the record type is the one thing left to stop
    // the update.
    t.m_distMkrs = 1;
    t.DistanceMkrSensor = 1;
    CSnsrMarker rec;
    rec.distance = 9.0f;
    t.OnSnsrMsg(SNSR_MARKER + 1, &rec);
    EXPECT_EQ(tap.Count(ORUMSG_MARKERS), 0);
}

TEST(TaskMarkers, EnablingPlacesUnsetMarkersOnTheImageSide)
{
    // The mode is a static shared by the whole process. It is saved here and put back at the end,
    // so later tests do not inherit the last case's mode.
    const OruMode mode = Oru::oruMode;
    struct Case {
        int enabled, inverted;
        OruMode oruMode;
        CV3 m1, m2;
        double y1, y2;
    };
    // A marker at the origin counts as unset and gets 1.0 or 0.5, with the sign of the image side.
    // Profiling also moves set markers to the negative side: 3 becomes -3 while -2 stays, which
    // gives a difference of -1.
    const Case cases[] = {
        {1, 0, OruMode::kImaging, CV3(), CV3(), 1.0, 0.5},
        {1, 1, OruMode::kImaging, CV3(), CV3(), -1.0, -0.5},
        {1, 0, OruMode::kProfiling, CV3(), CV3(), -1.0, -0.5}, // profiling: below the head
        {1, 0, OruMode::kProfiling, CV3(0, 3, 0), CV3(0, -2, 0), -3.0, -2.0},
        {1, 0, OruMode::kImaging, CV3(1, 3, 0), CV3(0, 2, 0), 3.0, 2.0}, // set markers stay
        {0, 0, OruMode::kImaging, CV3(), CV3(), 0.0, 0.0},               // disabled: untouched, still announced
    };
    for (const Case& c : cases) {
        InfoTap tap;
        PlainTask t;
        Oru::oruMode = c.oruMode;
        t.m_distMkrs = c.enabled;
        t.m_inverted = c.inverted;
        t.m_mkr1 = c.m1;
        t.m_mkr2 = c.m2;
        t.OnEnableDistMarkers();
        EXPECT_DOUBLE_EQ(t.m_mkr1.y, c.y1);
        EXPECT_DOUBLE_EQ(t.m_mkr2.y, c.y2);
        // The disabled case leaves the markers alone, so the difference is checked only where they
        // were placed.
        if (c.enabled) {
            EXPECT_DOUBLE_EQ(t.m_mkrDiff.y, c.y1 - c.y2);
        }
        EXPECT_EQ(tap.Count(ORUMSG_MARKERS), 1);
    }
    Oru::oruMode = mode;
}

TEST(TaskInfo, APipeDrawnMessageSetsTheFlagFromItsPayload)
{
    PlainTask t;
    int one = 1, zero = 0;
    t.OnInfoMsg(ORUMSG_PIPE_DRAWN, &one);
    EXPECT_EQ(t.m_pipeDrawn, 1);
    // The flag is 1 at this point, so a null payload taken for zero would show as a change.
    t.OnInfoMsg(ORUMSG_PIPE_DRAWN, nullptr);
    EXPECT_EQ(t.m_pipeDrawn, 1);
    t.OnInfoMsg(ORUMSG_PIPE_DRAWN, &zero);
    EXPECT_EQ(t.m_pipeDrawn, 0);
}

// ---- model origin and shared view position ----

namespace {

// A head 3 m below the reference point with its receive array, as slot 1's RX1.
struct Mounted {
    Mounted()
    {
        xd = new CNdXd;
        xd->sonarId = 5;
        xd->offset = CV3(0.0, 0.0, 3.0);
        vh.crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        // Runs once the head is attached with its offset and type, so the relative matrices
        // include the 3 m.
        vh.crp.CalcRelMat();
        rx = xd->GetHead();
    }
    CVehicle vh;
    // This and rx are plain pointers into the node tree under vh. Mounted deletes neither, so they
    // may be used only while the fixture lives.
    CNdXd* xd = nullptr;
    CNode* rx = nullptr;
};

} // namespace

TEST(TaskModel, OriginLiesHalfTheRangeAheadAndZoomSpansTheApertureInDegrees)
{
    Mounted m;
    ASSERT_NE(m.rx, nullptr);
    PlainTask t;
    CMat mat;
    // The marker values here and in zoom make a write by a failing call visible; zoom is checked
    // for that after both failures.
    CV3 origin(7, 7, 7);
    double zoom = -1.0;
    EXPECT_EQ(t.GetMdlOrg(mat, origin, zoom), 0) << "no RX1 node";
    // This node hangs directly under the reference point, which has no parent, so the walk up two
    // levels finds nothing and the call must fail.
    t.m_pings[0].node[CTskPing::RX1] = m.xd; // a node whose grandparent is missing
    EXPECT_EQ(t.GetMdlOrg(mat, origin, zoom), 0);
    EXPECT_DOUBLE_EQ(zoom, -1.0);

    t.m_pings[0].node[CTskPing::RX1] = m.rx;
    t.m_ping.EndRngM = 20.0f;
    t.m_ping.Aperture = 120.0f;
    // Both inputs are set just above: 2 * 20 * sin 60 degrees is about 34.64, the expected zoom.
    ASSERT_EQ(t.GetMdlOrg(mat, origin, zoom), 1);
    // A 120 degree fan 20 m long is 2 x 20 x sin 60 degrees wide (sin of 60 radians would be negative).
    EXPECT_NEAR(zoom, 20.0 * std::sqrt(3.0), 1e-6);
    CMat pose;
    double heave = 0.0;
    m.rx->GetMatAtTime(-1.0, pose, heave, true);
    // Half of the 20 m range is 10 m along the array's own Y axis, turned into global coordinates
    // through the pose fetched independently of GetMdlOrg.
    const CV3 ahead = pose.LocalToGlobal(CV3(0.0, 10.0, 0.0));
    EXPECT_NEAR(origin.x, ahead.x, 1e-9);
    EXPECT_NEAR(origin.y, ahead.y, 1e-9);
    EXPECT_NEAR(origin.z, -ahead.z, 1e-9) << "depth becomes height";
    EXPECT_LT(origin.z, 0.0) << "the head is 3 m down";
}

TEST(TaskModel, AZoomFromTheSharedPositionSetsTheRangeWithinItsLimits)
{
    Mounted m;
    // Half of the 120 degree aperture. A zoom of 2 * R * sin60 therefore corresponds to a range of
    // R, which lets the cases be written in metres.
    const double sin60 = std::sin(60.0 * ML::d2r);
    struct Case {
        uint32_t flags;
        float start;
        double zoom;
        float expectedEnd;
    };
    const uint32_t controlled = CMdlPos::CTRL_ZOOM | CMdlPos::USER_ZOOM;
    // Both flags are needed before a zoom changes the range; with one alone the end stays at 12. A
    // zoom for 2 m is raised to the 4 m minimum, and one for 10.5 m is refused because the start
    // is 10 and the end must pass 11.
    for (const Case& c : {Case{controlled, 0.0f, 2 * 30 * sin60, 30.0f}, Case{controlled, 0.0f, 2 * 2 * sin60, 4.0f},
                          Case{controlled, 10.0f, 2 * 10.5 * sin60, 12.0f}, // not beyond start + 1: kept
                          Case{CMdlPos::CTRL_ZOOM, 0.0f, 2 * 30 * sin60, 12.0f},
                          Case{CMdlPos::USER_ZOOM, 0.0f, 2 * 30 * sin60, 12.0f}}) {
        PlainTask t;
        t.m_pings[0].node[CTskPing::RX1] = m.rx;
        t.m_ping.Aperture = 120.0f;
        t.m_ping.StartRngM = c.start;
        t.m_ping.EndRngM = 12.0f;
        auto* pos = new CMdlPos; // the registry owns it
        pos->m_name = "Task Zoom View";
        pos->m_flags = c.flags;
        pos->m_zoom = c.zoom;
        t.m_mdlPos = pos;
        t.OnMdlPos(CMdlPos::MSG_CHANGED, nullptr);
        EXPECT_NEAR(t.m_ping.EndRngM, c.expectedEnd, 1e-4) << "flags " << c.flags << " zoom " << c.zoom;
        if (c.flags == controlled) {
            CMat mat;
            CV3 origin;
            double zoom = 0.0;
            // Asked after the message, so the origin is worked out from the new range. A position
            // still centred for the old 12 m would differ from it wherever the range changed.
            ASSERT_EQ(t.GetMdlOrg(mat, origin, zoom), 1);
            EXPECT_NEAR(pos->X(), origin.x, 1e-9);
            EXPECT_NEAR(pos->Z(), origin.z, 1e-9);
        }
        // The pointer was set by hand, without SetOption, so it is also cleared by hand before the
        // task is destroyed.
        t.m_mdlPos = nullptr;
    }
}

TEST(TaskModel, TheMotionSensorPoseIsFoundFromSlotOnesReceiverUpToTheReferencePoint)
{
    Mounted m;
    auto* mru = new CNode;
    // The sensor node is looked up by this name beneath the reference point, not handed to the
    // task.
    mru->name = "MRU";
    mru->offset = CV3(1.0, 2.0, 0.5);
    mru->dPitch = 10.0;
    m.vh.crp.AddChild(mru);
    m.vh.crp.CalcRelMat();

    PlainTask t;
    CPing ping;
    // Ping ids count from 1 while the slots count from 0, so this ping uses m_pings[0].
    ping.PingID = 1;
    // The 9s show whether the offset was written: it must keep them while no receiver is known.
    CV3 offset(9, 9, 9);
    CMat none = t.GetMRUNodeMatrix(&ping, 0.0, &offset);
    EXPECT_DOUBLE_EQ(none.m[1][1], 1.0) << "no receiver: identity";
    EXPECT_DOUBLE_EQ(offset.x, 9.0) << "and the offset untouched";

    t.m_pings[0].node[CTskPing::RX1] = m.rx;
    // The sensor can now be found, so its offset is filled in, but the matrix stays the identity
    // until the slot has a picture.
    CMat noImage = t.GetMRUNodeMatrix(&ping, 0.0, &offset);
    EXPECT_DOUBLE_EQ(offset.x, 1.0);
    EXPECT_DOUBLE_EQ(offset.z, 0.5);
    EXPECT_DOUBLE_EQ(noImage.m[1][1], 1.0) << "without a current image the pose is not asked for";

    t.m_pings[0].m_pCurImg = new CTgtImg;
    // Gives the picture the same time, 0.0, at which the expected pose is fetched below, so the
    // two matrices can be compared element by element.
    t.m_pings[0].m_pCurImg->m_tgtRec.m_tm = 0.0;
    CMat pose = t.GetMRUNodeMatrix(&ping, 0.0, &offset);
    CMat expected;
    double heave = 0.0;
    mru->GetMatAtTime(0.0, expected, heave, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(pose.m[r][c], expected.m[r][c]) << r << "," << c;
    EXPECT_NE(pose.m[1][1], 1.0) << "the pitch shows";
}

TEST(TaskStatics, ResetsGiveTheInitialLimitsAndNoDeviceCountBelowZero)
{
    // Limits, a transducer status and, further down, the device count are altered first, so the
    // checks prove that they were reset rather than left as they were.
    CTask::s_maxRng = 300.0;
    CTask::s_minTx = 1;
    CTask::s_xdStatus[2].sonarId = 7;
    CTask::ResetStatics();
    EXPECT_DOUBLE_EQ(CTask::s_minRng, 4.0);
    EXPECT_DOUBLE_EQ(CTask::s_maxRng, 150.0);
    EXPECT_DOUBLE_EQ(CTask::s_minGate, 5.0);
    EXPECT_DOUBLE_EQ(CTask::s_maxGate, 100.0);
    EXPECT_EQ(CTask::s_minTx, 4);
    EXPECT_EQ(CTask::s_maxTx, 128);
    EXPECT_EQ(CTask::s_nPings, 0);
    EXPECT_EQ(CTask::s_xdStatus[2].sonarId, 0);
    EXPECT_EQ(CTask::s_nCuDev, -1);
    // The reset leaves -1. The call returns 0 and also stores it, as the next line checks, while a
    // positive count such as 2 is returned unchanged.
    EXPECT_EQ(CTask::GetNCuDev(), 0);
    EXPECT_EQ(CTask::s_nCuDev, 0);
    CTask::s_nCuDev = 2;
    EXPECT_EQ(CTask::GetNCuDev(), 2);
    // The statics outlive the test, so the device count of 2 is removed here; a later sharpening
    // test in the same process would otherwise skip the CPU filter.
    CTask::ResetStatics();
}
