// Tests of targets, target records and boundaries: archive layouts, list reuse on reading, copies.
#include "data/Tgt.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The range number also drives the position, so a test can derive what it expects: 300 gives a z
// of 900. The new target is handed to the record's list and the tests do not delete it themselves.
CTgt* Add(CTgtRec& r, int32_t rng)
{
    CTgt* t = new CTgt;
    t->m_nRng = rng;
    t->m_pos = CV3(rng, 2 * rng, 3 * rng);
    r.AddTail(t);
    return t;
}

// Gives the bytes of the record's target list in the layout without positions, which the reading
// tests below use as input or measure directly.
std::vector<uint8_t> StoreRB(CTgtRec& r)
{
    std::vector<uint8_t> b;
    CArchive ar(b, CArchive::store);
    r.SerializeRB(ar);
    return b;
}

} // namespace

TEST(TgtRec, HeaderRecordIs105Bytes)
{
    CTgtRec w;
    w.m_taskId = 3;
    w.m_slot = 2;
    w.m_tm = 1e9;
    w.m_sos = 1490.0;
    w.m_gateDecimation = 4; // nor is the gate-row decimation
    Add(w, 1);              // targets are not part of the header record
    std::vector<uint8_t> b;
    {
        // The inner scope ends the writing archive before its bytes are measured and read back.
        CArchive ar(b, CArchive::store);
        w.Serialize(ar);
    }
    ASSERT_EQ(b.size(), 105u);
    // Starts from defaults, so a field missing from the bytes shows up as 0 instead of the written
    // value.
    CTgtRec r;
    CArchive ar(b.data(), b.size());
    r.Serialize(ar);
    EXPECT_FALSE(ar.Failed());
    EXPECT_EQ(r.m_taskId, 3);
    EXPECT_EQ(r.m_slot, 2);
    EXPECT_EQ(r.m_tm, 1e9);
    EXPECT_EQ(r.m_sos, 1490.0);
    EXPECT_EQ(r.m_gateDecimation, 0);
    EXPECT_EQ(r.GetCount(), 0);
}

TEST(TgtRec, ReadingReusesTargetsAndDeletesTheRest)
{
    CTgtRec src;
    for (int i = 1; i <= 3; ++i)
        Add(src, 100 * i)->m_level = uint16_t(i);
    std::vector<uint8_t> rb = StoreRB(src);
    // A 4-byte count, then 20 bytes a target: 64 bytes for three.
    EXPECT_EQ(rb.size(), 4u + 3 * 20);

    CTgtRec dst;
    std::vector<CTgt*> before;
    // More targets than the record holds, so the read has to overwrite some and drop others. Range
    // -1 would expose a target left with its old content.
    for (int i = 0; i < 5; ++i)
        before.push_back(Add(dst, -1));
    CArchive ar(rb.data(), rb.size());
    dst.SerializeRB(ar);
    ASSERT_EQ(dst.GetCount(), 3);
    COruPtr* pos = dst.GetHeadPos();
    // Only the first three old pointers are compared. The last two belong to targets the read
    // removed and must not be dereferenced.
    for (int i = 0; i < 3; ++i) {
        CTgt* t = dst.GetNext(pos);
        EXPECT_EQ(t, before[i]); // the same objects, overwritten
        EXPECT_EQ(t->m_nRng, 100 * (i + 1));
        EXPECT_EQ(t->m_level, i + 1);
    }

    // With positions: 44 bytes a target.
    std::vector<uint8_t> tb;
    {
        CArchive w(tb, CArchive::store);
        src.SerializeTgt(w);
    }
    EXPECT_EQ(tb.size(), 4u + 3 * 44);
    CTgtRec p;
    CArchive rp(tb.data(), tb.size());
    p.SerializeTgt(rp);
    ASSERT_EQ(p.GetCount(), 3);
    // The last target was added with range 300, so its z is 3 * 300.
    EXPECT_EQ(p.GetTail()->m_pos.z, 900.0);
}

// Feeds raw bytes to the reader. The count is little-endian: four 0xFF bytes read as -1 and count
// as an empty list, while 0x7FFFFFFF is a valid positive count with no targets behind it and has
// to fail.
TEST(TgtRec, CountsThatEmptyOrFail)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Targets remaining after the read. The short record is 4 + 20 + 2 bytes, so one target
        // survives although the read fails.
        int left;
        bool fails;
    };
    const Case cases[] = {
        {"zero", {0, 0, 0, 0}, 0, false},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF}, 0, false},
        {"huge count, no data", {0xFF, 0xFF, 0xFF, 0x7F}, 0, true},
        // One whole target, then the record ends inside the second.
        {"short", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 1, true},
    };
    for (const Case& c : cases) {
        // Starts with four targets, so an expected count of 0 or 1 proves that old ones were
        // dropped even when the read fails.
        CTgtRec r;
        for (int i = 0; i < 4; ++i)
            Add(r, i);
        CArchive ar(c.bytes.data(), c.bytes.size());
        r.SerializeRB(ar);
        EXPECT_EQ(r.GetCount(), c.left) << c.what;
        EXPECT_EQ(ar.Failed(), c.fails) << c.what;
    }
    // An empty list still writes its count.
    CTgtRec empty;
    EXPECT_EQ(StoreRB(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(TgtRec, CopyMatchesSourceList)
{
    CTgtRec src;
    Add(src, 7);
    Add(src, 8);
    src.m_ping.SetNumBeams(16);
    src.m_pose.Translate(1, 2, 3);
    src.m_gateDecimation = 2;
    CTgtRec dst;
    // The destination is longer than the source, so the assignment must shrink the list from four
    // to two.
    for (int i = 0; i < 4; ++i)
        Add(dst, 0);
    dst = src;
    ASSERT_EQ(dst.GetCount(), 2);
    EXPECT_EQ(dst.GetHead()->m_nRng, 7);
    EXPECT_EQ(dst.GetTail()->m_nRng, 8);
    EXPECT_NE(dst.GetHead(), src.GetHead());
    EXPECT_EQ(dst.m_ping.NumBeams, 16);
    EXPECT_EQ(dst.m_pose.Z(), 3.0);
    // The gate decimation is carried by a copy although the archive leaves it out.
    EXPECT_EQ(dst.m_gateDecimation, 2);
    // The copy constructor is checked apart from the assignment; it too must create its own
    // targets.
    CTgtRec copy(src);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_NE(copy.GetTail(), src.GetTail());
}

TEST(Bnd, ArchiveAndRangeCounts)
{
    CBnd w;
    w.m_name = "Bottom";
    w.m_type = 1;
    w.m_startBeam = 5;
    w.SetNRngs(2);
    // Values go into the second range, so a wrong step between ranges would be noticed on reading.
    w.m_pRngs[1].m_far = 12.5;
    w.m_pRngs[1].m_i3 = -4;
    std::vector<uint8_t> b;
    {
        CArchive ar(b, CArchive::store);
        w.Serialize(ar);
    }
    // The name "Bottom" in the wide form is 4 + 12 bytes.
    EXPECT_EQ(b.size(), 16u + 12 + 2 * 32);
    // Declared outside the block because it must still hold two ranges when the boundary without
    // ranges is read into it below.
    CBnd r;
    {
        CArchive ar(b.data(), b.size());
        r.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(r.m_name, "Bottom");
    EXPECT_EQ(r.m_startBeam, 5);
    ASSERT_EQ(r.m_nRngs, 2u);
    EXPECT_EQ(r.m_pRngs[1].m_far, 12.5);
    EXPECT_EQ(r.m_pRngs[1].m_i3, -4);

    // A boundary without ranges frees the reader's array.
    CBnd none;
    none.m_name = "x";
    std::vector<uint8_t> nb;
    {
        CArchive ar(nb, CArchive::store);
        none.Serialize(ar);
    }
    // One wide character takes 2 bytes after the 4-byte length, and the fixed fields take 12: 18
    // bytes in all.
    EXPECT_EQ(nb.size(), 4u + 2 + 12);
    CArchive ar(nb.data(), nb.size());
    r.Serialize(ar);
    EXPECT_EQ(r.m_nRngs, 0u);
    EXPECT_EQ(r.m_pRngs, nullptr);

    // A range count no boundary has is refused before anything is allocated.
    std::vector<uint8_t> huge = nb;
    // Without ranges the record ends with the range count, so this changes its top byte and gives
    // 0x7F000000 ranges.
    huge[huge.size() - 1] = 0x7F;
    CBnd h;
    CArchive hr(huge.data(), huge.size());
    h.Serialize(hr);
    EXPECT_TRUE(hr.Failed());
    EXPECT_EQ(h.m_pRngs, nullptr);

    // Two boundaries sharing one range array would both free it, so the copy must have its own.
    CBnd c(w);
    EXPECT_NE(c.m_pRngs, w.m_pRngs);
    EXPECT_EQ(c.m_pRngs[1].m_far, 12.5);
}
