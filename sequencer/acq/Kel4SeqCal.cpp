// CKel4Seq::WriteCal: the transducer calibration record in the sequencer's calibration folder.
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/XDCalibration.h"

void CKel4Seq::WriteCal()
{
    g_xdCalibration.m_fileName = CXDCalibration::RecordPath(m_calFileName);
    g_xdCalibration.Write();
}
