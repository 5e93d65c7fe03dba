// CDspArc and CDspRt: their run-time classes, copies and the empty mouse mapping.
#include "display/DspArcRt.h"

ORU_IMPLEMENT_DYNCREATE(CDspArc, CDsp)
ORU_IMPLEMENT_DYNCREATE(CDspRt, CDsp)

CDspArc& CDspArc::operator=(const CDspArc& o)
{
    CDsp::operator=(o);
    return *this;
}

void CDspArc::GetMouseValues(CPoint, CV3& implicit, CV3& other)
{
    implicit = other = CV3(kNoValue, kNoValue, kNoValue);
}

CDspRt& CDspRt::operator=(const CDspRt& o)
{
    CDsp::operator=(o);
    return *this;
}

void CDspRt::GetMouseValues(CPoint, CV3& implicit, CV3& other)
{
    implicit = other = CV3(kNoValue, kNoValue, kNoValue);
}
