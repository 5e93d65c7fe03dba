// Trail entries: appending, ageing and the settings archive.
#include "vehicle/Trail.h"

#include "platform/sys/Archive.h"

CTrail::~CTrail()
{
    ClearTrail();
}

void CTrail::Append(double t, const CV3& pos)
{
    AddTail(new CTrlEnt{pos.x, pos.y, pos.z, t});
}

// Here t is the cut-off itself; NewValue does the subtraction, so at t = 1000 with a period of 300
// it passes 700. The loop stops at the first entry that is young enough, so it relies on entries
// being appended in time order.
void CTrail::DropBefore(double t)
{
    while (head && static_cast<CTrlEnt*>(head->data)->t < t)
        delete RemoveHead();
}

void CTrail::NewValue(double t, double period, const CV3& pos)
{
    Append(t, pos);
    DropBefore(t - period);
}

void CTrail::ClearTrail()
{
    while (head)
        delete RemoveHead();
}

void CTrail::Serialize(CArchive& ar)
{
    // Both branches must keep the same order, which differs from the order of the members: the
    // point settings come before the line settings.
    if (ar.IsStoring()) {
        ar.WriteI32(enabled);
        ar.WriteI32(showLine);
        ar.WriteI32(showPoints);
        ar.WriteU32(pointColour);
        ar.WriteFloat(pointSize);
        ar.WriteU32(lineColour);
        ar.WriteFloat(lineWidth);
    } else {
        enabled = ar.ReadI32();
        showLine = ar.ReadI32();
        showPoints = ar.ReadI32();
        pointColour = ar.ReadU32();
        pointSize = ar.ReadFloat();
        lineColour = ar.ReadU32();
        lineWidth = ar.ReadFloat();
    }
}
