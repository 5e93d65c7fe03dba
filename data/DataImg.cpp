// The plain byte image.
#include "data/DataImg.h"

#include <cstring>
#include <utility>

#include "core/base/EUtil.h"

// Owns a single heap buffer of width times height bytes, which copies duplicate and moves hand
// over. Copy construction reuses assignment, relying on the null and zero member defaults so that
// Alloc starts from an empty image.
CDataImg::CDataImg(const CDataImg& o)
{
    *this = o;
}

CDataImg& CDataImg::operator=(const CDataImg& o)
{
    if (this == &o)
        return *this;
    m_id1 = o.m_id1;
    m_id2 = o.m_id2;
    m_id3 = o.m_id3;
    Alloc(o.m_nWidth, o.m_nHeight);
    if (m_pData && o.m_pData)
        std::memcpy(m_pData, o.m_pData, size_t(m_nWidth) * m_nHeight);
    return *this;
}

CDataImg::CDataImg(CDataImg&& o) noexcept
    : m_id1(o.m_id1), m_id2(o.m_id2), m_id3(o.m_id3), m_pData(o.m_pData), m_nWidth(o.m_nWidth), m_nHeight(o.m_nHeight)
{
    // Emptying the source keeps its destructor from freeing the buffer now owned here.
    o.m_pData = nullptr;
    o.m_nWidth = o.m_nHeight = 0;
}

CDataImg& CDataImg::operator=(CDataImg&& o) noexcept
{
    // Self-move would otherwise free the very buffer being taken over.
    if (this == &o)
        return *this;
    EUtil::FreeIt(m_pData);
    m_id1 = o.m_id1;
    m_id2 = o.m_id2;
    m_id3 = o.m_id3;
    m_pData = std::exchange(o.m_pData, nullptr);
    m_nWidth = std::exchange(o.m_nWidth, 0u);
    m_nHeight = std::exchange(o.m_nHeight, 0u);
    return *this;
}

CDataImg::~CDataImg()
{
    EUtil::FreeIt(m_pData);
}

void CDataImg::Alloc(unsigned w, unsigned h)
{
    // Compares dimensions, not byte counts: 4 by 2 to 2 by 4 still reallocates.
    if (w == m_nWidth && h == m_nHeight)
        return;
    if (w && h) {
        // Widening before multiplying avoids 32-bit wrap-around on 64-bit builds.
        m_pData = static_cast<uint8_t*>(EUtil::Realloc(m_pData, size_t(w) * h));
    } else {
        EUtil::FreeIt(m_pData);
        m_pData = nullptr;
    }
    m_nWidth = w;
    m_nHeight = h;
}

void CDataImg::Clear()
{
    if (m_pData)
        std::memset(m_pData, 0, size_t(m_nWidth) * m_nHeight);
}
