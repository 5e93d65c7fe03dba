// The sonar task's bearing tables, digitisation gates and the settings it sends to every head.
#include "sequencer/TskLumaro.h"

// Supplies the bearing, gate and head-setting methods with fixed results: the queries that return
// bool give false, the intersection distances are 0.0, and no task state is read or changed.
void CTskLumaro::GetBearingTable(bool) {}
bool CTskLumaro::GetBearingTable(int, bool) { return false; }
void CTskLumaro::UpdateBearingTable(uint16_t, CPing*, CTskPing*) {}
void CTskLumaro::GenGates(CPing*) {}
bool CTskLumaro::GenGates(CPing*, double, double) { return false; }
// Neither output pointer is written, so the caller's variables keep the values they had before the
// call.
double CTskLumaro::GetLinePlaneIntersectionInMeters(const CV3&, const CMat&, const CMat&, const CV3&, const CV3&,
                                                    double, double, CV3*, bool*)
{
    return 0.0;
}
double CTskLumaro::GetIntersectionInMeters(const CMat&, const CV3&, double, double) { return 0.0; }
void CTskLumaro::UpdateGainClampParam(uint16_t) {}
void CTskLumaro::GetBMGRescaleCurve(int) {}
void CTskLumaro::UpdateVDSLSetting() {}
void CTskLumaro::SetRangeCompression() {}
void CTskLumaro::SendSACPhaseFilterCoefficients() {}
void CTskLumaro::SetSurveyNetwork() {}
