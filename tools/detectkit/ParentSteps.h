// The parent-target calls of one image in the engine's order and a small image to make them on, for the parent tests and benchmark.
#pragma once

#include <vector>

#include "core/math/V3.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

// Until the engine drives its parents itself, its tests and benchmark drive them through these steps, so the
// order lives in one place.
namespace ParentSteps {

// 64 beams from +0.32 rad down by 0.01 rad, 0.1 m per range line, 400 lines.
struct Scene {
    CTgtImg img;
    Scene();
    CPing* ping() { return img.Ping(); }
};

// Offers one image's detections to a parent: those of sonar 1 join when they meet it, the other
// sonar's are compared on the plane.
void OfferImage(CTidoraParentTgt& parent, const std::vector<CLumTgtPtr>& dets, CTgtImg& img, double time, CV3 limits);

// The engine's refresh of one parent after the offers: place the record, settle its front edge, weigh
// it as a shark, check the children and fit the box, with the record's size alarm rebuilding the box
// from the children at most three times.
void RefreshParent(CTidoraParentTgt& parent, CTgtImg& img, double time, CV3 limits, const CTidoraReportLogger& logs,
                   int frames = 4);

} // namespace ParentSteps
