// Tests of the geodesy window: creation by class name, its combo boxes over the database, loading a database, and its settings.
#include "data/GeoSel.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/settings/ESet.h"
#include "core/tests/FileDialogStub.h"
#include "data/Geo.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/sys/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace Synth = Gui::Synth;

namespace {

// Lets pending events reach the windows, so that a test reads the state after they were handled
// and not before.
void Pump()
{
    Gui::App::PumpEvents(20);
}

// Creates the window from its registered class, with no parent and 400 by 200 in size, then pumps
// so that it is up before mouse events are sent to its controls. Call SetupCtrls first, as the
// tests here do.
void Show(COruWnd& w)
{
    w.CreateEx(0, Oru::wndClass.c_str(), w.m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 420, 220), nullptr,
               0);
    Pump();
}

// Control indices in the window's catalogue: a text and a combo per record row, then the button and the path.
constexpr int kSphdP = 1, kProjP = 3, kShift = 5, kSphdS = 7, kProjS = 9, kLoad = 10, kPath = 11;

// The order of the lines matters, because tests find records by position: WGS84 is the head of the
// spheroids and Clarke 1880 is index 1, UTM_30 and UTM_31 likewise for the projections, and there
// is a single shift. The "%" line yields no record.
const char* const kDb = "% fixture\n"
                        "SPHD,WGS84,6356752.314,6378137.0,0.006694380023,298.2572\n"
                        "SPHD,Clarke 1880,6356514.87,6378249.145,0.0068034876,293.465\n"
                        "PROJ,UTM_30,500000,0,-3,0,0.9996\n"
                        "PROJ,UTM_31,500000,0,3,0,0.9996\n"
                        "SHIFT,ED50,-87,-98,-121,0.1,-0.05,-0.156,-1.2\n";

using DialogStub = TestGui::FileDialogStub;

// The record lists, the selected pointers, the dialog hook and the stub's answer are all shared by
// the whole process, so each test starts from a cleared state and puts the hook back afterwards.
// Files go to a temporary directory of the test's own.
class GeoSel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Geo::ClearDb();
        // A writable array, since mkdtemp replaces the six X characters in place with the unique
        // part of the name.
        char tmpl[] = "/tmp/geoselXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        db = Write("GeoDB.csv", kDb);
        DialogStub::calls = 0;
        DialogStub::answer.clear();
        // The setter returns the hook it replaces, which TearDown needs to restore it. With the
        // answer left empty, the stub acts as a cancelled dialog.
        oldDlg = CGeoSel::SetOpenDialog(&DialogStub::Open);
    }
    void TearDown() override
    {
        CGeoSel::SetOpenDialog(oldDlg);
        Geo::ClearDb();
        std::filesystem::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        // EXPECT lets the helper go on and return the path even when writing fails, because ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(Sys::WriteFileAtomic(path, bytes));
        return path;
    }
    // An index past the catalogue throws, and the index of a control that is not a combo gives
    // null.
    static CECombo* Combo(CGeoSel& w, int i) { return dynamic_cast<CECombo*>(w.ctrls.at(size_t(i))); }
    static std::vector<std::string> Texts(const CECombo* c)
    {
        std::vector<std::string> t;
        for (const CELEnt& e : c->m_list.m_ents)
            t.push_back(e.m_text);
        return t;
    }
    // Opens the combo's list with the mouse and clicks its entry e.
    static void Pick(CECombo* c, int e)
    {
        Synth::MouseMove(c, CPoint(5, 5));
        Synth::ButtonDown(c, CPoint(5, 5));
        // A failed ASSERT leaves only this helper, and the calling test carries on with its next
        // line.
        ASSERT_TRUE(c->m_list.IsWindowVisible());
        // Entries are taken as 18 pixels high, and 3 more lands inside the row: entry 2 is clicked
        // at y = 39, between 36 and 54.
        Synth::ButtonDown(&c->m_list, CPoint(5, 18 * e + 3));
        Synth::ButtonUp(c, CPoint(5, 5));
        Pump();
    }

    std::string dir, db;
    CGeoSel::OpenDialog oldDlg = nullptr;
};

TEST_F(GeoSel, CreatedByClassNameWithItsRows)
{
    // The unique_ptr owns the object, and w is only a typed view of it.
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CGeoSel"));
    auto* w = dynamic_cast<CGeoSel*>(o.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsKindOf(ORU_RUNTIME_CLASS(COruWnd)));
    EXPECT_EQ(w->m_dbPath, Oru::projDir + "GeoDB.csv");

    w->SetupCtrls();
    // Five rows of two controls, plus the button and the path, make 12. No window has been created
    // yet, so the catalogue must not depend on one.
    ASSERT_EQ(w->ctrls.size(), 12u);
    const char* labels[] = {"Spheroid 1", "Projection 1", "Datum Shift", "Spheroid 2", "Projection 2"};
    for (int r = 0; r < 5; ++r) {
        // Row r has its text at 2r and its combo at 2r + 1, so row 3 gives 6 and 7, the latter
        // being kSphdS.
        EXPECT_EQ(w->ctrls[size_t(2 * r)]->m_ctlType, ECT_TEXT) << r;
        EXPECT_EQ(w->ctrls[size_t(2 * r)]->GetText(), labels[r]);
        EXPECT_EQ(w->ctrls[size_t(2 * r + 1)]->m_ctlType, ECT_COMBO) << r;
    }
    EXPECT_EQ(w->ctrls[kLoad]->m_ctlType, ECT_BTN);
    EXPECT_EQ(w->ctrls[kLoad]->GetText(), "Load Database");
    EXPECT_EQ(w->ctrls[kPath]->m_ctlType, ECT_LABEL);
    EXPECT_EQ(w->ctrls[kPath]->GetText(), w->m_dbPath);
}

TEST_F(GeoSel, CombosListTheRecordsAndAChoiceSetsTheSelection)
{
    Geo::ReadDb(db);
    CGeoSel w;
    w.SetupCtrls();
    Show(w);

    CECombo* sphd = Combo(w, kSphdP);
    // The placeholder takes entry 0, so entry e stands for record e - 1, and entry 2 is Clarke
    // 1880 at index 1.
    Pick(sphd, 2);
    EXPECT_EQ(Texts(sphd), (std::vector<std::string>{"<Select Here>", "WGS84", "Clarke 1880"}));
    ASSERT_NE(Geo::pSphdP, nullptr);
    EXPECT_EQ(Geo::pSphdP->Name, "Clarke 1880");
    EXPECT_EQ(sphd->GetSel(), "Clarke 1880");
    EXPECT_EQ(Geo::pSphdS, nullptr); // the second spheroid combo is bound elsewhere

    // Each combo reaches its own pointer.
    Pick(Combo(w, kProjS), 2);
    Pick(Combo(w, kShift), 1);
    Pick(Combo(w, kSphdS), 1);
    // Comparing addresses proves that the selection points at the database's own record and not at
    // a copy with the same name.
    EXPECT_EQ(Geo::pProjS, Geo::projs.FindIndex(1)->data);
    EXPECT_EQ(Geo::pShift, Geo::shfts.GetHead());
    EXPECT_EQ(Geo::pSphdS, Geo::sphds.GetHead());
    EXPECT_EQ(Geo::pProjP, nullptr);
    EXPECT_EQ(Combo(w, kProjP)->GetSel(), "<Select Here>");

    // The placeholder clears a selection.
    Pick(sphd, 0);
    EXPECT_EQ(Geo::pSphdP, nullptr);
    EXPECT_EQ(sphd->GetSel(), "<Select Here>");
}

TEST_F(GeoSel, ListCallbacksReturnTheEntryOfTheCurrentRecord)
{
    CGeoSel w;
    CEList empty;
    EXPECT_EQ(w.FillShiftCb(empty, nullptr), nullptr);
    // Even an empty database gives one entry, the placeholder with its null pointer.
    ASSERT_EQ(empty.GetCount(), 1);
    EXPECT_EQ(empty.m_ents[0].m_ptr, nullptr);

    Geo::ReadDb(db);
    CProj* second = static_cast<CProj*>(Geo::projs.FindIndex(1)->data);
    CEList list;
    CELEnt* hit = w.FillProjCb(list, second);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_text, "UTM_31");
    EXPECT_EQ(hit->m_ptr, second);

    CEList none;
    EXPECT_EQ(w.FillSphdCb(none, nullptr), nullptr); // null never matches the placeholder
    CEList other;
    CSphd stranger;
    // A record outside the database matches no entry, so the callback returns null rather than
    // some default entry.
    EXPECT_EQ(w.FillSphdCb(other, &stranger), nullptr);
}

TEST_F(GeoSel, LoadDatabaseReplacesTheDatabaseWithTheChosenFile)
{
    Geo::ParseLine("SPHD,Old,1,2,3,4");
    Geo::pSphdP = Geo::sphds.GetHead();
    CGeoSel w;
    w.m_dbPath = dir + "/start/Old.csv";
    w.SetupCtrls();
    Show(w);
    CWnd* btn = w.ctrls[kLoad];

    // Cancelled: nothing changes.
    Synth::MouseMove(btn, CPoint(5, 5));
    Synth::MouseMove(btn, CPoint(5, 5));
    Synth::Click(btn, CPoint(5, 5));
    Pump();
    ASSERT_EQ(DialogStub::calls, 1);
    EXPECT_EQ(DialogStub::title, "Select Geodetic Database to Load");
    EXPECT_EQ(DialogStub::initial, dir + "/start/*.csv");
    ASSERT_EQ(DialogStub::filters.size(), 2u);
    EXPECT_EQ(DialogStub::filters[0].description, "CSV Files (*.csv)");
    EXPECT_EQ(DialogStub::filters[0].patterns, "*.csv");
    EXPECT_EQ(DialogStub::filters[1].description, "All Files");
    EXPECT_EQ(DialogStub::filters[1].patterns, "*.*");
    EXPECT_EQ(w.m_dbPath, dir + "/start/Old.csv");
    EXPECT_EQ(Geo::sphds.GetCount(), 1);
    EXPECT_EQ(Geo::pSphdP, Geo::sphds.GetHead());

    // Confirmed: the old records and their selection go, the file's records come.
    DialogStub::answer = db;
    w.SelectDB();
    EXPECT_EQ(w.m_dbPath, db);
    EXPECT_EQ(w.ctrls[kPath]->GetText(), db);
    // The selection must be reset along with the records, or it would still point at a deleted
    // one.
    EXPECT_EQ(Geo::pSphdP, nullptr);
    // The lists show the new records at once, not the deleted ones.
    EXPECT_EQ(Texts(Combo(w, kSphdP)), (std::vector<std::string>{"<Select Here>", "WGS84", "Clarke 1880"}));
    EXPECT_EQ(Combo(w, kSphdP)->GetSel(), "<Select Here>");
    ASSERT_EQ(Geo::sphds.GetCount(), 2);
    EXPECT_EQ(Geo::sphds.GetHead()->Name, "WGS84");
    EXPECT_EQ(Geo::projs.GetCount(), 2);
    EXPECT_EQ(Geo::shfts.GetCount(), 1);
    Pick(Combo(w, kSphdP), 1);
    EXPECT_EQ(Geo::pSphdP, Geo::sphds.GetHead());
}

TEST_F(GeoSel, SettingsRoundTripAndNamesWinOverIndices)
{
    Geo::ReadDb(db);
    Geo::pSphdP = static_cast<CSphd*>(Geo::sphds.FindIndex(1)->data); // Clarke 1880
    Geo::pProjP = Geo::projs.GetHead();
    const std::string file = dir + "/set.xml";
    {
        CGeoSel w;
        w.m_dbPath = dir + "/Mine.csv";
        w.m_level = 3;
        // The argument sets the direction in which Settings works: 1 here collects the window's
        // values for saving, while the sets made with 0 below hand their values to the window.
        CESet store(1);
        CESetObj* o = store.AddCol("OruWnds")->AddObj("Geo", "CGeoSel");
        w.Settings(*o);
        std::string v;
        ASSERT_TRUE(o->GetItm("SphdPSel", v));
        EXPECT_EQ(v, "Clarke 1880");
        ASSERT_TRUE(o->GetItm("ShiftSel", v));
        // An empty selection is stored as the word "NULL", which keeps it apart from a missing
        // name.
        EXPECT_EQ(v, "NULL");
        ASSERT_TRUE(store.Save(file));
    }

    Geo::ClearDb();
    CGeoSel w;
    w.SetupCtrls();
    Show(w);
    CESet load(0);
    ASSERT_TRUE(load.Load(file));
    CESetObj* lo = load.GetCol("OruWnds")->GetObj("Geo");
    ASSERT_NE(lo, nullptr);
    w.Settings(*lo);
    EXPECT_EQ(w.m_dbPath, dir + "/Mine.csv");
    EXPECT_EQ(w.m_level, 3);
    // Mine.csv is never written, so these records cannot come from that path. They have to come
    // back through the settings.
    EXPECT_EQ(Geo::sphds.GetCount(), 2);
    EXPECT_EQ(Geo::projs.GetCount(), 2);
    ASSERT_NE(Geo::pSphdP, nullptr);
    EXPECT_EQ(Geo::pSphdP->Name, "Clarke 1880");
    EXPECT_EQ(Geo::pProjP, Geo::projs.GetHead());
    EXPECT_EQ(Geo::pShift, nullptr);
    EXPECT_EQ(Combo(w, kSphdP)->GetSel(), "Clarke 1880");
    EXPECT_EQ(w.ctrls[kPath]->GetText(), dir + "/Mine.csv");

    // A name wins over its index, "NULL" clears what an index chose, and a missing name keeps the index.
    CESet hand(0);
    CESetObj* ho = hand.AddCol("OruWnds")->AddObj("Geo", "CGeoSel");
    ho->AddTail(new CESetItm("PriSphd", "1"));
    ho->AddTail(new CESetItm("PriProj", "1"));
    ho->AddTail(new CESetItm("SecSphd", "0"));
    ho->AddTail(new CESetItm("SecProj", "5")); // past the end: nothing
    ho->AddTail(new CESetItm("SphdPSel", "WGS84"));
    ho->AddTail(new CESetItm("SphdSSel", "NULL"));
    ho->AddTail(new CESetItm("ShiftSel", ""));
    // Run on a window that already has selections. PriSphd first points at Clarke 1880, then
    // SphdPSel moves it to WGS84; SecSphd picks WGS84 and "NULL" drops it; PriProj has no name
    // beside it, so index 1, UTM_31, stays.
    w.Settings(*ho);
    EXPECT_EQ(Geo::pSphdP, Geo::sphds.GetHead());
    EXPECT_EQ(Geo::pSphdS, nullptr);
    EXPECT_EQ(Geo::pProjP, Geo::projs.FindIndex(1)->data);
    EXPECT_EQ(Geo::pProjS, nullptr);
    EXPECT_EQ(Geo::pShift, nullptr);
    EXPECT_EQ(w.m_dbPath, dir + "/Mine.csv"); // no "GDBName": unchanged
    EXPECT_EQ(Combo(w, kSphdP)->GetSel(), "WGS84");
}

} // namespace
