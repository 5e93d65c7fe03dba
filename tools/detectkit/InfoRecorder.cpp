// CInfoRecorder: the payload kinds of the info messages it copies, its record of what it heard, and the logger's answer to a file name.
#include "tools/detectkit/InfoRecorder.h"

#include <algorithm>
#include <iterator>

#include "core/base/OruMsg.h"
#include "core/math/BoundingBox.h"
#include "core/math/V3.h"

namespace {

enum class Payload { Raw, String, Text, Int, TwoInts, Float, Double, V3, TwoV3, Box };

// The messages whose payload points at something, by what it points at; every other id keeps the
// raw value alone (an int, a null, or the address of a record nobody else copies).
struct PayloadOf {
    int id;
    Payload kind;
};
constexpr PayloadOf kPayloads[] = {
    {ORUMSG_REPLAY_LOADED, Payload::String},   // "/home/op/LumaroData/Logs/2026_06_01_120000.ecd"
    {ORUMSG_DATA_DIR, Payload::String},        // "/home/op/LumaroData/"
    {ORUMSG_DATA_DIR2, Payload::String},       // "" when there is no second folder
    {ORUMSG_CAPTURE_NAME, Payload::String},    // "Capture_120000"
    {ORUMSG_VIDEO_FORMAT, Payload::String},    // "AVI"
    {ORUMSG_ACQ_RATE, Payload::TwoInts},       // {100, 0}: images and profiles a second, times ten
    {ORUMSG_EVENT_TEXT, Payload::String},      // "Diver seen at the stern"
    {ORUMSG_LOG_SETTING, Payload::Double},     // 30.0: days a recording is kept
    {ORUMSG_BUOY_POS, Payload::V3},            // (12.5, -3.0, 0.0)
    {ORUMSG_CAPTURE_TO_FILE, Payload::String}, // "/home/op/LumaroData/Images/MD_120000.jpg"
    {ORUMSG_LOG_ADD_FILE, Payload::String},    // "/home/op/LumaroData/Logs/2026_06_01_120000.ecd"
    {ORUMSG_PIPE_STATUS, Payload::TwoV3},      // (range 4.2 m, bearing -3.5 degrees, 0), then (x, y, z)
    {ORUMSG_PIPE_DATA, Payload::Float},        // 20.0f: the image's range
    {ORUMSG_PIPE_GATE, Payload::Box},          // up to six gate vertices
    {ORUMSG_PIPE_SIZE, Payload::Double},       // 300.0 mm
    {ORUMSG_PIPE_IN_GATE, Payload::Int},       // 0, 1, 2 or 5
    {ORUMSG_PIPE_HIST_TIME, Payload::Int},     // 60 s
    {ORUMSG_PIPE_DRAWN, Payload::Int},         // 1
    {ORUMSG_PIPE_SEEN, Payload::Double},       // the image time, seconds since 1980
    {ORUMSG_PIPE_TIME, Payload::Double},       // the image time, seconds since 1980
    {ORUMSG_PAGE_OPENED, Payload::String},     // "Sonar"
    {ORUMSG_UDP_OUT, Payload::Text},           // "$PQVXTRC,1*57\r\n"
};

Payload KindOf(int id)
{
    const auto* it =
        std::find_if(std::begin(kPayloads), std::end(kPayloads), [id](const PayloadOf& p) { return p.id == id; });
    return it == std::end(kPayloads) ? Payload::Raw : it->kind;
}

void PutV3(std::vector<double>& values, const CV3& v)
{
    values.insert(values.end(), {v.x, v.y, v.z});
}

CInfoCopy Copy(int id, void* p)
{
    CInfoCopy c;
    c.id = id;
    c.raw = reinterpret_cast<intptr_t>(p);
    if (!p)
        return c;
    switch (KindOf(id)) {
    case Payload::Raw: break;
    case Payload::String: c.text = *static_cast<const std::string*>(p); break;
    case Payload::Text: c.text = static_cast<const char*>(p); break;
    case Payload::Int: c.values.push_back(*static_cast<const int*>(p)); break;
    case Payload::TwoInts:
        c.values.push_back(static_cast<const int*>(p)[0]);
        c.values.push_back(static_cast<const int*>(p)[1]);
        break;
    case Payload::Float: c.values.push_back(*static_cast<const float*>(p)); break;
    case Payload::Double: c.values.push_back(*static_cast<const double*>(p)); break;
    case Payload::V3: PutV3(c.values, *static_cast<const CV3*>(p)); break;
    case Payload::TwoV3:
        PutV3(c.values, static_cast<const CV3*>(p)[0]);
        PutV3(c.values, static_cast<const CV3*>(p)[1]);
        break;
    case Payload::Box:
        for (const CV3& v : static_cast<const CBoundingBox*>(p)->m_pts)
            PutV3(c.values, v);
        break;
    }
    return c;
}

} // namespace

CInfoRecorder::CInfoRecorder()
{
    s_infoRx.AddTail(this);
}

CInfoRecorder::~CInfoRecorder()
{
    Unlink();
}

void CInfoRecorder::OnInfoMsg(int id, void* payload)
{
    CInfoCopy c = Copy(id, payload);
    const bool fileName = id == ORUMSG_LOG_ADD_FILE && payload;
    {
        std::lock_guard<std::mutex> hold(m_mx);
        if (fileName && !c.text.empty() && std::find(m_files.begin(), m_files.end(), c.text) == m_files.end())
            m_files.push_back(c.text);
        m_heard.push_back(std::move(c));
    }
    // Outside the lock: the answer comes back to this window within the broadcast.
    if (fileName && m_answer)
        SendLogFiles();
}

void CInfoRecorder::SendLogFiles()
{
    COruWnd::InfoMsg(ORUMSG_LOG_FILES, nullptr);
}

std::vector<CInfoCopy> CInfoRecorder::Heard() const
{
    std::lock_guard<std::mutex> hold(m_mx);
    return m_heard;
}

std::vector<CInfoCopy> CInfoRecorder::Heard(int id) const
{
    std::lock_guard<std::mutex> hold(m_mx);
    std::vector<CInfoCopy> out;
    std::copy_if(m_heard.begin(), m_heard.end(), std::back_inserter(out),
                 [id](const CInfoCopy& c) { return c.id == id; });
    return out;
}

std::optional<CInfoCopy> CInfoRecorder::Last(int id) const
{
    std::lock_guard<std::mutex> hold(m_mx);
    const auto it = std::find_if(m_heard.rbegin(), m_heard.rend(), [id](const CInfoCopy& c) { return c.id == id; });
    if (it == m_heard.rend())
        return std::nullopt;
    return *it;
}

int CInfoRecorder::Count(int id) const
{
    std::lock_guard<std::mutex> hold(m_mx);
    return int(std::count_if(m_heard.begin(), m_heard.end(), [id](const CInfoCopy& c) { return c.id == id; }));
}

std::vector<std::string> CInfoRecorder::KeptFiles() const
{
    std::lock_guard<std::mutex> hold(m_mx);
    return m_files;
}

void CInfoRecorder::Clear()
{
    std::lock_guard<std::mutex> hold(m_mx);
    m_heard.clear();
    m_files.clear();
}
