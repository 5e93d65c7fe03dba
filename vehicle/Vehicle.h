// CVehicle: a vessel's node tree under its common reference point, its state record CVhInf, settings, node-definition files and node removal.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "core/display/Mdl.h"
#include "data/SnsrInf.h"
#include "vehicle/NdCrp.h"

class CESet;

// The state of a vehicle at one time, as a status display needs it.
class CVhInf {
public:
    virtual ~CVhInf() = default;
    virtual void Serialize(CArchive&) {}

    double time = 0.0;
    std::string crpName;
    CMat pose;
    CV3 grid;
    CV3 geo;
    double heading = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
    double heave = 0.0;
    double smg = 0.0;
    double cmg = 0.0;
    double conv = 0.0;
    int32_t posValid = 0;
    int32_t gyroValid = 0;
    int32_t mruValid = 0;
    int32_t zValid = 0;
    CSnsrPos pos;
    CSnsrGyro gyro;
    CSnsrMru mru;
    double zTime = 0.0;
    double zDepth = 0.0;
    double zTare = 0.0;
    std::string posName, gyroName, mruName, zName;
};

class CVehicle : public COruWnd, public CMdl {
public:
    CVehicle();
    ~CVehicle() override;
    CVehicle(const CVehicle&) = delete;
    CVehicle& operator=(const CVehicle&) = delete;

    // Every vehicle from construction to destruction; the list owns none (the application frees them).
    static CList_Ptr<CVehicle> s_vehicles;
    static CVehicle* GetVehicle(const std::string& name);
    static void LoadSet(CESet& set, int = 0);
    static void SaveSet(CESet& set);

    void SetupCtrls() override {}
    void OnPoll(double t) override;
    void OnSnsrMsg(int id, void* rec) override;
    void Settings(CESetObj& obj) override;
    void DrawModel(CDsp& dsp) override;
    void MouseEvent(CDsp&) override {}
    int OnMenu(CDsp& dsp, CEMenu& menu) override;

    void SetBufPrd(int seconds);
    void SelectNode(CNode* node);
    void UpdateSampledObjects(double t, CVhInf& state);
    void ExportSettings(const std::string& path);
    void ImportSettings(const std::string& path);
    void CalcVhInf(double t, CVhInf& state);
    // The one way nodes leave a vehicle: sources, stabilisers and the selection that point into the
    // subtree are cleared and the attached windows told before and after. The root itself is never destroyed.
    void DestroyNode(CNode* node);
    void CentreOnVehicle() {}
    void ToggleTrail() {}

    bool operator<(const CVehicle& o) const { return COruWnd::m_name < o.COruWnd::m_name; }

    CVhInf inf;
    int32_t bufPeriod = 60;
    int32_t drawTrails = 0;
    int32_t locked = 0;
    double trailRate = 1.0;
    double trailPeriod = CTrail::kDefaultPeriod;
    std::string logFile = "C:\\vehicleLog.csv";
    CNdCrp crp;
    CNode* selNode = nullptr;

private:
    // Applies node-definition lines; their custom texts wait until every line is in.
    void ReadDefLines(const std::vector<std::string>& lines);
    std::vector<std::string> DefLines();
    // After a load: the attached windows hear ORUNFY_NODE_INSERTED with the root (whose subtree holds
    // the new nodes) and the node selectors are filled again.
    void NodesLoaded();
    // Clears every pointer into the subtree of node, without destroying it.
    void ForgetSubtree(CNode* node);
};
