// libFuzzer target: 3DS model bytes through the chunk reader.
#include "core/display/Model3ds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Reads the whole input as one in-memory model and aborts when a resulting mesh breaks a size
// limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Model3ds::Contents c;
    Model3ds::Read(std::string(reinterpret_cast<const char*>(data), size), std::string(), c);
    // The limits are inclusive: 65535 vertices pass, 65536 abort.
    for (const CMesh& m : c.meshes)
        if (m.name.size() > 16 || m.verts.size() > 65535 || m.faces.size() > 65535)
            std::abort();
    return 0;
}
