// CTgtImg: one sonar image with its target record, pixel blocks, geometry and boundaries, and the pool that recycles images.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "core/math/V3.h"
#include "data/Tgt.h"
#include "platform/sys/Sync.h"

class CArchive;
class CColTbl;
class CDsp;
class CMat;

// Content flags: the state word of an image and the part selector of its archive payload.
constexpr unsigned IMG_QI = 1;
constexpr unsigned IMG_PA = 2;
constexpr unsigned IMG_DATA = 4;
constexpr unsigned IMG_RLE = 8;
constexpr unsigned IMG_TGT_RB = 16;
constexpr unsigned IMG_TGT = 32;
constexpr unsigned IMG_GEOM = 64;
// Set by the task framework on a sharpened image; the record only keeps and copies it.
constexpr unsigned IMG_SHARPENED = 128;

// The sector a view fills opaque black under an image's fan, in the fan's frame: bearings in radians
// from +x, the radius in metres, and the arc points of its outline.
struct CFanFill {
    double brgStart = 0.0, brgEnd = 0.0, rngMax = 0.0;
    int arcPoints = 0;
};

// A text and an int.
struct CStrInt {
    std::string str;
    int val;
};

class CTgtImg {
public:
    static constexpr int kPoolMax = 20;
    // Sizes a record read from outside may not exceed; a larger one marks the archive failed.
    static constexpr uint32_t kMaxLines = 1u << 17;
    static constexpr uint32_t kMaxBeams = 1u << 15;
    static constexpr uint32_t kMaxCols = 1u << 18;
    static constexpr uint64_t kMaxBlockBytes = 64ull << 20;
    static constexpr uint32_t kMaxBnds = 1u << 16;
    // Ping-extension header bytes and entry size beyond these are refused.
    static constexpr uint32_t kMaxPingExHeader = 4096;
    static constexpr uint32_t kMaxPingExEntry = 1024;

    CTgtImg();
    CTgtImg(const CTgtImg& o);
    virtual ~CTgtImg();
    CTgtImg& operator=(const CTgtImg& o);

    void InitVars();
    void CopyPreserve(const CTgtImg& o);
    void Set(const CTgtImg& o);
    CPing* Ping() { return &m_tgtRec.m_ping; }
    const CPing* Ping() const { return &m_tgtRec.m_ping; }

    void Alloc(unsigned lines, unsigned beams);
    void AllocQI(unsigned lines, unsigned cols);
    void AllocPA(unsigned lines, unsigned cols);
    void AllocLX(unsigned lines, unsigned bytesPerLine);
    void AllocAZ(unsigned lines, unsigned beams);
    bool AllocAZLX(unsigned lines, unsigned n);
    void ClearData();
    void ClearBnds();

    void SetState(int qi, int pa, int data, int tgtRB, int tgt);
    void GetFlags(int& qi, int& pa, int& data, int& tgtRB, int& tgt) const;
    static unsigned GetState(int qi, int pa, int data, int tgtRB, int tgt);
    static void GetFlags(unsigned flags, int& qi, int& pa, int& data, int& tgtRB, int& tgt);

    // The pool: any thread may take and return records.
    static CTgtImg* GetImg();
    // Returns the record to the pool (or deletes it when the pool is full) and nulls p.
    static void DelImg(CTgtImg*& p);
    // Deletes every pooled record; only while no other thread uses the pool.
    static void CleanupStatic();
    static int PoolCount();

    // Texture names of destroyed images wait here until the GL thread deletes them in its own context.
    static void QueueTexRelease(uint32_t texId);
    static void TakeTexReleases(std::vector<uint32_t>& ids);

    // Archive payloads (TgtImgIO.cpp). Loading never trusts a count: a damaged record marks the
    // archive failed (ar.Failed()) and leaves a consistent, possibly partly loaded, image.
    virtual void Serialize(CArchive& ar, unsigned flags);
    void SerializePingEx(CArchive& ar);
    bool SerializeAcousticZoom(CArchive& ar);
    // Packs m_nDataSize bytes of src into dst (room for m_nDataSize bytes), pixels below thr
    // becoming runs of zeros, and returns the length with the 2-byte end mark. 0 when the image
    // cannot be packed faithfully: fewer than 2 bytes, a threshold below 2, or no shrinkage; the
    // caller then stores it unpacked.
    unsigned Compress(const unsigned char* src, unsigned char* dst, unsigned char thr) const;
    // Unpacks n packed bytes into dst: exactly m_nDataSize bytes, those the data do not describe 0.
    void Uncompress(unsigned char* dst, const unsigned char* src, unsigned n) const;
    static unsigned Pack(const unsigned char* src, unsigned size, unsigned char* dst, unsigned char thr);
    static void Unpack(unsigned char* dst, unsigned size, const unsigned char* src, unsigned n);

    // Pixel operations (TgtImgOps.cpp).
    void AccImg(CTgtImg& img, double w);
    void PstImg(CTgtImg& img, double w);
    void SubImg(CTgtImg& img, double w);
    // The 16-bit operations read (and write) the words of the 16-bit images in the byte order given, both
    // images' alike: a head's images hold them in kHeadWordOrder.
    void AccImg16(CTgtImg& img, double w, std::endian wordOrder = std::endian::native);
    void PstImg16(CTgtImg& img, double w, std::endian wordOrder = std::endian::native);
    void SubImg16(CTgtImg& img, double w, std::endian wordOrder = std::endian::native);
    void RootImg();
    void SqrImg();
    void Scale(double s);
    void Normalise8(int useBeamMax, std::endian wordOrder = std::endian::native);
    void Normalise16(int useBeamMax, std::endian wordOrder = std::endian::native);
    // True when it made the 8-bit image (the image has a 16-bit one).
    bool Norm16to8(double unused, std::endian wordOrder = std::endian::native);
    // SubImg16 (img, w), and the 8-bit image of the difference: what SubImg (img, w) makes of the two images'
    // 8-bit pictures when Norm16to8 made them on the span it made scale's on (a head's record of the same
    // shape), without the rounding of those pictures.
    void SubImg16to8(CTgtImg& img, double w, const CTgtImg& scale, std::endian wordOrder = std::endian::native);
    // The 16-bit rows of a head's image keep its samples as it sent them and as recordings hold them:
    // high byte first.
    static constexpr std::endian kHeadWordOrder = std::endian::big;
    // Word i of 16-bit rows held in the byte order given (a head's image or a copy of its rows).
    static uint16_t Word16(const uint8_t* words, size_t i, std::endian wordOrder);
    void GenPA8();
    void GenPA16();
    void SetupExtents(CMat& rx, CMat& tx);
    bool GetRngBrg(double range, double brg, int& line, int& beam) const;
    double GetIntensityDB(int line, int beam, int half) const;
    void UpdateTargetsWithRollCompensationData();

    // Display textures (TgtImgTex.cpp) and drawing on the GL thread (TgtImgDraw.cpp). Colour
    // indices never leave the table: a depth above z0 takes entry 0, a value beyond a short table
    // its last entry; an empty table leaves the texture transparent.
    void SetImgSize(unsigned rows);
    void CreateImg(CColTbl& ct, int quality, int zMode, double z0, double z1, bool gainComp);
    void CreateAcousticZoomImage(CColTbl& ct, int zMode, double z0, double z1, unsigned den, unsigned num);
    void DrawImg(CDsp& dsp, double transparency);
    // With fill, the black sector under the fan is drawn too: in the same pass where it holds the whole
    // fan (every pixel as the fill with the fan blended over it would be), else first.
    void DrawFan(double brgOffset, int mirror, float transparency, const CFanFill* fill = nullptr);
    // The opaque black sector alone, as a view fills a fan that has no image.
    static void FillFan(const CFanFill& fill);
    void DrawAZFan(double brgOffset, int mirror, double transparency);
    void DrawGrid(CDsp& dsp, int rings);
    void DrawBnds(CDsp& dsp);
    void DrawTgts(CDsp& dsp);
    void DrawTgtsAsBlocks(CDsp& dsp, CColTbl& ct, int zMode, double z0, double z1);
    void DrawPoints(CDsp& dsp, double threshold, CColTbl& ct, int zMode, double z0, double z1);
    void DrawBlocks(CDsp& dsp, double threshold, CColTbl& ct, int zMode, double z0, double z1, double size);

    CTgtRec m_tgtRec;
    uint8_t* m_pQI = nullptr;
    uint8_t* m_pPhase = nullptr;
    uint8_t* m_pAmp = nullptr;
    uint8_t* m_pData = nullptr;
    uint8_t* m_pLX = nullptr;
    uint8_t* m_pQI2 = nullptr;
    uint8_t* m_pPhase2 = nullptr;
    uint8_t* m_pAmp2 = nullptr;
    uint8_t* m_pData2 = nullptr;
    int32_t m_nRLEThresh = 8;
    std::vector<CV3> m_nearPts;
    std::vector<CV3> m_farPts;
    std::vector<CV3> m_beamDirs;
    uint32_t m_nBrgs = 0;
    uint32_t m_nRngs = 0;
    uint32_t m_nQICols = 0;
    uint32_t m_nPACols = 0;
    uint32_t m_nStartRng = 0, m_nEndRng = 0;
    uint32_t m_nStartBrg = 0, m_nEndBrg = 0;
    // Beam and line of the image at the first column and row of the data (not archived).
    int32_t m_dataOffX = 0, m_dataOffY = 0;
    bool m_bNewGeom = false;
    uint32_t m_nDataSize = 0;
    uint32_t m_nQISize = 0;
    uint32_t m_nPASize = 0;
    uint32_t m_nLXSize = 0;
    uint8_t m_nBpp = 1;
    CMutex m_imgLock;
    uint32_t m_nState = 0;
    uint8_t* m_pTex = nullptr;
    uint32_t m_nTexRows = 0;
    uint32_t m_nTexSkip = 0;
    uint32_t m_nTexUsed = 0;
    uint32_t m_texId = 0;
    uint32_t m_bTexDirty = 1;
    CList_Ptr<CBnd> m_bnds;
    int32_t* m_pBeamLine = nullptr;
    int32_t m_nBeamLineParam = 20;
    std::vector<uint8_t> m_extra;
    int32_t m_nPoolCount = 0;
    uint8_t m_rollTgt1 = 0, m_rollTgt2 = 0;
    float m_roll = 0.0f;
    uint8_t m_rollFlag = 0;
    CV3 m_pingExVec;
    uint8_t* m_pAZ = nullptr;
    uint32_t* m_pAZLX = nullptr;
    uint32_t* m_pAZTex = nullptr;
    uint32_t m_nAZTexSkip = 0;
    uint32_t m_nAZTexUsed = 0;
    uint32_t m_azTexId = 0;
    uint32_t m_nAZStartRng = 0, m_nAZEndRng = 0;
    uint32_t m_nAZStartBrg = 0, m_nAZEndBrg = 0;
    uint32_t m_nAZBrgs = 0;
    uint32_t m_nAZRngs = 0;
    uint32_t m_nAZTexBrgs = 0, m_nAZTexRngs = 0;
    uint32_t m_nAZTexRows = 0; // texture rows the zoom texture was last sized for
    uint32_t m_nAZLXCount = 0;
    uint32_t m_nAZSize = 0;

    static CList_Ptr<CTgtImg> s_imgPool;
    static CMutex s_imgLock;
    static const CStrInt s_resTypes[8];

private:
    enum class CopyMode { Full, Preserve, Shape };
    void CopyFrom(const CTgtImg& o, CopyMode mode);
    void CopyBnds(const CTgtImg& o);
    void CopyZoom(const CTgtImg& o);
    void FreeAll();
    bool HasRx2() const { return Ping()->RX2_ID != 0; }
    void CombineSet(CTgtImg& img);
};
