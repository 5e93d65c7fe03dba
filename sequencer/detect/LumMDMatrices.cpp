// CLumMD's target intensity matrices: a target's description and the cells in and around its box, for study.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

constexpr const char* kTargetFolder = "Tidora/Targets/Target Intensity Matrices/";
constexpr const char* kParentFolder = "PelagrixLog/Target Intensity Matrices/";

// The cells a matrix shows: the box widened by margins that grow with its size. Only the start of the
// image limits the window at once; its far end is the ping's last line and the beam count, and cells
// past the image are left out when the rows are written.
struct MatrixWindow {
    int64_t lines = 0, beams = 0; // the box's own size in cells
    int64_t lineMargin = 0, beamMargin = 0;
    int64_t r0 = 0, r1 = 0, b0 = 0, b1 = 0; // first and last line and beam shown
};

MatrixWindow WindowAround(const CLumTgt& t, const CTgtImg& img)
{
    MatrixWindow w;
    const int64_t rMin = t.GetRMinAsInt(), rMax = t.GetRMaxAsInt();
    const int64_t bMin = t.GetBMinAsInt(), bMax = t.GetBMaxAsInt();
    w.lines = rMax - rMin + 1;
    w.beams = bMax - bMin + 1;
    w.lineMargin = w.lines + 5;
    w.beamMargin = int64_t(double(w.beams) * 0.5);
    w.r0 = std::max<int64_t>(rMin - w.lineMargin, 0);
    w.r1 = std::min<int64_t>(img.Ping()->EndRngL, rMax + w.lineMargin);
    w.b0 = std::max<int64_t>(bMin - w.beamMargin, 0);
    w.b1 = std::min<int64_t>(img.m_nBrgs, bMax + w.beamMargin);
    return w;
}

// The direction a target was expected to travel, as the engine's reference mode gives it.
struct ExpectedDirection {
    const char* name;
    CV3 vel;
};

// The rule under the column heads and under the box rows.
std::string Rule()
{
    std::string r;
    for (int i = 0; i < 11; ++i)
        r += "------------,";
    return r + " \n";
}

// Everything above the cells: the expected direction, the target's corners, motion and box, the window
// against the box, and where the flood started and peaked (with their places inside the window).
std::string DescribeTarget(const CLumTgt& t, const ExpectedDirection& e, const MatrixWindow& w)
{
    const CFloodFillData& f = t.m_flood;
    const int steps = int(t.m_hist.m_nSamples);
    const std::string type = t.GetTargetTypeString();
    const int rMin = t.GetRMinAsInt(), rMax = t.GetRMaxAsInt(), bMin = t.GetBMinAsInt(), bMax = t.GetBMaxAsInt();
    // A cell's place counted from 1 at the window's start, were the window not cut at the image's start.
    const auto lineIn = [&](uint32_t line) { return line - t.m_nRMin + uint32_t(w.lineMargin) + 1; };
    const auto beamIn = [&](uint32_t beam) { return beam - t.m_nBMin + uint32_t(w.beamMargin) + 1; };
    std::string s;
    s += Oru::Format("\n\nExpected, Dir:, %s;, Velocity:, (%.2f, %.2f)\n", e.name, e.vel.x, e.vel.y);
    s += Oru::Format("\nPath step number: %d; %s\n", steps, type.c_str());
    s += Oru::Format("\n Target Data\n Path, step, number:, %d;, Type:, %s\n", steps + 1, type.c_str());
    s +=
        Oru::Format(" Far, Left, (x y):, (%.2f, %.2f), \t:\t, Far, Right, (x y):, (%.2f, %.2f), \n Near, Left, (x y):, "
                    "(%.2f, %.2f), \t:\t, Near, Right, (x y):, (%.2f, %.2f), \n ",
                    t.m_vFL.x, t.m_vFL.y, t.m_vFR.x, t.m_vFR.y, t.m_vNL.x, t.m_vNL.y, t.m_vNR.x, t.m_vNR.y);
    s += Oru::Format("\n Approx, front, centre, (x y):, (%.2f, %.2f)\n", t.m_vCentre.x, t.m_vCentre.y);
    s += Oru::Format(" Target, Velocity:,,, (%.2f, %.2f)\n", t.m_vVel.x, t.m_vVel.y);
    s += Oru::Format("rMin: %d, \t rMax: %d, \t bMin: %d, \t bMax: %d, \t Approx Near centre (x y):, (%.2f, %.2f)\n",
                     rMin, rMax, bMin, bMax, t.m_vCentre.x, t.m_vCentre.y);
    s += "\n,, |, Range, lines, , |, Bearing, lines, ,,, \n";
    s += Rule();
    s += Oru::Format("Target, actual:, |, %d,:,%d, |, %d,:,%d, , |\n", rMin, rMax, bMin, bMax);
    s += Oru::Format("Target, adjusted:, |,, %d,  , |,, %d, ,, |\n", int(w.lines), int(w.beams));
    s += Oru::Format("Output, Box:, |,, %d,, |  ,, %d, ,, |\n", int(w.r1 - w.r0 + 1), int(w.b1 - w.b0 + 1));
    s += Oru::Format("Actual, BBox, |,, %d,, |  ,, %d, ,, |\n", int(w.lineMargin + 1), int(w.beamMargin + 1));
    s += Oru::Format("First, detected, |,, %u, [%u], |  ,, %u, [%u],, |, Intensity:, %u\n", f.firstR, lineIn(f.firstR),
                     f.firstB, beamIn(f.firstB), f.firstInt);
    s += Oru::Format("Max, Int, |,, %d, [%u], |  ,, %u, [%u],, |, Intensity:, %u\n", int(f.maxIntR), lineIn(f.maxIntR),
                     f.maxIntB, beamIn(f.maxIntB), f.maxInt);
    s += Rule();
    s += Oru::Format("\nNumber, samples, in, intensity, n'hood, high, %d\n", int(f.nHigh));
    s += Oru::Format(", , , , , med, %d\n\n", int(f.nMed));
    return s;
}

// The window's cells line by line, one append per line: a study file of a large box would otherwise
// open the file once for every cell. Lines and beams past the image (or of an image without its cells)
// are left out; a line with no beam inside is an empty row.
void AppendCells(const std::string& file, const CTgtImg& img, const MatrixWindow& w)
{
    const bool cells = CLumMD::UsableCells(&img) != 0;
    for (int64_t y = w.r0; cells && y <= w.r1 && y < int64_t(img.m_nRngs); ++y) {
        std::string row;
        for (int64_t x = w.b0; x <= w.b1 && x < int64_t(img.m_nBrgs); ++x)
            row += Oru::Format("%d,", int(img.m_pData[size_t(y) * img.m_nBrgs + size_t(x)]));
        row += "\n";
        Oru::AppendToFile(file, "%s", row.c_str());
    }
}

// ---- steps ----

// The file below folder (under the data folder) of the image's day and hour, named after the target with tail
// before ".csv".
std::string MatrixFile(const CLumMD& md, const char* folder, const CLumTgt& t, const std::string& tail)
{
    const std::tm tm = LumLocalTmOf(md.m_dTime_MD.load());
    const std::string date = Oru::Format("%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const std::string hour = Oru::Format("%02d00", tm.tm_hour);
    const std::string name = Oru::Format("%s_%u_sonar%u", date.c_str(), t.m_nID, t.m_nSonar);
    return Oru::dataDir + folder + date + "/" + hour + "/" + name + tail + ".csv";
}

void WriteIntensityMatrix(const CLumMD& md, const CTgtImg& img, const CLumTgt& t, const std::string& file)
{
    // The reference the classification compares tracks with; the target keeps the one its own last
    // update took, which a study file must not change.
    ExpectedDirection expected{"Tidal", CV3()};
    if (md.m_iTideAvg != 0)
        expected.name = "Average";
    if (md.m_pTask)
        expected.vel = md.m_iTideAvg == 0 ? md.m_pTask->GetTidalFlow() : md.m_pTask->m_vRefDir2;
    const MatrixWindow w = WindowAround(t, img);
    Oru::AppendToFile(file, "%s", DescribeTarget(t, expected, w).c_str());
    AppendCells(file, img, w);
    Oru::AppendToFile(file, "%s\n", std::string(129, '-').c_str());
}
} // namespace

void CLumMD::OutputTargetIntensityValuesInBoundingBox(CTgtImg* img, CLumTgtList targets)
{
    for (const CLumTgtPtr& tgt : targets)
        OutputIndividualTargetIntensityValuesInBoundingBox(img, tgt, "");
}

void CLumMD::OutputIndividualTargetIntensityValuesInBoundingBox(CTgtImg* img, CLumTgtPtr tgt, const std::string& suffix)
{
    if (!img || !tgt)
        return;
    WriteIntensityMatrix(*this, *img, *tgt, MatrixFile(*this, kTargetFolder, *tgt, "_" + suffix));
}

void CLumMD::OutputParentTargetIntensityValuesInBoundingBox(CTgtImg* img)
{
    if (!img)
        return;
    const int64_t sonar = img->Ping()->PingID;
    for (const std::shared_ptr<CTidoraParentTgt>& parent : m_tidoraParentList) {
        const CLumTgt* own = parent ? parent->m_pTgt.get() : nullptr;
        if (!own || int64_t(own->m_nSonar) != sonar || own->m_iLife < m_iPersistFrames)
            continue;
        if (MD_ShowTgts == kShowMovedBoxes && own->m_hist.m_nSamples < kMinShownSteps)
            continue;
        WriteIntensityMatrix(*this, *img, *own, MatrixFile(*this, kParentFolder, *own, "_parent"));
    }
}
