// CModel: a triangle model read from a ".3ds" file and drawn two-sided; CMdlDb, a display model owning several.
#pragma once

#include "core/base/OruList.h"
#include "core/display/DspMtrl.h"
#include "core/display/Mdl.h"
#include "core/display/Model3ds.h"

#include <cstdint>
#include <string>
#include <vector>

class CDsp;
class CArchive;

class CModel {
public:
    CModel() = default;
    CModel(const CModel&) = default;
    CModel& operator=(const CModel&) = default;
    virtual ~CModel();

    // Replaces the contents by a 3DS file's. "None" or an empty path only clears.
    void Read3DS(std::string path);
    void ReadDXF(std::string) {}
    void Clear();
    // Draws in the current transform of the display's current context.
    void DrawModel(CDsp& dsp);
    void Serialize(CArchive&) {}
    int operator<(const CModel& o) const { return name < o.name ? 1 : 0; }

    std::vector<CMesh> meshes;
    std::vector<CDspMtrl> materials;
    std::string path;
    std::string folder;
    std::string name;
    uint32_t dispList = 0;
    int dispListValid = 0;
    int spare = 0;
};

// A display model that owns a list of models; what it draws is up to its derived class.
class CMdlDb : public CMdl, public CList_Mgd<CModel> {
public:
    CMdlDb() = default;
    CMdlDb(const CMdlDb& o) = default;
    CMdlDb& operator=(const CMdlDb& o) = default;
    ~CMdlDb() override;
};
