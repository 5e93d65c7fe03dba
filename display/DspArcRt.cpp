// CDspArc and CDspRt: their run-time classes and copies, and the blank view's empty mouse mapping.
#include "display/DspArcRt.h"

#include "display/ViewParts.h"

// The blank base has no run-time class of its own: each display is a CDsp to the class registry.
ORU_IMPLEMENT_DYNCREATE(CDspArc, CDsp)
ORU_IMPLEMENT_DYNCREATE(CDspRt, CDsp)

void CDspBlank::GetMouseValues(CPoint, CV3& implicit, CV3& other)
{
    implicit = other = ViewParts::NoPoint();
}

CDspArc& CDspArc::operator=(const CDspArc& o) = default;
CDspRt& CDspRt::operator=(const CDspRt& o) = default;
