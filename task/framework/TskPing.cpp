// CTskPing: a task's ping slot: transducer binding, bearing table, aperture, settings and slot images.
#include "task/framework/TskPing.h"

#include <cmath>
#include <cstring>

#include "core/base/EUtil.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "vehicle/NdXd.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

namespace {

// The settings items of the four transducers, in the order a slot stores them.
struct XdItem {
    const char* key;
    CTskPing::Xd xd;
};
// Rows run RX1, TX1, RX2, TX2 while the enum runs RX1, RX2, TX1, TX2, so each row carries its own
// index into key.
constexpr XdItem kXdItems[] = {
    {"RX1_Key", CTskPing::RX1},
    {"TX1_Key", CTskPing::TX1},
    {"RX2_Key", CTskPing::RX2},
    {"TX2_Key", CTskPing::TX2},
};

} // namespace

CTskPing::~CTskPing()
{
    delete m_pCurImg;
    delete m_pAccImg;
    delete m_pPstImg;
    // The table comes from EUtil::Realloc, so it goes back through EUtil::FreeIt and not delete.
    EUtil::FreeIt(m_pBrg);
}

void CTskPing::ResizeBearings(int count)
{
    // The table is sized by the count as a signed 16-bit number; counts that would not survive that
    // were refused before we get here.
    if (count == 0 || count == m_nBrg)
        return;
    // Both callers then write all m_nBrg entries, so nothing relies on what Realloc leaves in the
    // table.
    m_nBrg = count;
    m_pBrg = static_cast<double*>(EUtil::Realloc(m_pBrg, sizeof(double) * size_t(int16_t(count))));
}

void CTskPing::SetBearingTable(const double* table, int count)
{
    // Must come before ResizeBearings: 32768 cast to int16_t would turn into -32768, and as size_t
    // into a huge allocation.
    if (count < 0 || count > kMaxBearings)
        return;
    ResizeBearings(count);
    if (!m_nBrg)
        return;
    if (table)
        std::memcpy(m_pBrg, table, sizeof(double) * size_t(m_nBrg));
    else
        std::memset(m_pBrg, 0, sizeof(double) * size_t(m_nBrg));
}

void CTskPing::SetBearingTable(const float* table, int count, bool negate)
{
    if (count < 0 || count > kMaxBearings)
        return;
    ResizeBearings(count);
    for (int i = 0; i < m_nBrg; ++i) {
        const double b = table ? double(table[i]) : 0.0;
        m_pBrg[i] = negate ? -b : b;
    }
}

// Enforcing recentres to 120 degrees and keeps the first limits it replaced: -80 to 60 has centre
// -10 and becomes -70 to 50. Calling again with enforce 0 puts -80 to 60 back, since the enforced
// limits still add up to 120 and pass the early return.
void CTskPing::CheckFullApertureDegrees(int enforce)
{
    const float s = bfStartAng, e = bfEndAng;
    if (std::fabs(s) + std::fabs(e) < 2.0f * kHalfApertureDeg)
        return;
    if (enforce) {
        // Saves only once, so a repeated enforce does not overwrite the original limits with
        // already enforced ones.
        if (m_notSaved == 1) {
            m_notSaved = 0;
            m_savedStart = s;
            m_savedEnd = e;
        }
        const float c = (s + e) / 2.0f;
        // The aperture keeps its centre and its direction.
        if (e > s) {
            bfStartAng = c - kHalfApertureDeg;
            bfEndAng = c + kHalfApertureDeg;
        } else {
            bfStartAng = c + kHalfApertureDeg;
            bfEndAng = c - kHalfApertureDeg;
        }
    } else if (m_savedStart != -1.0f && m_savedEnd != -1.0f && m_notSaved == 0) {
        m_notSaved = 1;
        bfStartAng = m_savedStart;
        bfEndAng = m_savedEnd;
    }
}

// Same recentring as in degrees, but nothing is saved to restore. The unset pair of -1 and -1 adds
// up to 2.0, below 2.0943, and so stays untouched.
void CTskPing::CheckFullApertureRadians()
{
    const float a = m_startRad, b = m_endRad;
    if (std::fabs(a) + std::fabs(b) < 2.0943f)
        return;
    const float c = (a + b) / 2.0f;
    if (a < b) {
        m_startRad = c - kHalfApertureRad;
        m_endRad = c + kHalfApertureRad;
    } else {
        m_startRad = c + kHalfApertureRad;
        m_endRad = c - kHalfApertureRad;
    }
}

void CTskPing::ResetAperture()
{
    // The default 120 gives -60 to 60.
    bfStartAng = -m_fullAperture / 2.0f;
    bfEndAng = m_fullAperture / 2.0f;
    m_startRad = m_endRad = -1.0f;
    m_savedStart = m_savedEnd = -1.0f;
}

void CTskPing::Settings(CESetObj& obj)
{
    // When storing, the keys are taken from the nodes bound now, and an unbound entry is written
    // as kNoNode.
    if (obj.IsStoring())
        for (int x = 0; x < XD_COUNT; ++x)
            key[x] = node[x] ? node[x]->key : std::string(kNoNode);
    for (const XdItem& it : kXdItems)
        obj.Item(it.key, key[it.xd]);
    obj.Item("Active", Active);
    obj.Item("bfStartAng", bfStartAng);
    obj.Item("bfEndAng", bfEndAng);
}

int CTskPing::NodeSonarId(const CNode* n)
{
    if (!n)
        return 0;
    if (n->type == ND_ARR)
        return static_cast<const CNdArr*>(n)->sonarId;
    if (n->type == ND_XD)
        return static_cast<const CNdXd*>(n)->sonarId;
    return 0;
}

int CTskPing::NodeArrayIndex(const CNode* n)
{
    return n && n->type == ND_ARR ? static_cast<const CNdArr*>(n)->arrayIndex : -1;
}

void CTskPing::UpdateXD(CVehicle* vehicle, int)
{
    if (!vehicle)
        return;
    for (int x = 0; x < XD_COUNT; ++x) {
        node[x] = vehicle->crp.FindChildWithKey(key[x]);
        // A key that finds no node keeps its last sonar id, and Valid() looks at the ids, not at
        // the nodes.
        if (node[x])
            sonarId[x] = NodeSonarId(node[x]);
    }
}

// Climbs the parent links from each bound node, so it has to run while the doomed subtree still
// exists.
bool CTskPing::DropNodesUnder(const CNode* doomed)
{
    bool dropped = false;
    for (CNode*& n : node) {
        for (const CNode* up = n; up; up = up->parent)
            if (up == doomed) {
                n = nullptr;
                dropped = true;
                break;
            }
    }
    return dropped;
}

void CTskPing::SetCurrentImg(CTgtImg& img)
{
    if (!m_pCurImg)
        m_pCurImg = new CTgtImg;
    m_pCurImg->CopyPreserve(img);
}

void CTskPing::ClearCurrentImg()
{
    // Goes through the addresses of the members so that each is nulled after its delete; the
    // setters create new images when they find null.
    for (CTgtImg** img : {&m_pCurImg, &m_pAccImg, &m_pPstImg}) {
        delete *img;
        *img = nullptr;
    }
    m_apWords = false;
}

void CTskPing::SetCurrentAPImg(CTgtImg& img)
{
    if (!m_pAccImg)
        m_pAccImg = new CTgtImg;
    if (!m_pPstImg)
        m_pPstImg = new CTgtImg;
    *m_pAccImg = img;
    *m_pPstImg = img;
}
