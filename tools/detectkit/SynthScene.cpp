// CSynthScene: the sonars' fans and ping records, the busy scene's layout and the living one's road objects, the images and truths of a frame, and the hand-over to a task.
#include "tools/detectkit/SynthScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "platform/sys/Sync.h"
#include "task/framework/Task.h"
#include "tools/lumsim/SimRoadObjects.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

CSimScene::Options SceneOptions(const CSynthScene::Options& o, double extentM)
{
    CSimScene::Options s;
    s.noise = o.noise;
    s.seabed = o.seabed;
    s.extentM = extentM;
    return s;
}

// The line rate that spans rangeM with lines at a sound speed: a whole number of hertz, as heads
// report it, so the lines fall only as near to rangeM as that allows.
int32_t LineRate(const SynthSonar& s)
{
    const double rate = 0.5 * s.soundSpeed * s.lines / std::max(s.rangeM, 1e-3);
    return int32_t(std::clamp(std::lround(rate), 1L, 100000000L));
}

// How far the sonar's lines reach, in metres.
double ReachM(const SynthSonar& s)
{
    return 0.5 * s.soundSpeed / LineRate(s) * s.lines;
}

// Geometry a CTgtImg can hold, and the sonar's own ids.
SynthSonar Usable(SynthSonar s, int index)
{
    s.lines = std::max(1, s.lines);
    s.beams = std::clamp(s.beams, 1, int(CPing::kMaxBeams));
    if (!s.headId)
        s.headId = int16_t(100 + index);
    return s;
}

} // namespace

CSynthScene::CSynthScene(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars)
    : m_options(options)
{
    std::vector<SynthSonar> used;
    for (size_t i = 0; i < sonars.size() && i < size_t(CTask::kSlots); ++i)
        used.push_back(Usable(sonars[i], int(i) + 1));
    if (used.empty())
        used.push_back(Usable(SynthSonar{}, 1));
    // Moving objects keep within the scene's bounds, which the first sonar's reach sets.
    const double extentM = ReachM(used.front());
    for (size_t i = 0; i < used.size(); ++i)
        m_heads.push_back(MakeHead(seed, SceneOptions(options, extentM), used[i], int(i) + 1));
}

CSynthScene::Head CSynthScene::MakeHead(uint32_t seed, const CSimScene::Options& options, const SynthSonar& sonar,
                                        int index)
{
    Head h{sonar, SceneFan{}, CPing{}, CSimScene(seed, options)};
    CPing& p = h.ping;
    p.PingID = uint8_t(index);
    p.RX1_ID = p.TX1_ID = h.sonar.headId;
    p.DataType = PingDataType::kImage;
    p.bfBits = PingSampleBits::k8Bit;
    p.SosSource = PingSosSource::kFixed;
    p.Aperture = float(sonar.apertureDeg);
    p.ModFreq = p.BaseMF = LineRate(h.sonar);
    p.SetNumBeams(h.sonar.beams);
    p.SetSOSAtXd(sonar.soundSpeed);
    p.StartRngL = 0;
    p.EndRngL = h.sonar.lines;
    p.StartRngM = 0.0f;

    h.fan.beams = h.sonar.beams;
    h.fan.lines = h.sonar.lines;
    h.fan.lineMetres = p.GetImgRLM(1);
    h.fan.apertureDeg = sonar.apertureDeg;
    h.fan.edgeBeams = true;
    p.EndRngM = float(p.GetImgRLM(h.sonar.lines));
    // The fan counts bearings to starboard, the ping to port.
    std::vector<double> table(size_t(h.sonar.beams));
    for (int b = 0; b < h.sonar.beams; ++b)
        table[size_t(b)] = -h.fan.BearingDeg(b) * kDeg;
    p.SetBearingTable(table.data(), h.sonar.beams);
    return h;
}

CSynthScene CSynthScene::Busy(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars)
{
    CSynthScene synth(seed, options, sonars);
    const SceneFan& fan = synth.Fan(1);
    const double speed = fan.lineMetres / std::max(options.frameSeconds, 1e-6);
    const double reachM = ReachM(synth.Sonar(1));
    const CSimScene live = CSimScene::Live(seed, SceneOptions(options, reachM));
    for (SceneObject o : live.Objects()) {
        if (o.kind == SceneObject::Kind::Target) {
            // Straight out from the head when in the nearer half of the range, else straight in:
            // either way a long run before the scene's bounds turn it.
            const double bearingDeg = std::atan2(o.x, o.y) / kDeg;
            const bool near = std::hypot(o.x, o.y) < 0.5 * reachM;
            o.cellLines = kBlobLines;
            o.cellBeams = kBlobBeams;
            o.level = kBlobLevel;
            o.speed = speed;
            o.headingDeg = near ? bearingDeg : bearingDeg + 180.0;
        }
        synth.Add(o);
    }
    return synth;
}

CSynthScene CSynthScene::Living(uint32_t seed, const Options& options, const std::vector<SynthSonar>& sonars)
{
    CSynthScene synth = Busy(seed, options, sonars);
    const double reachM = ReachM(synth.Sonar(1));
    synth.Add(SimRoadObjects::Swimmer(reachM));
    synth.Add(SimRoadObjects::Approacher(reachM));
    return synth;
}

size_t CSynthScene::Add(const SceneObject& object)
{
    for (Head& h : m_heads)
        h.scene.Add(object);
    return Objects().size() - 1;
}

size_t CSynthScene::AddBlob(int sonar, int line, int beam, double linesPerImage)
{
    const SceneFan& fan = Fan(sonar);
    const double r = fan.RangeOf(line), bearingDeg = fan.BearingDeg(beam);
    SceneObject o;
    o.kind = SceneObject::Kind::Target;
    o.x = r * std::sin(bearingDeg * kDeg);
    o.y = r * std::cos(bearingDeg * kDeg);
    o.cellLines = kBlobLines;
    o.cellBeams = kBlobBeams;
    o.level = kBlobLevel;
    o.speed = std::abs(linesPerImage) * fan.lineMetres / std::max(m_options.frameSeconds, 1e-6);
    o.headingDeg = linesPerImage < 0.0 ? bearingDeg + 180.0 : bearingDeg;
    return Add(o);
}

const CSynthScene::Head& CSynthScene::HeadOf(int index) const
{
    return m_heads.at(size_t(index - 1));
}
CSynthScene::Head& CSynthScene::HeadOf(int index)
{
    return m_heads.at(size_t(index - 1));
}

void CSynthScene::Image(int sonar, int frame, CTgtImg& img)
{
    Head& h = HeadOf(sonar);
    // Each sonar's speckle its own, and each frame's.
    const uint32_t ping = uint32_t(frame) * uint32_t(CTask::kSlots) + uint32_t(sonar - 1);
    h.scene.Render(h.fan, frame * m_options.frameSeconds, ping, m_picture);

    img = CTgtImg();
    CTgtRec& rec = img.m_tgtRec;
    rec.m_ping = h.ping;
    rec.m_taskId = m_options.taskId;
    rec.m_slot = int16_t(sonar);
    rec.m_tm = Time(frame);
    rec.m_sos = h.sonar.soundSpeed;
    const unsigned lines = unsigned(h.fan.lines), beams = unsigned(h.fan.beams);
    img.Alloc(lines, beams);
    img.m_nStartRng = 0;
    img.m_nEndRng = lines;
    img.m_nStartBrg = 0;
    img.m_nEndBrg = beams;
    img.m_nState = IMG_DATA;
    std::memcpy(img.m_pData, m_picture.data(), std::min<size_t>(img.m_nDataSize, m_picture.size()));
}

CTgtImg* CSynthScene::NewImage(int sonar, int frame)
{
    CTgtImg* img = CTgtImg::GetImg();
    Image(sonar, frame, *img);
    return img;
}

std::vector<SceneTruth> CSynthScene::Truths(int sonar, int frame) const
{
    const Head& h = HeadOf(sonar);
    return h.scene.Truths(h.fan, frame * m_options.frameSeconds);
}

void CSynthScene::Fit(CTask& task) const
{
    CMutexLock hold(task.m_mainLock);
    task.TaskID = m_options.taskId;
    task.NPings = Sonars();
    for (int n = 1; n <= Sonars(); ++n) {
        const Head& h = HeadOf(n);
        CTskPing& slot = *task.Slot(n);
        slot.SetBearingTable(h.ping.Bearings(), h.ping.NumBeams);
        slot.sonarId[CTskPing::RX1] = slot.sonarId[CTskPing::TX1] = h.sonar.headId;
        slot.m_fullAperture = float(h.sonar.apertureDeg);
    }
}

void CSynthScene::Feed(CTask& task, CTgtImg& img)
{
    task.AddImgToTsk(&img, task.Slot(img.m_tgtRec.m_slot));
    task.Digitise(&img);
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
}

void CSynthScene::Feed(CTask& task, int frame)
{
    for (int n = 1; n <= Sonars(); ++n) {
        CTgtImg* img = NewImage(n, frame);
        Feed(task, *img);
        CTgtImg::DelImg(img);
    }
}
