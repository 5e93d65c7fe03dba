// Transducers building their arrays from the type table, ids and names, descriptions, custom texts and the arrays-only rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/Archive.h"
#include "vehicle/NdXd.h"

namespace {

// The cast is unchecked, so call this only while all children of the transducer are arrays.
std::vector<int> Rows(CNdXd& xd)
{
    std::vector<int> rows;
    for (COruPtr* p = xd.GetHeadPos(); p; p = p->next)
        rows.push_back(static_cast<CNdArr*>(p->data)->arrayIndex);
    return rows;
}

} // namespace

TEST(NdXd, TypesBuildReuseAndTrimTheArrays)
{
    CNdXd xd;
    xd.sonarId = 1;
    xd.SetXdType("720kHz Lumaro");
    EXPECT_EQ(xd.name, "XD:1 [720kHz Lumaro]");
    EXPECT_EQ(Rows(xd), (std::vector<int>{23, 24}));
    // Kept through the type changes below to see whether the first array is reused. It stays valid
    // because trimming removes arrays from the end: five go down to one, and the head remains.
    auto* rx = static_cast<CNdArr*>(xd.GetHead());
    EXPECT_EQ(rx->name, "RX");
    EXPECT_EQ(static_cast<CNdArr*>(xd.GetTail())->name, "TX");
    EXPECT_EQ(rx->offset, CArrType::s_types[23].Pos);
    EXPECT_EQ(rx->dHead, double(CArrType::s_types[23].RotX));
    EXPECT_EQ(rx->parent, &xd);

    xd.SetXdType("240kHz CNF");
    EXPECT_EQ(Rows(xd), (std::vector<int>{12, 13, 14, 15, 16}));
    EXPECT_EQ(xd.GetHead(), rx); // reused, renamed
    EXPECT_EQ(rx->name, CArrType::s_types[12].Name);

    xd.SetXdType("240kHz Pinger");
    EXPECT_EQ(Rows(xd), (std::vector<int>{17}));
    // A name missing from the type table leaves the arrays as they were.
    xd.SetXdType("No such head");
    EXPECT_EQ(Rows(xd), (std::vector<int>{17}));

    // A new id rebuilds the name with the current type and is handed down to the arrays.
    xd.SetId(3);
    EXPECT_EQ(xd.name, "XD:3 [240kHz Pinger]");
    EXPECT_EQ(rx->sonarId, 3);
}

TEST(NdXd, OptionsTakeOnlyTheId)
{
    CNdXd xd;
    // Options apply in the order written: the id rebuilds the name, then Name replaces it. dFwd is
    // ignored, so the offset stays 0.
    xd.ParseOptions("Id=2, dFwd=1, Name=Head");
    EXPECT_EQ(xd.sonarId, 2);
    EXPECT_EQ(xd.offset.y, 0.0);
    EXPECT_EQ(xd.name, "Head"); // the name came last
    // A value that is not a number keeps the old id.
    xd.ParseOptions("Id=two");
    EXPECT_EQ(xd.sonarId, 2);
}

TEST(NdXd, DescriptionsOfArrays)
{
    CNdArr arr;
    arr.sonarId = 1;
    struct Case {
        int row;
        const char* text;
    };
    // -1 stands for no array chosen, while 27 is the first row past the table; the two get
    // different texts.
    const Case cases[] = {
        {23, "1 (RX): 723kHz-96@1.1mm"},
        {25, "1 (RX): 620kHz-96@1.2mm"},
        {-1, "No Selected Array"},
        {27, "Invalid array type"},
    };
    for (const Case& c : cases) {
        // Set directly, since SetCustomDef would refuse row 27.
        arr.arrayIndex = c.row;
        EXPECT_EQ(arr.GetDescription(), c.text) << c.row;
    }
}

TEST(NdXd, CustomTextsRefuseRowsAndTypesOutsideTheTables)
{
    CNdXd xd;
    // The last field is the transducer type. It is stored and written back, but the arrays come
    // only with SetXdType.
    EXPECT_EQ(xd.SetCustomDef("4,0,10"), 1);
    EXPECT_EQ(xd.GetCustomDef(), "4,0,10");
    EXPECT_TRUE(xd.IsEmpty()); // reading does not build arrays
    CNdArr arr;
    const struct {
        CNode* node;
        const char* text;
    } refused[] = {{&xd, "4,0,12"}, {&xd, "4,0,-1"}, {&xd, "4,0"}, {&arr, "1,0,27"}, {&arr, "1,0,-3"}};
    for (const auto& c : refused) {
        std::string before = c.node->GetCustomDef();
        EXPECT_EQ(c.node->SetCustomDef(c.text), 0) << c.text;
        EXPECT_EQ(c.node->GetCustomDef(), before);
    }
}

TEST(NdXd, ArchivesKeepTransducerChildrenArrays)
{
    CNode root;
    root.isAnchor = 1;
    auto* xd = new CNdXd;
    root.AddChild(xd);
    xd->sonarId = 7;
    xd->SetXdType("620kHz Lumaro");
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        root.Serialize(ar);
    }
    // Starts without children, so whatever it holds afterwards came from the archive.
    CNode copy;
    {
        CArchive ar(bytes, CArchive::load);
        copy.Serialize(ar);
        ASSERT_FALSE(ar.Failed());
    }
    auto* xd2 = dynamic_cast<CNdXd*>(copy.GetHead());
    ASSERT_NE(xd2, nullptr);
    EXPECT_EQ(Rows(*xd2), (std::vector<int>{25, 26}));
    EXPECT_EQ(xd2->sonarId, 7);

    // Any other node stored under the transducer fails the archive.
    xd->AddChild(new CNode);
    // Emptied so that the next load reads only the changed tree.
    bytes.clear();
    {
        CArchive ar(bytes, CArchive::store);
        root.Serialize(ar);
    }
    CNode bad;
    CArchive ar(bytes, CArchive::load);
    // The two arrays are still there; the plain node after them is what makes the load fail. The
    // rule is thus checked on loading.
    bad.Serialize(ar);
    EXPECT_TRUE(ar.Failed());
}
