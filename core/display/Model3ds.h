// The 3DS reader: chunk tree to meshes and material records, bounded by the file's own lengths (no Qt, no GL).
#pragma once

#include "core/math/V3.h"

#include <cstdint>
#include <string>
#include <vector>

class CFace {
public:
    int16_t a = 0, b = 0, c = 0;
    int16_t flag = 0;
};

class CTexCd {
public:
    float u = 0, v = 0;
};

// The faces of a mesh drawn with one material.
class CMtrlList {
public:
    virtual ~CMtrlList() = default;
    std::string name;
    std::vector<uint16_t> faces;
};

class CMesh {
public:
    virtual ~CMesh() = default;
    std::string name;
    int matrixRead = 0;
    // The local coordinate system as read, four rows of three; kept, not applied.
    float matrix[12] = {};
    std::vector<CFace> faces;
    std::vector<CV3> verts;
    std::vector<CMtrlList> mtrlLists;
    std::vector<CTexCd> texCds;
};

// A material as the file gives it; the model turns it into a display material.
struct C3dsMtrl {
    std::string name = "Default";
    float ambient[3] = {1, 1, 1}, diffuse[3] = {1, 1, 1}, specular[3] = {1, 1, 1};
    float transparency = 0;
    int dblSided = 1;
    std::string texFile;
};

namespace Model3ds {

// Files larger than this are not read.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

enum class Result {
    Ok,
    // The first chunk is not the main chunk (a file too short for a header included).
    NotIn3ds,
};

struct Contents {
    std::vector<CMesh> meshes;
    std::vector<C3dsMtrl> materials;
    // Set when a chunk was shorter than its header or ran past its parent: reading stopped at that
    // level and what came before it was kept.
    bool damaged = false;
};

// Reads the bytes of a 3DS file. Texture names are reduced to their file name and resolved in
// folder (which ends in its separator, or is empty), ignoring case.
Result Read(const std::string& bytes, const std::string& folder, Contents& out);

} // namespace Model3ds
