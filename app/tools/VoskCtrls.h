// CVoskCtrls: the large depth, altitude, speed and temperature read-outs of the handheld sonar.
#pragma once

#include "app/tools/ToWnd.h"

#include <map>
#include <vector>

class CECtrl;

class CVoskCtrls : public CToWnd {
    ORU_DECLARE_DYNCREATE(CVoskCtrls)

public:
    // Text colours of a read-out: a fresh reading, and one whose sources have all gone quiet.
    static constexpr COLORREF kFreshCol = 0xCCCCCC;
    static constexpr COLORREF kStaleCol = 0x0000CC;
    // A source that has said nothing for this long no longer counts.
    static constexpr double kStaleAfter = 5.0;

    // One read-out: the latest reading of every source of its quantity, lowest key preferred.
    struct CGroup {
        struct CReading {
            double value = 0.0;
            double time = 0.0; // 0: stale
        };
        std::map<int, CReading> sources;
        double shown = 0.0;
        CECtrl* ctrl = nullptr;

        void Record(int key, double value, double time);
        void Age(double now);
    };

    CVoskCtrls();
    CVoskCtrls(const CVoskCtrls& o);
    CVoskCtrls& operator=(const CVoskCtrls& o);
    ~CVoskCtrls() override;

    // Adds the eight controls to the host's catalogue; the host owns them.
    void AddScreenCtrls(COruWnd* host);

    void OnSnsrMsg(int id, void* p) override;
    void OnPoll(double now) override;
    void OnInfoMsg(int id, void* p) override;

    CGroup m_depth, m_alt, m_speed, m_temp;
    bool m_visible = true;
    std::vector<CECtrl*> m_ctrls;

private:
    void Join();
    void UpdateVisibleCtrls(bool show);
};
