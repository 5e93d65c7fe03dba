// The sonar image record: construction, copies, buffer allocation, state flags and the image pool.
#include "data/TgtImg.h"

#include <cstring>
#include <mutex>

#include "core/base/EUtil.h"

// Builds, copies, resizes and recycles sonar images. An image holds several raw blocks, each with
// a recorded byte size, and some with a twin for a second receiver; the Alloc methods and CopyFrom
// change pointer and size together, so a size of 0 goes with a null pointer. The Alloc methods
// read bytes per pixel and the ping's second receiver id, so both must be set before them. GetImg
// and DelImg pass images through one pool under s_imgLock, and a pooled image keeps its blocks for
// the next user. Destroyed images leave their texture names in a queue that the drawing code
// empties.
CList_Ptr<CTgtImg> CTgtImg::s_imgPool;
CMutex CTgtImg::s_imgLock;

const CStrInt CTgtImg::s_resTypes[8] = {
    {"32. Poor", 32},   {"64. V. Low", 64},      {"128. Low", 128},       {"256. Normal", 256},
    {"512. High", 512}, {"1024. V. High", 1024}, {"2048. Extreme", 2048}, {"4096. Extreme", 4096},
};

namespace {

// Resizes a block to n bytes, or frees it for 0; zeroes it when asked.
void ResizeBuf(uint8_t*& p, size_t n, bool zero)
{
    // Null is the sign of an empty block: CopyFrom and Alloc test the pointer as well as the size.
    if (n == 0) {
        EUtil::FreeIt(p);
        p = nullptr;
        return;
    }
    p = static_cast<uint8_t*>(EUtil::Realloc(p, n));
    if (zero)
        std::memset(p, 0, n);
}

void FreeBuf(uint8_t*& p)
{
    EUtil::FreeIt(p);
    p = nullptr;
}

// Sizes a block and its second receiver's twin together, both zeroed: the twin only when twin,
// else it is freed; n 0 frees both.
void ResizePair(uint8_t*& first, uint8_t*& second, size_t n, bool twin)
{
    ResizeBuf(first, n, true);
    // Passing 0 for an unwanted twin also frees one left from an earlier two-receiver image.
    ResizeBuf(second, twin ? n : 0, true);
}

// Texture names of destroyed images, waiting for the GL thread. Plain statics of this file, so
// they outlive the pool guard below.
std::mutex s_texMx;
std::vector<uint32_t> s_texQueue;

// Pooled images go with the library, so nothing the pool still holds shows up as lost memory;
// the application normally empties the pool itself while closing.
struct PoolGuard {
    // Statics of one file are destroyed in reverse order of definition, so s_imgPool is still
    // alive here. The guard must stay below the pool and the texture queue, since deleting an
    // image may add to that queue.
    ~PoolGuard() { CTgtImg::CleanupStatic(); }
} s_poolGuard;

} // namespace

CTgtImg::CTgtImg()
{
    InitVars();
}

CTgtImg::CTgtImg(const CTgtImg& o)
{
    InitVars();
    CopyFrom(o, CopyMode::Full);
    // CopyFrom has just copied this table along with m_nBrgs, so the length fits. A
    // copy-constructed image starts with it blank, whereas assignment keeps the source's values.
    if (m_pBeamLine)
        std::memset(m_pBeamLine, 0, size_t(m_nBrgs) * sizeof(int32_t));
}

CTgtImg::~CTgtImg()
{
    // This nulls m_pBeamLine, so ClearBnds then skips its reset of that table and only deletes the
    // boundaries, which the image owns.
    FreeAll();
    ClearBnds();
    QueueTexRelease(m_texId);
    QueueTexRelease(m_azTexId);
    m_texId = m_azTexId = 0;
}

// Frees the blocks but leaves the recorded sizes and counts as they were, which suits an image
// being destroyed. On an image that lives on, those would have to be zeroed too.
void CTgtImg::FreeAll()
{
    FreeBuf(m_pQI);
    FreeBuf(m_pPhase);
    FreeBuf(m_pAmp);
    FreeBuf(m_pData);
    FreeBuf(m_pLX);
    FreeBuf(m_pQI2);
    FreeBuf(m_pPhase2);
    FreeBuf(m_pAmp2);
    FreeBuf(m_pData2);
    FreeBuf(m_pTex);
    EUtil::FreeIt(m_pBeamLine);
    m_pBeamLine = nullptr;
    EUtil::FreeIt(m_pAZ);
    m_pAZ = nullptr;
    EUtil::FreeIt(m_pAZLX);
    m_pAZLX = nullptr;
    // Unlike the other blocks this one is released with delete[], so it has to be allocated with
    // new[].
    delete[] m_pAZTex;
    m_pAZTex = nullptr;
    m_nearPts.clear();
    m_farPts.clear();
    m_beamDirs.clear();
    m_extra.clear();
}

// Overwrites the block pointers and texture names without releasing them, so it is only for an
// image that holds none; on a filled one they would leak. The target record and the boundaries are
// not touched.
void CTgtImg::InitVars()
{
    m_pQI = m_pPhase = m_pAmp = m_pData = m_pLX = nullptr;
    m_pQI2 = m_pPhase2 = m_pAmp2 = m_pData2 = nullptr;
    m_nRLEThresh = 8;
    m_nearPts.clear();
    m_farPts.clear();
    m_beamDirs.clear();
    m_nBrgs = m_nRngs = m_nQICols = m_nPACols = 0;
    m_nStartRng = m_nEndRng = m_nStartBrg = m_nEndBrg = 0;
    m_dataOffX = m_dataOffY = 0;
    m_bNewGeom = false;
    m_nDataSize = m_nQISize = m_nPASize = m_nLXSize = 0;
    m_nBpp = 1;
    m_nState = 0;
    m_pTex = nullptr;
    m_nTexRows = m_nTexSkip = m_nTexUsed = 0;
    m_texId = 0;
    m_bTexDirty = 1;
    m_pBeamLine = nullptr;
    m_nBeamLineParam = 20;
    m_nPoolCount = 0;
    m_rollTgt1 = m_rollTgt2 = 0;
    m_roll = 0.0f;
    m_rollFlag = 0;
    m_pingExVec.Zero();
    m_pAZ = nullptr;
    m_pAZLX = nullptr;
    m_pAZTex = nullptr;
    m_nAZTexSkip = m_nAZTexUsed = 0;
    m_azTexId = 0;
    m_nAZStartRng = m_nAZEndRng = m_nAZStartBrg = m_nAZEndBrg = 0;
    m_nAZBrgs = m_nAZRngs = 0;
    m_nAZTexBrgs = m_nAZTexRngs = 0;
    m_nAZLXCount = 0;
    m_nAZSize = 0;
}

CTgtImg& CTgtImg::operator=(const CTgtImg& o)
{
    // Copying an image onto itself would run memcpy on overlapping memory, which is undefined.
    if (this != &o)
        CopyFrom(o, CopyMode::Full);
    return *this;
}

// Merges rather than replaces: a part the source lacks leaves this image's own block in place. A
// source with 500 lines but m_nQICols 0, for example, does not disturb the wide image held here.
void CTgtImg::CopyPreserve(const CTgtImg& o)
{
    if (this != &o)
        CopyFrom(o, CopyMode::Preserve);
}

// Takes the source's layout, target record, geometry, line tables and zoom data, but not its main
// pixels. Blocks that had to be resized come out zeroed; those that already fitted keep their old
// pixels.
void CTgtImg::Set(const CTgtImg& o)
{
    if (this != &o)
        CopyFrom(o, CopyMode::Shape);
}

// One routine for the three copies, so their block rules cannot drift apart. Blocks take the
// source's exact byte sizes, so a block never disagrees with the size recorded for it.
void CTgtImg::CopyFrom(const CTgtImg& o, CopyMode mode)
{
    const bool pixels = mode != CopyMode::Shape;
    const bool preserve = mode == CopyMode::Preserve;
    m_tgtRec = o.m_tgtRec;
    m_bTexDirty = 1;
    m_nStartRng = o.m_nStartRng;
    m_nEndRng = o.m_nEndRng;
    m_nStartBrg = o.m_nStartBrg;
    m_nEndBrg = o.m_nEndBrg;
    m_nBpp = o.m_nBpp;
    m_nState = o.m_nState;
    if (mode == CopyMode::Shape)
        m_nBeamLineParam = o.m_nBeamLineParam;

    // Wide image.
    if (!preserve || (o.m_nRngs && o.m_nQICols)) {
        // A source without the block counts as size 0 whatever size it records, so memcpy never
        // reads from null.
        const uint32_t size = o.m_pQI ? o.m_nQISize : 0;
        const bool two = o.m_pQI2 && size;
        // Resizes when the size, the block's presence or the twin's presence differs. With 48000
        // bytes on both sides but a twin only in the source, the sizes agree and the last test
        // still forces the resize. When all match, the memory is reused.
        if (m_nQISize != size || !m_pQI != !size || !m_pQI2 != !two) {
            ResizePair(m_pQI, m_pQI2, size, two);
            m_nQISize = size;
        }
        m_nQICols = o.m_nQICols;
        if (pixels && size) {
            std::memcpy(m_pQI, o.m_pQI, size);
            if (two)
                std::memcpy(m_pQI2, o.m_pQI2, size);
        }
    }
    // Phase and amplitude.
    if (!preserve || (o.m_nRngs && o.m_nPACols)) {
        // Phase and amplitude count only as a pair. They are always sized together, so m_nPASize
        // is the size of one block and testing m_pPhase below covers both.
        const uint32_t size = o.m_pPhase && o.m_pAmp ? o.m_nPASize : 0;
        const bool two = o.m_pPhase2 && o.m_pAmp2 && size;
        if (m_nPASize != size || !m_pPhase != !size || !m_pPhase2 != !two) {
            ResizePair(m_pPhase, m_pPhase2, size, two);
            ResizePair(m_pAmp, m_pAmp2, size, two);
            m_nPASize = size;
        }
        m_nPACols = o.m_nPACols;
        if (pixels && size) {
            std::memcpy(m_pPhase, o.m_pPhase, size);
            std::memcpy(m_pAmp, o.m_pAmp, size);
            if (two) {
                std::memcpy(m_pPhase2, o.m_pPhase2, size);
                std::memcpy(m_pAmp2, o.m_pAmp2, size);
            }
        }
    }
    // Per-line table: its contents travel with every kind of copy.
    if (!preserve || (o.m_nRngs && o.m_nLXSize)) {
        const uint32_t size = o.m_pLX ? o.m_nLXSize : 0;
        if (m_nLXSize != size || !m_pLX != !size) {
            ResizeBuf(m_pLX, size, true);
            m_nLXSize = size;
        }
        if (size)
            std::memcpy(m_pLX, o.m_pLX, size);
    }
    // Beamformed image, per-beam line table and geometry.
    if (!preserve || (o.m_nRngs && o.m_nBrgs)) {
        const uint32_t size = o.m_pData ? o.m_nDataSize : 0;
        const bool two = o.m_pData2 && size;
        // The beam count is compared too because the byte size alone can hide a new shape: 200
        // lines of 100 beams and 100 lines of 200 beams both take 20000 bytes.
        if (m_nDataSize != size || !m_pData != !size || !m_pData2 != !two || m_nBrgs != o.m_nBrgs) {
            ResizePair(m_pData, m_pData2, size, two);
            m_nDataSize = size;
            m_bNewGeom = true;
        }
        if (pixels && size) {
            std::memcpy(m_pData, o.m_pData, size);
            if (two)
                std::memcpy(m_pData2, o.m_pData2, size);
        }
        if (o.m_pBeamLine && o.m_nBrgs) {
            // The table's length is recorded only as m_nBrgs, so the two have to change together.
            m_pBeamLine = static_cast<int32_t*>(EUtil::Realloc(m_pBeamLine, size_t(o.m_nBrgs) * sizeof(int32_t)));
            std::memcpy(m_pBeamLine, o.m_pBeamLine, size_t(o.m_nBrgs) * sizeof(int32_t));
        } else {
            EUtil::FreeIt(m_pBeamLine);
            m_pBeamLine = nullptr;
        }
        m_nBeamLineParam = o.m_nBeamLineParam;
        m_nBrgs = o.m_nBrgs;
        m_dataOffX = o.m_dataOffX;
        m_dataOffY = o.m_dataOffY;
        m_nearPts = o.m_nearPts;
        m_farPts = o.m_farPts;
        m_beamDirs = o.m_beamDirs;
    }
    if (!preserve || o.m_nRngs)
        m_nRngs = o.m_nRngs;

    if (mode == CopyMode::Full) {
        CopyBnds(o);
        CopyZoom(o);
    } else {
        CopyZoom(o);
        // Set leaves this image's own boundaries as they are.
        if (mode == CopyMode::Preserve)
            CopyBnds(o);
    }
}

// Walks both lists in step and reuses the boundaries already here. From 3 source entries into 5,
// three are assigned and two deleted; into 1, one is assigned and two are appended, as dst stays
// null once the list has run out.
void CTgtImg::CopyBnds(const CTgtImg& o)
{
    COruPtr* dst = m_bnds.head;
    for (COruPtr* src = o.m_bnds.head; src; src = src->next) {
        const CBnd* b = static_cast<const CBnd*>(src->data);
        if (dst) {
            *static_cast<CBnd*>(dst->data) = *b;
            dst = dst->next;
        } else {
            m_bnds.AddTail(new CBnd(*b));
        }
    }
    while (dst) {
        // The link has to be read before RemoveAt takes the node out of the list.
        COruPtr* next = dst->next;
        delete static_cast<CBnd*>(dst->data);
        m_bnds.RemoveAt(dst);
        dst = next;
    }
}

void CTgtImg::CopyZoom(const CTgtImg& o)
{
    m_nAZStartRng = o.m_nAZStartRng;
    m_nAZEndRng = o.m_nAZEndRng;
    m_nAZStartBrg = o.m_nAZStartBrg;
    m_nAZEndBrg = o.m_nAZEndBrg;
    // The zoom tables follow the source exactly, so stale zoom lines never survive a copy.
    const uint32_t lxCount = o.m_pAZLX ? o.m_nAZLXCount : 0;
    // m_nAZLXCount counts 32-bit entries, while m_nAZSize further down counts bytes.
    if (lxCount != m_nAZLXCount || !m_pAZLX != !lxCount) {
        EUtil::FreeIt(m_pAZLX);
        m_pAZLX = lxCount ? static_cast<uint32_t*>(EUtil::Malloc(size_t(lxCount) * sizeof(uint32_t))) : nullptr;
        m_nAZLXCount = lxCount;
    }
    if (lxCount)
        std::memcpy(m_pAZLX, o.m_pAZLX, size_t(lxCount) * sizeof(uint32_t));
    const uint32_t azSize = o.m_pAZ ? o.m_nAZSize : 0;
    if (azSize != m_nAZSize || !m_pAZ != !azSize) {
        EUtil::FreeIt(m_pAZ);
        m_pAZ = azSize ? static_cast<uint8_t*>(EUtil::Malloc(azSize)) : nullptr;
        m_nAZSize = azSize;
    }
    m_nAZRngs = o.m_nAZRngs;
    m_nAZBrgs = o.m_nAZBrgs;
    if (azSize)
        std::memcpy(m_pAZ, o.m_pAZ, azSize);
}

void CTgtImg::Alloc(unsigned lines, unsigned beams)
{
    if (lines && beams) {
        // 500 lines of 256 beams at 2 bytes per pixel give 256000 bytes.
        const uint32_t size = uint32_t(m_nBpp) * lines * beams;
        // A changed byte size (bytes per pixel) also leaves no stale bytes behind.
        const bool reshaped = lines != m_nRngs || beams != m_nBrgs || size != m_nDataSize || !m_pData;
        m_nDataSize = size;
        ResizeBuf(m_pData, size, reshaped);
        if (HasRx2())
            ResizeBuf(m_pData2, size, true);
        else
            FreeBuf(m_pData2);
    } else {
        FreeBuf(m_pData);
        FreeBuf(m_pData2);
        m_nDataSize = 0;
    }
    // These tables depend on the beams alone, so a call with 0 lines and 256 beams frees the
    // pixels but still sizes the geometry.
    if (beams) {
        m_nearPts.resize(beams);
        m_farPts.resize(beams);
        m_beamDirs.resize(beams);
        m_pBeamLine = static_cast<int32_t*>(EUtil::Realloc(m_pBeamLine, size_t(beams) * sizeof(int32_t)));
        // Only the added entries are cleared: growing from 100 to 256 beams zeroes entries 100 to
        // 255. This needs the old m_nBrgs, so the new count is stored further down.
        if (beams > m_nBrgs)
            std::memset(m_pBeamLine + m_nBrgs, 0, size_t(beams - m_nBrgs) * sizeof(int32_t));
    } else if (m_nBrgs) {
        m_nearPts.clear();
        m_farPts.clear();
        m_beamDirs.clear();
        EUtil::FreeIt(m_pBeamLine);
        m_pBeamLine = nullptr;
    }
    m_nBrgs = beams;
    m_nRngs = lines;
    m_bNewGeom = true;
}

void CTgtImg::AllocQI(unsigned lines, unsigned cols)
{
    // One byte per sample, whatever m_nBpp says.
    m_nQISize = lines && cols ? lines * cols : 0;
    ResizePair(m_pQI, m_pQI2, m_nQISize, HasRx2());
    m_nQICols = cols;
    // One line count serves the beamformed, wide, phase and per-line blocks, so the last Alloc
    // call decides it for all of them.
    m_nRngs = lines;
}

void CTgtImg::AllocPA(unsigned lines, unsigned cols)
{
    m_nPASize = lines && cols ? lines * cols : 0;
    ResizePair(m_pPhase, m_pPhase2, m_nPASize, HasRx2());
    ResizePair(m_pAmp, m_pAmp2, m_nPASize, HasRx2());
    m_nPACols = cols;
    m_nRngs = lines;
}

void CTgtImg::AllocLX(unsigned lines, unsigned bytesPerLine)
{
    if (lines && bytesPerLine) {
        m_nLXSize = lines * bytesPerLine;
        ResizeBuf(m_pLX, m_nLXSize, true);
    } else {
        FreeBuf(m_pLX);
        m_nLXSize = 0;
    }
    m_nRngs = lines;
}

void CTgtImg::AllocAZ(unsigned lines, unsigned beams)
{
    const uint32_t size = uint32_t(m_nBpp) * lines * beams;
    // An unchanged byte size keeps the block with its old contents, even if lines and beams have
    // swapped; only a new block starts cleared.
    if (size != m_nAZSize || (size && !m_pAZ)) {
        EUtil::FreeIt(m_pAZ);
        // Malloc clears the block and ends the process with a message (exit code 1) when refused.
        m_pAZ = size ? static_cast<uint8_t*>(EUtil::Malloc(size)) : nullptr;
    }
    m_nAZSize = size;
    m_nAZRngs = lines;
    m_nAZBrgs = beams;
}

bool CTgtImg::AllocAZLX(unsigned lines, unsigned n)
{
    const uint32_t count = lines * n;
    if (count != m_nAZLXCount || (count && !m_pAZLX)) {
        EUtil::FreeIt(m_pAZLX);
        m_pAZLX = count ? static_cast<uint32_t*>(EUtil::Malloc(size_t(count) * sizeof(uint32_t))) : nullptr;
    }
    m_nAZLXCount = count;
    // A refused allocation ends the process inside Malloc, so there is no failure to report.
    return true;
}

void CTgtImg::ClearData()
{
    if (!m_pData)
        return;
    size_t n = size_t(m_nBpp) * m_nRngs * m_nBrgs;
    // The counts can move on after the block was sized. With 500 x 256 bytes allocated, AllocQI
    // for 600 lines makes the product 153600, and the cap holds it at 128000.
    if (n > m_nDataSize)
        n = m_nDataSize;
    std::memset(m_pData, 0, n);
}

void CTgtImg::ClearBnds()
{
    for (COruPtr* n = m_bnds.head; n; n = n->next)
        delete static_cast<CBnd*>(n->data);
    // The nodes stay until here, which is why the loop may read n->next after deleting the
    // boundary.
    m_bnds.RemoveAll();
    if (m_pBeamLine)
        std::memset(m_pBeamLine, 0, size_t(m_nBrgs) * sizeof(int32_t));
}

unsigned CTgtImg::GetState(int qi, int pa, int data, int tgtRB, int tgt)
{
    // Any nonzero argument sets its flag; qi, data and tgt together give 1 + 4 + 32 = 37.
    return (qi ? IMG_QI : 0) | (pa ? IMG_PA : 0) | (data ? IMG_DATA : 0) | (tgtRB ? IMG_TGT_RB : 0) |
           (tgt ? IMG_TGT : 0);
}

void CTgtImg::GetFlags(unsigned flags, int& qi, int& pa, int& data, int& tgtRB, int& tgt)
{
    qi = flags & IMG_QI ? 1 : 0;
    pa = flags & IMG_PA ? 1 : 0;
    data = flags & IMG_DATA ? 1 : 0;
    tgtRB = flags & IMG_TGT_RB ? 1 : 0;
    tgt = flags & IMG_TGT ? 1 : 0;
}

void CTgtImg::SetState(int qi, int pa, int data, int tgtRB, int tgt)
{
    // Replaces the whole word, so IMG_RLE, IMG_GEOM and IMG_SHARPENED are dropped if they were
    // set.
    m_nState = GetState(qi, pa, data, tgtRB, tgt);
}

void CTgtImg::GetFlags(int& qi, int& pa, int& data, int& tgtRB, int& tgt) const
{
    GetFlags(m_nState, qi, pa, data, tgtRB, tgt);
}

// A recycled image comes back with its former blocks, sizes, state and boundaries; only its
// targets and gate tables were cleared, so the caller must set up the rest.
CTgtImg* CTgtImg::GetImg()
{
    CTgtImg* img = nullptr;
    {
        CMutexLock hold(s_imgLock);
        if (!s_imgPool.IsEmpty()) {
            img = s_imgPool.RemoveHead();
            // Pairs with the increment in DelImg: the count is 1 while the image is pooled and 0
            // while it is in use.
            --img->m_nPoolCount;
        }
    }
    return img ? img : new CTgtImg;
}

void CTgtImg::DelImg(CTgtImg*& p)
{
    if (!p)
        return;
    CMutexLock hold(s_imgLock);
    // With 20 images held, the next one is deleted instead. That happens under s_imgLock, and the
    // destructor may then take s_texMx, so code holding s_texMx must not take s_imgLock.
    if (s_imgPool.GetCount() < kPoolMax) {
        p->m_tgtRec.ClearTgts();
        CPing* ping = p->Ping();
        // A negative beam count would turn into a huge size_t, so it is taken as 0.
        const size_t n = size_t(ping->NumBeams > 0 ? ping->NumBeams : 0);
        std::memset(ping->GateStartL, 0, n * sizeof(int32_t));
        std::memset(ping->GateEndL, 0, n * sizeof(int32_t));
        ++p->m_nPoolCount;
        s_imgPool.AddTail(p);
    } else {
        delete p;
    }
    p = nullptr;
}

void CTgtImg::CleanupStatic()
{
    // Takes no lock, and ends when RemoveHead returns null for an empty pool.
    while (CTgtImg* img = s_imgPool.RemoveHead())
        delete img;
}

int CTgtImg::PoolCount()
{
    CMutexLock hold(s_imgLock);
    return s_imgPool.GetCount();
}

void CTgtImg::QueueTexRelease(uint32_t texId)
{
    // 0 means no texture was made, so the destructor can pass both names unchecked.
    if (!texId)
        return;
    std::lock_guard<std::mutex> hold(s_texMx);
    s_texQueue.push_back(texId);
}

void CTgtImg::TakeTexReleases(std::vector<uint32_t>& ids)
{
    std::lock_guard<std::mutex> hold(s_texMx);
    // Appends to whatever ids already holds. Copying and clearing under one lock hands each queued
    // entry out once.
    ids.insert(ids.end(), s_texQueue.begin(), s_texQueue.end());
    s_texQueue.clear();
}
