// CLiveWnd and CFanWnd: the counts of the live feed on controls and its pictures as fans.
#include "tools/demo/LiveWnd.h"

#include "core/controls/EText.h"
#include "core/math/ML.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Seconds without a status packet after which a head's lamp turns red.
constexpr double kSilentSeconds = 1.0;
// The rate is measured over at least this many seconds.
constexpr double kRateSeconds = 1.0;

// A dark-blue to amber ramp: weak echoes stay dark, strong ones stand out.
void SampleColour(uint8_t v)
{
    // Green rises linearly while red follows the square, so red lags at low levels. Blue peaks
    // mid-scale: v = 0 gives (0, 0, 0.15), 128 about (0.40, 0.60, 0.26), and 255 clamps red and
    // green to 1 with blue back at 0.15.
    const float x = v / 255.0f;
    glColor3f(std::min(1.0f, 1.6f * x * x), std::min(1.0f, 1.2f * x), 0.15f + 0.45f * x * (1.0f - x));
}

} // namespace

// The ids are read once, because the feed's head list keeps its order and length. m_ids, m_pics
// and the feed's own index therefore run in parallel. The feed is held by reference and must
// outlive this window.
CFanWnd::CFanWnd(const CLiveFeed& feed) : m_feed(feed)
{
    m_name = "Live fans";
    for (const CLiveHead& h : feed.Snapshot())
        m_ids.push_back(h.id);
    m_pics.resize(m_ids.size());
}

bool CFanWnd::Refresh()
{
    bool changed = false;
    // The |= still calls TakePicture for later heads after one has changed. An untouched picture
    // has serial 0, equal to the feed's before a first complete ping, so nothing is copied until
    // then.
    for (size_t i = 0; i < m_pics.size(); ++i)
        changed |= m_feed.TakePicture(i, m_pics[i]);
    return changed;
}

void CFanWnd::Render()
{
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // A zero-sized viewport would give glOrtho equal limits, which it rejects, hence the floor of
    // 1. The projection maps one unit to one pixel with y growing upwards.
    const double w = std::max(1, vp[2]), h = std::max(1, vp[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0.02f, 0.03f, 0.06f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The background is already cleared here; leaving now avoids dividing by zero heads below.
    if (m_pics.empty())
        return;
    // Each fan has a cell of the width; its apex at the bottom middle of the cell.
    const double cell = w / double(m_pics.size());
    const double half = ML::D2R(kFanDegrees / 2.0);
    // The smaller of the height and width limits wins. With two heads at 1100 x 720, a cell is 550
    // wide and the half angle 65 degrees: (275 - 10) / 0.906 is about 292, below 690, so width
    // decides.
    const double radius = std::min((h - 30.0), (cell / 2.0 - 10.0) / std::sin(half));
    for (size_t i = 0; i < m_pics.size(); ++i) {
        DrawFan(m_pics[i], cell * (double(i) + 0.5), 10.0, std::max(10.0, radius));
        glColor3f(0.8f, 0.85f, 0.9f);
        XyText(cell * double(i) + 8, h - 6, 0, 14, 0, "Head %d  ping %d", m_ids[i], m_pics[i].serial);
    }
}

void CFanWnd::DrawFan(const CLivePicture& pic, double cx, double cy, double radius)
{
    const double half = ML::D2R(kFanDegrees / 2.0);
    // The size test keeps the row pointers below inside the samples.
    if (pic.beams <= 0 || pic.lines <= 0 || pic.samples.size() < size_t(pic.beams) * size_t(pic.lines)) {
        // No ping yet: the outline of the fan only.
        glColor3f(0.3f, 0.35f, 0.45f);
        glBegin(GL_LINE_LOOP);
        glVertex2d(cx, cy);
        for (int k = 0; k <= 32; ++k) {
            // Angles are measured from straight up, so sine gives x and cosine y: k = 0 is -65
            // degrees, 16 is 0 and 32 is +65. The line loop joins the last point back to the apex.
            const double a = -half + 2 * half * k / 32.0;
            glVertex2d(cx + radius * std::sin(a), cy + radius * std::cos(a));
        }
        glEnd();
        return;
    }
    // One quad per beam and range line: beam edges spread evenly, range lines evenly outwards.
    std::vector<double> sx(size_t(pic.beams) + 1), cy1(size_t(pic.beams) + 1);
    // There is one more edge than beams, and neighbouring beams share an edge, so no gap shows
    // between them.
    for (int b = 0; b <= pic.beams; ++b) {
        const double a = -half + 2 * half * b / pic.beams;
        sx[size_t(b)] = std::sin(a);
        cy1[size_t(b)] = std::cos(a);
    }
    glBegin(GL_QUADS);
    for (int n = 0; n < pic.lines; ++n) {
        const double r0 = radius * n / pic.lines, r1 = radius * (n + 1) / pic.lines;
        const uint8_t* row = pic.samples.data() + size_t(n) * size_t(pic.beams);
        for (int b = 0; b < pic.beams; ++b) {
            SampleColour(row[b]);
            glVertex2d(cx + r0 * sx[size_t(b)], cy + r0 * cy1[size_t(b)]);
            glVertex2d(cx + r1 * sx[size_t(b)], cy + r1 * cy1[size_t(b)]);
            glVertex2d(cx + r1 * sx[size_t(b) + 1], cy + r1 * cy1[size_t(b) + 1]);
            glVertex2d(cx + r0 * sx[size_t(b) + 1], cy + r0 * cy1[size_t(b) + 1]);
        }
    }
    glEnd();
}

bool CFanWnd::CaptureTo(CImage& img, int w, int h)
{
    InitBuffer(nullptr, w, h);
    Gui::DoneCurrent();
    return img.Create(w, h, 32) && CaptureBuffer(img);
}

CLiveWnd::CLiveWnd(CLiveFeed& feed) : m_feed(feed)
{
    m_name = "Live heads";
    m_topic = "Using the Software";
    for (const CLiveHead& h : feed.Snapshot()) {
        Row r;
        r.head = h;
        m_rows.push_back(r);
    }
    s_pollRx.AddTail(this);
}

CLiveWnd::~CLiveWnd()
{
    Unlink();
}

void CLiveWnd::OnDestroy()
{
    closed = true;
    COruWnd::OnDestroy();
}

void CLiveWnd::SetupCtrls()
{
    InsText(590, "Simulated heads on loopback, through the sonar network library")->m_style = CEStyle::s_info;
    NewLn();
    // Column captions, then one row per head.
    static const struct {
        int width;
        const char* caption;
    } columns[] = {{20, ""},      {40, "Head"},  {40, "Type"}, {130, "Address"}, {60, "Begun"},
                   {60, "Ended"}, {70, "Lines"}, {50, "Lost"}, {50, "Resent"},   {70, "Pings/s"}};
    // These widths add up to 590, the width of the title and summary, and must match the controls
    // in the rows below or the captions no longer stand over their columns.
    for (const auto& c : columns)
        InsText(c.width, c.caption);
    NewLn();
    // The loop takes each row by reference because the controls are bound to its fields; a copy
    // would leave them bound to a local that is gone.
    for (Row& r : m_rows) {
        InsCtrl(20, ECT_LED, r.link);
        InsCtrl(40, ECT_LABEL, r.head.id);
        InsCtrl(40, ECT_LABEL, r.head.headType);
        InsCtrl(130, ECT_ADDR, r.head.address);
        InsCtrl(60, ECT_LABEL, r.head.begun);
        InsCtrl(60, ECT_LABEL, r.head.ended);
        InsCtrl(70, ECT_LABEL, r.head.lines);
        InsCtrl(50, ECT_LABEL, r.head.lost);
        InsCtrl(50, ECT_LABEL, r.head.resent);
        InsCtrl(70, ECT_LABEL, r.rate)->m_decimals = 1;
        NewLn();
    }
    InsCtrl(590, ECT_LABEL, summary, &CEFlex::s_er);
    NewLn();
}

void CLiveWnd::OnPoll(double t)
{
    m_feed.Tend(t);
    // Working on a copy means the feed's lock is not held while the rows are updated.
    const std::vector<CLiveHead> heads = m_feed.Snapshot();
    int talking = 0, pinging = 0;
    for (size_t i = 0; i < heads.size() && i < m_rows.size(); ++i) {
        const CLiveHead& h = heads[i];
        Row& r = m_rows[i];
        // This must come before r.head is overwritten, as it still holds the previous poll's
        // count. lastStatus is thus the time of the poll that noticed the packet, not of its
        // arrival.
        if (h.statuses != r.head.statuses)
            r.lastStatus = t;
        r.head = h;
        if (h.statusAddress)
            r.head.address = h.statusAddress;
        const bool heard = r.lastStatus >= 0 && t - r.lastStatus < kSilentSeconds;
        // Off means no status has ever been noticed; red means the head spoke once and then fell
        // silent.
        r.link = r.lastStatus < 0 ? kLampOff : heard ? kLampGreen : kLampRed;
        // The first poll only sets the baseline. Later, 24 pings ended at t = 10.0 and 39 at 11.5
        // give 15 / 1.5 = 10 per second; between measurements the old rate stands.
        if (r.rateTime < 0) {
            r.rateTime = t;
            r.rateEnded = h.ended;
        } else if (t - r.rateTime >= kRateSeconds) {
            r.rate = (h.ended - r.rateEnded) / (t - r.rateTime);
            r.rateTime = t;
            r.rateEnded = h.ended;
        }
        talking += heard;
        pinging += r.rate > 0;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%d of %zu heads heard, %d pinging", talking, m_rows.size(), pinging);
    summary = text;
    UpdateLabels();
}
