// Weak stand-ins for CTask members whose own sources are still being written; every real definition replaces its stand-in at link time.
#include "task/Task.h"

#include "core/base/OruMsg.h"

// Marks a definition as weak, so that an ordinary definition of the same member elsewhere in the
// link takes its place without a duplicate-symbol error. With no such definition the program still
// links and gets the neutral results below: null, 0, false or an empty string. The object file
// with the ordinary definition has to take part in the link, since a linker does not normally pull
// a member out of a static library just to replace a weak symbol it already has.
#define ORU_WEAK __attribute__((weak))

// settings, options and controls
ORU_WEAK void CTask::SetOption(const std::string& key, const std::string& value) { COruWnd::SetOption(key, value); }
ORU_WEAK void CTask::OnInfoMsg(int, void*) {}
ORU_WEAK void CTask::OnSnsrMsg(int, void*) {}
ORU_WEAK void CTask::OnNfyWnd(COruWnd*, int id, void* payload)
{
    // The id decides what payload points to, so the cast to CNode is made only after this test;
    // other ids are ignored.
    if (id == ORUNFY_NODE_DELETING)
        OnNodeDeleting(static_cast<CNode*>(payload));
}
ORU_WEAK void CTask::DrawEWnd(CEWnd*, CDC*, CRect&) {}
ORU_WEAK void CTask::Settings(CESetObj& obj)
{
    // The inherited parts run first and the slots last. A replacement takes over the whole body,
    // so it has to make these calls itself to keep them.
    COruWnd::Settings(obj);
    CMdl::Settings(obj);
    SlotSettings(obj);
}
ORU_WEAK void CTask::DrawModel(CDsp&) {}
ORU_WEAK void CTask::OnMdlPos(int, void*) {}
// Returns 0 with all three outputs unwritten, so a caller must not read them after a 0.
ORU_WEAK int CTask::GetMdlOrg(CMat&, CV3&, double&) { return 0; }
// Gives the same m_txTotal for any slot, time or node, and leaves the last argument as the caller
// set it.
ORU_WEAK void CTask::TxAngle(int, double, CNode*, float& angle, float&) { angle = m_txTotal; }
ORU_WEAK void CTask::AddScrnCtrls(COruWnd*, CRcGrp*, int, int, int) {}
ORU_WEAK void CTask::Update() {}
ORU_WEAK void CTask::PercentGainCtrlChanged() {}
ORU_WEAK void CTask::RangeCtrlChanged() {}
ORU_WEAK void CTask::ApertureCtrlChanged(bool) {}
ORU_WEAK void CTask::AddRemoteCtrls(CRcGrp&) {}
ORU_WEAK void CTask::DrawZBase(CDsp&) {}
ORU_WEAK void CTask::UpdateScrnCtrls() {}
ORU_WEAK void CTask::CtrlChanged() {}
ORU_WEAK void CTask::BfGainCtrlChanged() {}
ORU_WEAK void CTask::OnEnableDistMarkers() {}
ORU_WEAK void CTask::OnDistMarkersChanged() {}
ORU_WEAK void CTask::CalcPalette() {}
ORU_WEAK void CTask::UpdatePalette(CPal&) {}
ORU_WEAK void CTask::UserPalSelect() {}
ORU_WEAK CMat CTask::GetMRUNodeMatrix(CPing*, double, CV3*) { return CMat(); }
ORU_WEAK int CTask::GetNCuDev()
{
    // A negative count means not yet determined. The first call turns the initial -1 into 0, and
    // later calls return what is stored.
    if (s_nCuDev < 0)
        s_nCuDev = 0;
    return s_nCuDev;
}
ORU_WEAK void CTask::ResetStatics() {}
// Static data is weak too: an ordinary definition brings its own starting value, and the one given
// here is then dropped.
ORU_WEAK double CTask::s_minRng = 4.0;
ORU_WEAK double CTask::s_maxRng = 150.0;
ORU_WEAK double CTask::s_minGate = 5.0;
ORU_WEAK double CTask::s_maxGate = 100.0;
ORU_WEAK int CTask::s_minTx = 4;
ORU_WEAK int CTask::s_maxTx = 128;
ORU_WEAK int CTask::s_nCuDev = -1;
ORU_WEAK int CTask::s_nPings = 0;
ORU_WEAK CXdStatus CTask::s_xdStatus[CTask::kSlots];

// registry and status list
ORU_WEAK CTskInf* CTask::GetTask(const std::string&) { return nullptr; }
ORU_WEAK CTskInf* CTask::GetTask(int) { return nullptr; }
ORU_WEAK CTskInf* CTask::SetTask(const std::string&, int) { return nullptr; }
ORU_WEAK CTskInf* CTask::SetTask(int, int) { return nullptr; }
ORU_WEAK void CTask::LoadSet(CESet&, int) {}
ORU_WEAK void CTask::SaveSet(CESet&) {}
ORU_WEAK CList_Ptr<CLumStatus> CTask::s_lumStatus;
ORU_WEAK CMutex CTask::s_lumStLock;
// Agrees with GetLumFirst and GetLumCount below: no status is found, there is no first one and the
// count is 0.
ORU_WEAK CLumStatus* CTask::GetLumStatus(unsigned short, int) { return nullptr; }
ORU_WEAK CLumStatus* CTask::GetLumFirst() { return nullptr; }
ORU_WEAK int CTask::GetLumCount() { return 0; }
ORU_WEAK bool CTask::IsMk2Platform(unsigned short) { return false; }
ORU_WEAK bool CTask::IsQ49(unsigned short) { return false; }
ORU_WEAK bool CTask::IsQ46(unsigned short) { return false; }
ORU_WEAK unsigned short CTask::GetSonarMaxBeams(CLumStatus&) { return 256; }
ORU_WEAK bool CTask::IsApertureSupported(CLumStatus&) { return false; }
ORU_WEAK bool CTask::IsAcousticZoomSupported(CLumStatus&) { return false; }
ORU_WEAK bool CTask::IsChirpSupported(CLumStatus&) { return false; }
ORU_WEAK std::string CTask::GetLumDescription(CLumStatus&) { return {}; }
ORU_WEAK std::string CTask::GetLumDescription(unsigned char, unsigned short, unsigned short) { return {}; }
ORU_WEAK bool CTask::IsMk2SonarDetected() const { return false; }
ORU_WEAK bool CTask::IsQ49SonarDetected() const { return false; }
// The absorption calculator's source defines this member and the two handlers below without the
// weak mark, so those win when both are linked.
ORU_WEAK void CTask::AddAbsorptionCalculatorCtrls(CCtrlCat*) {}
ORU_WEAK void CTask::OnAbsorptionMethodChanged() {}
ORU_WEAK void CTask::OnCalculateAbsorption() {}
