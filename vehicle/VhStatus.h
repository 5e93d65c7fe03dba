// CVhStatus: the read-only page showing a vehicle's fused reference-point state and the latest reading of each of its four sources.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"

class CVehicle;

class CVhStatus : public COruWnd {
    ORU_DECLARE_DYNCREATE(CVhStatus)
public:
    CVhStatus();
    ~CVhStatus() override;

    // "Vehicle" names the vehicle shown; the page only keeps the pointer.
    void SetOption(const std::string& key, const std::string& value) override;
    void OnPoll(double t) override;
    // Nothing at all without a vehicle, not even the background.
    void Draw(CDC* dc) override;

    // Fix-quality text of a position record's status; fast names a source whose name holds "Fast".
    static std::string FixText(int status, bool fast);

    // One line of the page, or a gap of some pixels before the next.
    struct Line {
        enum Kind { HEAD, BLOCK, DATA, GAP };
        Kind kind;
        std::string label;
        std::string value;
        // False for the data lines of a sensor without valid data: drawn dimmed.
        bool valid = true;
        int gap = 0;
    };
    // The page's lines from the vehicle's state record as it stands; none without a vehicle.
    std::vector<Line> Lines() const;

    CVehicle* vehicle = nullptr;
};
