// The sonar task: its members and defaults, settings, saved head geometry and broadcast handlers.
#include "sequencer/TskLumaro.h"

// Registers CTskLumaro for dynamic creation and hands options, triggers, info messages and
// settings on to CTask, so the base class decides what those calls do. The status queries answer
// with a constant 0.
ORU_IMPLEMENT_DYNCREATE(CTskLumaro, CTask)

CTskLumaro::CTskLumaro() {}
CTskLumaro::~CTskLumaro() {}
void CLumSonarRec::Settings(CESetObj&, const std::string&) {}
// The CTask:: prefix is needed here and in the other forwarding methods: without it the call would
// find this same method and recurse without end.
void CTskLumaro::SetOption(const std::string& key, const std::string& value) { CTask::SetOption(key, value); }
void CTskLumaro::OnTrigger(double t, double dt) { CTask::OnTrigger(t, dt); }
void CTskLumaro::OnPoll(double) {}
void CTskLumaro::OnInfoMsg(int id, void* payload) { CTask::OnInfoMsg(id, payload); }
void CTskLumaro::Settings(CESetObj& obj) { CTask::Settings(obj); }
void CTskLumaro::Digitise(CTgtImg*) {}
int CTskLumaro::GetWarning() { return 0; }
void CTskLumaro::UpdateDataFromCOMString() {}
int CTskLumaro::GetActiveLumModelState() { return 0; }
void CTskLumaro::ResetAutoBottomVars() {}
void CTskLumaro::UpdateSonarsFromSavedValues() {}
void CTskLumaro::OnNPings() {}
void CTskLumaro::UpdateVehicle() {}
void CTskLumaro::AddFilesToECDFilesToCopyList(const std::string&) {}
void CTskLumaro::UpdateTargetPositionImperialMetric() {}
