// Tests of the image record: allocation, copies, state flags, the pool and the plain byte image.
#include "data/DataImg.h"
#include "data/TgtImg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A small image with every block present.
void Fill(CTgtImg& img, unsigned lines, unsigned beams, uint8_t seed)
{
    // The QI block is given twice as many columns as the image has beams, so code that mixes up
    // the two sizes is noticed. The loops below run over the sizes that the allocations set, and
    // the byte values wrap at 256. The phase block is not filled.
    img.Alloc(lines, beams);
    img.AllocQI(lines, beams * 2);
    img.AllocPA(lines, 4);
    img.AllocLX(lines, 4);
    for (uint32_t i = 0; i < img.m_nDataSize; ++i)
        img.m_pData[i] = uint8_t(seed + i);
    for (uint32_t i = 0; i < img.m_nQISize; ++i)
        img.m_pQI[i] = uint8_t(seed * 3 + i);
    for (uint32_t i = 0; i < img.m_nPASize; ++i)
        img.m_pAmp[i] = uint8_t(seed ^ i);
    for (uint32_t i = 0; i < img.m_nLXSize; ++i)
        img.m_pLX[i] = uint8_t(seed + 2 * i);
    img.m_nStartRng = 1;
    img.m_nEndRng = lines;
    img.m_nEndBrg = beams;
}

// The boundary goes onto the image's own list, so the caller must not delete the returned pointer.
CBnd* AddBnd(CTgtImg& img, const char* name)
{
    CBnd* b = new CBnd;
    b->m_name = name;
    img.m_bnds.AddTail(b);
    return b;
}

// The pool is static and outlives a test. Emptying it before and after keeps images returned by
// one test out of the counts and the order that another one checks.
class Pool : public ::testing::Test {
protected:
    void SetUp() override { CTgtImg::CleanupStatic(); }
    void TearDown() override { CTgtImg::CleanupStatic(); }
};

} // namespace

TEST(TgtImg, AllocKeepsPixelsOfSameShapeAndFreesWithoutBeams)
{
    CTgtImg img;
    img.Alloc(10, 8);
    ASSERT_EQ(img.m_nDataSize, 80u);
    EXPECT_EQ(img.m_nearPts.size(), 8u);
    // The last of the 80 pixels. It survives the second call only if an unchanged shape neither
    // reallocates nor clears.
    img.m_pData[79] = 42;
    img.Alloc(10, 8);
    EXPECT_EQ(img.m_pData[79], 42);
    img.Alloc(10, 0);
    EXPECT_EQ(img.m_pData, nullptr);
    EXPECT_EQ(img.m_nBrgs, 0u);
    EXPECT_TRUE(img.m_nearPts.empty());
    EXPECT_TRUE(img.m_beamDirs.empty());

    // Second-receiver blocks exist only with a second receiver.
    img.Alloc(4, 4);
    img.AllocQI(4, 4);
    img.AllocPA(4, 4);
    EXPECT_EQ(img.m_pData2, nullptr);
    EXPECT_EQ(img.m_pQI2, nullptr);
    EXPECT_EQ(img.m_pAmp2, nullptr);
    // A nonzero receiver id is what turns the second blocks on. The image gets a new beam count
    // with each switch, 4 to 5 and then 5 to 6, so it cannot take the path that keeps the same
    // shape. The QI and PA calls repeat 4 by 4, so those blocks must follow the receiver even when
    // their shape stays the same.
    img.Ping()->RX2_ID = 3;
    img.Alloc(4, 5);
    img.AllocQI(4, 4);
    img.AllocPA(4, 4);
    EXPECT_NE(img.m_pData2, nullptr);
    EXPECT_NE(img.m_pQI2, nullptr);
    EXPECT_NE(img.m_pPhase2, nullptr);
    EXPECT_NE(img.m_pAmp2, nullptr);
    img.Ping()->RX2_ID = 0;
    img.Alloc(4, 6);
    EXPECT_EQ(img.m_pData2, nullptr);
    img.AllocQI(4, 4);
    img.AllocPA(4, 4);
    EXPECT_EQ(img.m_pQI2, nullptr);
    EXPECT_EQ(img.m_pPhase2, nullptr);
    EXPECT_EQ(img.m_pAmp2, nullptr);
    // Dropping the second receiver must leave the first receiver's block in place.
    EXPECT_NE(img.m_pAmp, nullptr);
    // No lines or no columns: nothing is kept.
    img.AllocQI(0, 4);
    img.AllocPA(4, 0);
    for (const uint8_t* p : {img.m_pQI, img.m_pPhase, img.m_pAmp})
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(img.m_nQISize, 0u);
    EXPECT_EQ(img.m_nPASize, 0u);

    img.AllocAZ(3, 5);
    EXPECT_EQ(img.m_nAZSize, 15u);
    EXPECT_TRUE(img.AllocAZLX(3, 2));
    // The size is given as a count of entries, 3 * 2.
    EXPECT_EQ(img.m_nAZLXCount, 6u);
}

TEST(TgtImg, CopyIsDeepAndMatchesBoundaries)
{
    CTgtImg src;
    Fill(src, 6, 5, 1);
    src.m_nState = IMG_DATA | IMG_SHARPENED;
    src.AllocAZ(2, 2);
    // The last entry of the 2 by 2 block.
    src.m_pAZ[3] = 9;
    AddBnd(src, "a");
    AddBnd(src, "b");
    src.m_pBeamLine[4] = 17;
    CTgt* t = new CTgt;
    t->m_level = 5;
    src.m_tgtRec.AddTail(t);
    src.m_dataOffX = 3;
    src.m_dataOffY = 5;

    CTgtImg dst;
    // The destination differs in shape, in content and in its number of boundaries, so the
    // assignment has to resize the blocks and drop one boundary instead of only filling in
    // matching storage.
    Fill(dst, 3, 3, 9);
    for (const char* n : {"x", "y", "z"})
        AddBnd(dst, n);
    dst = src;
    EXPECT_EQ(dst.m_nState, src.m_nState);
    ASSERT_EQ(dst.m_nDataSize, src.m_nDataSize);
    EXPECT_NE(dst.m_pData, src.m_pData);
    // The pointers differ, so equal bytes here mean that the pixels were really copied.
    EXPECT_EQ(std::memcmp(dst.m_pData, src.m_pData, src.m_nDataSize), 0);
    EXPECT_EQ(std::memcmp(dst.m_pQI, src.m_pQI, src.m_nQISize), 0);
    EXPECT_EQ(std::memcmp(dst.m_pAmp, src.m_pAmp, src.m_nPASize), 0);
    EXPECT_EQ(std::memcmp(dst.m_pLX, src.m_pLX, src.m_nLXSize), 0);
    EXPECT_EQ(dst.m_pAZ[3], 9);
    EXPECT_EQ(dst.m_pBeamLine[4], 17);
    EXPECT_EQ(dst.m_dataOffX, 3);
    EXPECT_EQ(dst.m_dataOffY, 5);
    EXPECT_EQ(dst.m_tgtRec.GetCount(), 1);
    ASSERT_EQ(dst.m_bnds.GetCount(), 2);
    EXPECT_EQ(dst.m_bnds.GetTail()->m_name, "b");

    // Growing the boundary list on the next copy.
    AddBnd(src, "c");
    dst = src;
    EXPECT_EQ(dst.m_bnds.GetCount(), 3);

    // The copy constructor zeroes the per-beam line table.
    CTgtImg fresh(src);
    // The assignment above carried the value 17 across; the constructor does not.
    EXPECT_EQ(fresh.m_pBeamLine[4], 0);
    EXPECT_EQ(fresh.m_pData[2], src.m_pData[2]);
}

TEST(TgtImg, CopyPreserveKeepsBlocksTheSourceLacks)
{
    CTgtImg own;
    Fill(own, 4, 4, 7);
    // Saved before the copy, so the test can tell a block that was kept from one that was freed
    // and allocated anew.
    std::vector<uint8_t> amp(own.m_pAmp, own.m_pAmp + own.m_nPASize);
    CTgtImg src;
    // The source has pixels only; its QI and PA blocks were not allocated.
    src.Alloc(4, 4);
    std::memset(src.m_pData, 200, src.m_nDataSize);
    own.CopyPreserve(src);
    EXPECT_EQ(own.m_pData[0], 200);
    ASSERT_NE(own.m_pAmp, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(own.m_pAmp, own.m_pAmp + own.m_nPASize), amp);
    EXPECT_NE(own.m_pQI, nullptr);
}

TEST(TgtImg, SetShapesWithoutPixelsAndLeavesBoundaries)
{
    CTgtImg acc;
    Fill(acc, 4, 4, 3);
    AddBnd(acc, "keep");
    // With seed 3 this pixel is 8, while the same pixel of the other image is 105, so the check
    // below can tell whose pixels remain.
    const uint8_t old = acc.m_pData[5];
    CTgtImg img;
    Fill(img, 4, 4, 100);
    acc.Set(img);
    EXPECT_EQ(acc.m_pData[5], old); // same shape: pixels survive
    // Unlike the pixels, the LX block is taken over from the source: 100 + 2 * 3 = 106.
    EXPECT_EQ(acc.m_pLX[3], img.m_pLX[3]);
    EXPECT_EQ(acc.m_bnds.GetCount(), 1);
    CTgtImg big;
    Fill(big, 8, 4, 1);
    acc.Set(big);
    EXPECT_EQ(acc.m_nDataSize, 32u);
    // A new shape gives cleared pixels. The source holds 32 at this index, so 0 shows that nothing
    // was copied.
    EXPECT_EQ(acc.m_pData[31], 0);
}

TEST(TgtImg, StateFlags)
{
    // The arguments come in the order QI, PA, data, TGT_RB, TGT, which is also the order of
    // SetState and GetFlags below.
    EXPECT_EQ(CTgtImg::GetState(1, 0, 1, 0, 1), IMG_QI | IMG_DATA | IMG_TGT);
    CTgtImg img;
    // Starts with these bits set, so SetState must clear the flags passed as 0 and not merely add
    // the others.
    img.m_nState = 0xFF;
    img.SetState(0, 1, 0, 1, 0);
    EXPECT_EQ(img.m_nState, IMG_PA | IMG_TGT_RB);
    int qi, pa, data, rb, tgt;
    img.GetFlags(qi, pa, data, rb, tgt);
    // Packs the five flags into one number with a bit for each, so swapped outputs would not go
    // unnoticed. PA gives 2 and TGT_RB gives 8.
    EXPECT_EQ(qi + pa * 2 + data * 4 + rb * 8 + tgt * 16, 2 + 8);
    EXPECT_EQ(CTgtImg::s_resTypes[7].val, 4096);
    EXPECT_EQ(CTgtImg::s_resTypes[1].str, "64. V. Low");
}

TEST(TgtImg, TexturesAreQueuedForTheGlThread)
{
    std::vector<uint32_t> ids;
    // The queue is shared by all images, so ids left by earlier tests are taken out first.
    CTgtImg::TakeTexReleases(ids);
    ids.clear();
    {
        // The destructor queues the ids at the end of this block. OpenGL calls need a thread with
        // a current context, which the thread destroying an image may not have.
        CTgtImg img;
        img.m_texId = 5;
        img.m_azTexId = 6;
    }
    CTgtImg::TakeTexReleases(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 6}));
}

TEST_F(Pool, ReturnsOldestFirstCleanedAndNullsPointer)
{
    CTgtImg* nothing = nullptr;
    CTgtImg::DelImg(nothing);
    EXPECT_EQ(CTgtImg::PoolCount(), 0);

    CTgtImg* a = CTgtImg::GetImg();
    CTgtImg* b = CTgtImg::GetImg();
    // DelImg sets the pointer passed to it to null, so the address is kept here for the comparison
    // below.
    CTgtImg* first = a;
    a->Alloc(5, 5);
    a->m_pData[0] = 77;
    a->m_tgtRec.AddTail(new CTgt);
    // Leaves traces in the target list and the gate tables. These must be gone when the image is
    // handed out again, whereas the pixel buffer is left alone.
    a->Ping()->GateStartL[10] = 3;
    a->Ping()->GateEndL[10] = 4;
    CTgtImg::DelImg(a);
    EXPECT_EQ(a, nullptr);
    CTgtImg::DelImg(b);
    EXPECT_EQ(CTgtImg::PoolCount(), 2);

    CTgtImg* got = CTgtImg::GetImg();
    // Two images wait in the pool, and the one returned first comes out first.
    EXPECT_EQ(got, first);
    EXPECT_EQ(got->m_nPoolCount, 0);
    EXPECT_EQ(got->m_tgtRec.GetCount(), 0);
    EXPECT_EQ(got->Ping()->GateStartL[10], 0);
    EXPECT_EQ(got->Ping()->GateEndL[10], 0);
    EXPECT_EQ(got->m_pData[0], 77); // buffers come back as they were
    CTgtImg::DelImg(got);
}

TEST_F(Pool, FullPoolDeletesReturnedImage)
{
    std::vector<CTgtImg*> imgs;
    // One image more than the pool may hold.
    for (int i = 0; i < CTgtImg::kPoolMax + 1; ++i)
        imgs.push_back(new CTgtImg);
    // Iterates by reference, so DelImg nulls the vector's own entries. The surplus image is
    // deleted instead of pooled, but its pointer becomes null like the rest.
    for (CTgtImg*& p : imgs)
        CTgtImg::DelImg(p);
    EXPECT_EQ(CTgtImg::PoolCount(), CTgtImg::kPoolMax);
    for (CTgtImg* p : imgs)
        EXPECT_EQ(p, nullptr);
}

TEST(DataImg, CopiesOwnPixelsAndAllocFollowsEitherDimension)
{
    CDataImg a;
    a.Alloc(4, 3);
    a.Clear();
    // The last of the 4 * 3 pixels.
    a.m_pData[11] = 5;
    a.m_id2 = 8;
    CDataImg b(a);
    EXPECT_NE(b.m_pData, a.m_pData);
    EXPECT_EQ(b.m_pData[11], 5);
    EXPECT_EQ(b.m_id2, 8);
    // Writing to the copy must not show in the original.
    b.m_pData[11] = 6;
    EXPECT_EQ(a.m_pData[11], 5);

    a.Alloc(4, 6); // one dimension changed: the image follows it
    EXPECT_EQ(a.m_nHeight, 6u);
    // Index 23 is inside the buffer only if it grew from 12 to 24 bytes.
    a.m_pData[23] = 1;
    a.Alloc(0, 6);
    EXPECT_EQ(a.m_pData, nullptr);
    CDataImg c;
    // Moving takes the buffer along with the value written above and leaves the source without
    // one, so the two do not free the same memory.
    c = std::move(b);
    EXPECT_EQ(b.m_pData, nullptr);
    EXPECT_EQ(c.m_pData[11], 6);
}
