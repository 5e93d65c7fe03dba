// The comms broadcasts delivered to the base window's sensor and info receiver lists.
#include "comms/decoders/CommsBus.h"

#include "core/controls/OruWnd.h"
#include "data/SnsrInf.h"

namespace CommsBus {

void Sensor(CSnsrInf& rec)
{
    if (ISensorSource* source = SourceScope::Current())
        source->Gave(rec);
    COruWnd::SnsrMsg(rec.type, &rec);
}

bool SensorHeard()
{
    return COruWnd::s_snsrRx.HasReceivers();
}

void Info(int id, void* payload)
{
    COruWnd::InfoMsg(id, payload);
}

} // namespace CommsBus
