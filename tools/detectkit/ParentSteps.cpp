// The parent-target calls of one image in the engine's order.
#include "tools/detectkit/ParentSteps.h"

#include "data/Ping.h"

namespace ParentSteps {

Scene::Scene()
{
    CPing& p = *img.Ping();
    p.SosAtXd = 1500.0f;
    p.ModFreq = 7500;
    p.EndRngL = 400;
    double brg[64];
    for (int i = 0; i < 64; ++i)
        brg[i] = 0.32 - 0.01 * i;
    p.SetBearingTable(brg, 64);
    img.m_nRngs = 400;
    img.m_nBrgs = 64;
}

// Offers one image's detections to a parent: those of sonar 1 join when they meet it, the other
// sonar's are compared on the plane.
void OfferImage(CTidoraParentTgt& parent, const std::vector<CLumTgtPtr>& dets, CTgtImg& img, double time, CV3 limits)
{
    bool first = true;
    for (const auto& d : dets) {
        if (d->m_nSonar != 1) {
            parent.IsTargetFromOtherSonarOverlappingParent(d, 0.5, 0.5);
            continue;
        }
        parent.IdentifyMainChildTarget(img.Ping(), time, 0.1);
        parent.IsTgtBehindLargestChild(d);
        if (!parent.IsTargetOverlappingParent(d, 30, 5))
            continue;
        parent.AddChildTgt(d, &img, time, CV3(), limits, first);
        first = false;
    }
}

// The engine's refresh of one parent after the offers: place the record, settle its front edge, weigh
// it as a shark, check the children and fit the box, with the record's size alarm rebuilding the box
// from the children at most three times.
void RefreshParent(CTidoraParentTgt& parent, CTgtImg& img, double time, CV3 limits, const CTidoraReportLogger& logs,
                   int frames)
{
    CLumTgt& rec = *parent.m_pTgt;
    if (rec.m_nBMin == CLumTgt::kNoBox)
        return;
    CPing* ping = img.Ping();
    rec.UpdateCentreXY(ping, time, CV3(), CV3(), CV3());
    parent.UpdateFrontEdgeID(ping);
    parent.IsParentAShark(time, logs, frames, limits.z);
    parent.CheckChildrenAreValid(ping, &img, limits.x, limits.y, time);
    double r = 0.0, a = 0.0;
    const CV3 alarm(limits.x, limits.y, 0.0);
    if (rec.GetSizeRBmAlarm(r, a, ping, alarm))
        parent.UpdateAllFromChildren();
    parent.UpdateBBToThisFrame(&img, limits);
    for (int i = 0; i < 2 && rec.GetSizeRBmAlarm(r, a, ping, alarm); ++i)
        parent.UpdateAllFromChildren();
}

} // namespace ParentSteps
