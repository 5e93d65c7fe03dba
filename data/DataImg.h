// CDataImg: a plain width-by-height byte image.
#pragma once

#include <cstdint>

class CDataImg {
public:
    CDataImg() = default;
    // Copies own their pixels: two images never share a buffer.
    CDataImg(const CDataImg& o);
    CDataImg& operator=(const CDataImg& o);
    CDataImg(CDataImg&& o) noexcept;
    CDataImg& operator=(CDataImg&& o) noexcept;
    virtual ~CDataImg();

    // Reallocates when either dimension changes (contents not cleared); a zero dimension frees.
    void Alloc(unsigned w, unsigned h);
    void Clear();

    int32_t m_id1 = 0, m_id2 = 0, m_id3 = 0; // the owner's identifiers
    uint8_t* m_pData = nullptr;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
};
