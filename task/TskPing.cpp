// CTskPing: a task's ping slot: transducer binding, bearing table, aperture, settings and slot images.
#include "task/TskPing.h"

#include "core/base/EUtil.h"
#include "data/TgtImg.h"

// Releases what a ping slot owns: its three images with delete and its bearing table through
// EUtil::FreeIt, so the table must come from a matching allocator. The slot's other members here
// have empty bodies, and DropNodesUnder reports false.
CTskPing::~CTskPing()
{
    delete m_pCurImg;
    delete m_pAccImg;
    delete m_pPstImg;
    EUtil::FreeIt(m_pBrg);
}

void CTskPing::SetBearingTable(const double*, int) {}
void CTskPing::SetBearingTable(const float*, int, bool) {}
void CTskPing::CheckFullApertureDegrees(int) {}
void CTskPing::CheckFullApertureRadians() {}
void CTskPing::ResetAperture() {}
void CTskPing::Settings(CESetObj&) {}
void CTskPing::UpdateXD(CVehicle*, int) {}
bool CTskPing::DropNodesUnder(const CNode*) { return false; }
void CTskPing::SetCurrentImg(CTgtImg&) {}
void CTskPing::SetCurrentAPImg(CTgtImg&) {}
void CTskPing::ResizeBearings(int) {}
