// CVhSnsrCfg: the page listing a vehicle's GPS antennas (sensor id, latency) and transducers (sonar id, type), bound to the nodes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/controls/OruWnd.h"

class CNode;
class CNdXd;
class CVehicle;

class CVhSnsrCfg : public COruWnd {
    ORU_DECLARE_DYNCREATE(CVhSnsrCfg)
public:
    CVhSnsrCfg();
    ~CVhSnsrCfg() override;
    CVhSnsrCfg(const CVhSnsrCfg&) = delete;
    CVhSnsrCfg& operator=(const CVhSnsrCfg&) = delete;

    // "Vehicle" names the vehicle listed here; the page attaches itself to it.
    void SetOption(const std::string& key, const std::string& value) override;
    // Rows for the vehicle's nodes as they stand now; no controls without a vehicle.
    void SetupCtrls() override;
    void OnInfoMsg(int id, void* payload) override;
    // Any change of the vehicle's tree rebuilds the rows.
    void OnNfyWnd(COruWnd* sender, int id, void* payload) override;

    // True while a rebuild waits for the main loop.
    bool RebuildPending() const { return m_pending; }

    CVehicle* vehicle = nullptr;

private:
    // A control bound into a node, so a doomed node's controls can be let go of.
    struct Binding {
        CECtrl* ctrl;
        CNode* node;
    };

    void Rebuild();
    // Rebuilds now, or after the control callback that is running has returned.
    void RequestRebuild();
    // Unbinds every control bound into node's subtree.
    void DropBindings(CNode* node);
    // The callback target of one transducer's id edit and type combo: it knows its node.
    struct XdRow : CObject {
        CVhSnsrCfg* page = nullptr;
        CNdXd* xd = nullptr;
        void Changed();
    };

    std::vector<Binding> m_bindings;
    std::vector<std::unique_ptr<XdRow>> m_xdRows;
    int m_inCallback = 0;
    bool m_pending = false;
    // Posted rebuilds hold a weak copy: one that arrives after the page is gone does nothing.
    std::shared_ptr<CVhSnsrCfg*> m_self;
};
