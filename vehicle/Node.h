// CNode: a mounted node of a vehicle's tree, the node-type table CNdInf, keys, definitions, poses and the node archive.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruList.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "platform/sys/RuntimeClass.h"
#include "vehicle/NodeDef.h"
#include "vehicle/Trail.h"

class CArchive;
class CDsp;
class CSnsrInf;
class CVehicle;

enum NodeType : int32_t {
    ND_CRP = 0,
    ND_NODE = 1,
    ND_ART = 2,
    ND_POS = 3,
    ND_GYRO = 4,
    ND_MRU = 5,
    ND_Z = 6,
    ND_ALT = 7,
    ND_CAM = 8,
    ND_XD = 9,
    ND_ARR = 10,
    ND_TOW = 11,
    ND_TYPES = 12
};

// One entry of the node-type table.
class CNdInf {
public:
    CNdInf(int32_t device, int32_t nodeType, const char* name, const CRuntimeClass* cls)
        : isDevice(device), type(nodeType), typeName(name), runtimeClass(cls)
    {}
    virtual ~CNdInf() = default;

    int32_t isDevice;
    int32_t type;
    std::string typeName;
    std::string typeText;
    // Null while a node kind has no class in this build: nodes of that type cannot be created.
    const CRuntimeClass* runtimeClass;
};

class CNode : public CObject, public CList_Ptr<CNode> {
    ORU_DECLARE_DYNCREATE(CNode)
public:
    CNode();
    // Destroys the children (and their subtrees).
    ~CNode() override;
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    static CNdInf s_info[ND_TYPES];
    static int s_keyNo;
    // Deepest tree an archive may describe; deeper input is refused rather than recursed into.
    static constexpr int kMaxArchiveDepth = 64;

    // A new node of the table's type, or null for a type outside the table or without a class.
    static CNode* Create(int type);
    static CNdInf* GetInf(const std::string& typeName);
    CNdInf* Info() const { return type >= 0 && type < ND_TYPES ? &s_info[type] : nullptr; }
    // Test support: the key counter back to its first value.
    static void ResetStatics() { s_keyNo = 1; }

    void AddChild(CNode* child);
    // Removes and destroys a child through its vehicle, so everything pointing into it is told first;
    // a node without a vehicle simply destroys it.
    void DestroyChild(CNode* child);
    // Set by the vehicle library's window side: the one routine that destroys nodes of a vehicle.
    static void (*s_destroyNode)(CVehicle* vehicle, CNode* node);
    // Node types this node may hold as children (a transducer holds arrays only).
    virtual bool ChildTypeAllowed(int) const { return true; }
    void SetKey();

    void ParseOptions(const std::string& options);
    virtual void SetOption(const std::string& key, const std::string& value);

    std::string GetDef() const;
    int SetDef(const std::string& line);
    virtual std::string GetCustomDef();
    virtual int SetCustomDef(const std::string& text);

    void CalcRelMat();
    virtual double GetReadyTime();
    virtual int GetMatAtTime(double t, CMat& m, double& heave, bool withMotion);
    virtual int GetRelAtTime(double t, CMat& m, double& aux, CNode* relTo);
    virtual void CheckSensor(CSnsrInf* rec);
    virtual void EnumerateList(int kind, CList_Ptr<CNode>& list);
    // Draws the marker, label and model in the vehicle's display frame, then the children.
    virtual void DrawNode(CDsp& dsp, double t);
    // Set by the drawing side of the library, so the node classes build without OpenGL.
    static void (*s_drawNode)(CNode& node, CDsp& dsp, double t);
    virtual void AddTrailValue(double t, double period, CMat& vehiclePose);
    void ClearTrail();
    // Set by the vehicle, as s_destroyNode: the seconds of trail its nodes keep.
    static double (*s_trailPeriod)(const CVehicle* vehicle);
    // The vehicle's trail period, or CTrail::kDefaultPeriod for a node without a vehicle.
    double TrailPeriod() const;

    CNode* FindChildWithKey(const std::string& k);
    CNode* FindChildWithName(const std::string& n);
    CNode* FindChildContainingStr(const std::string& part);

    void Serialize(CArchive& ar) override;

    bool operator<(const CNode& o) const { return name < o.name; }

    int32_t type = ND_NODE;
    std::string name = "Attach";
    std::string key;
    CV3 offset;         // x starboard, y forward, z depth (positive down), metres
    double dHead = 0.0; // degrees
    double dPitch = 0.0;
    double dRoll = 0.0;
    CVehicle* vehicle = nullptr;
    CNode* parent = nullptr;
    int32_t isAnchor = 0;
    CNode* anchor = nullptr;
    CMat relMat;
    std::string parentKey;
    std::string modelFile; // the 3D model's file; read by the display side of the library
    int32_t showModel = 1;
    int32_t showMarker = 1;
    uint32_t markerColour = 0x000000FF;
    float markerSize = 3.0f;
    int32_t showLabel = 0;
    CTrail trail;

protected:
    // Subclass constructors give the node its type and a key of their own type name.
    void SetType(int32_t t);

private:
    template <class Match> CNode* FindFirst(const Match& match);
    void SerializeNode(CArchive& ar, int depth);
    // Destroys the children from pos to the end, each through DestroyChild.
    void DestroyChildrenFrom(COruPtr* pos);
};
