// CLiveWnd and CFanWnd: the live demo's windows: each head's status and counts on controls, and each head's latest ping drawn as a fan.
#pragma once

#include "core/controls/OruWnd.h"
#include "core/display/GLWnd.h"
#include "tools/demo/LiveFeed.h"

#include <string>
#include <vector>

// The latest ping of every head as a fan, side by side: bearing across, range outwards from the head.
class CFanWnd : public CGLWnd {
public:
    // The simulated heads send no beam table: beams are spread evenly over this fan.
    static constexpr double kFanDegrees = 130.0;

    explicit CFanWnd(const CLiveFeed& feed);
    void Render() override;
    // Takes newer pictures from the feed; true when any changed (the window is then worth redrawing).
    bool Refresh();
    // The fans drawn off-screen at w x h into a new image (for captures); false on failure.
    bool CaptureTo(CImage& img, int w, int h);
    const std::vector<CLivePicture>& Pictures() const { return m_pics; }

private:
    void DrawFan(const CLivePicture& pic, double cx, double cy, double radius);
    const CLiveFeed& m_feed;
    std::vector<CLivePicture> m_pics;
    std::vector<int> m_ids;
};

// The heads' status and counts, one row each, copied from the feed on every poll.
class CLiveWnd : public COruWnd {
public:
    explicit CLiveWnd(CLiveFeed& feed);
    ~CLiveWnd() override;

    void SetupCtrls() override;
    void OnPoll(double t) override;

    bool closed = false;

    // One head's row: the values the controls show.
    struct Row {
        CLiveHead head; // as the feed last had it; its address the status's when the head sends one
        int link = kLampOff;
        double rate = 0.0; // pings ended per second
        // Where the rate was last measured, and when the status count last grew.
        int rateEnded = 0;
        double rateTime = -1.0;
        double lastStatus = -1.0;
    };
    const std::vector<Row>& Rows() const { return m_rows; }
    std::string summary = "Waiting for the heads' status";

    static constexpr int kLampRed = 0, kLampGreen = 2, kLampOff = 8;

protected:
    void OnDestroy() override;

private:
    CLiveFeed& m_feed;
    std::vector<Row> m_rows; // sized once: the controls hold the addresses of its fields
};
