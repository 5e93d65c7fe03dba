// libFuzzer target: node definition lines, custom definitions, option strings and node archives of a vehicle's tree.
#include "core/base/NoData.h"
#include "platform/sys/Archive.h"
#include "vehicle/CrpTide.h"
#include "vehicle/Node.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The readers never reach a tide table; the root's tide view stands alone here, without windows.
namespace CrpTide {
double Height(CTideObj*, double)
{
    return ORU_NO_DATA;
}
bool Span(CTideObj*, double&, double&)
{
    return false;
}
std::string Name(CTideObj*)
{
    return "NULL";
}
CTideObj* Find(const std::string&)
{
    return nullptr;
}
bool Exists(const CTideObj*)
{
    return false;
}
} // namespace CrpTide

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses between the text readers and the archive reader.
    const bool archive = data[0] & 1;
    ++data;
    --size;
    CNode root;
    root.isAnchor = 1;
    if (archive) {
        CArchive ar(data, size);
        root.Serialize(ar);
        root.CalcRelMat();
        // Whatever loaded must store and load again to the same bytes.
        std::vector<uint8_t> once, twice;
        {
            CArchive out(once, CArchive::store);
            root.Serialize(out);
        }
        CNode copy;
        {
            CArchive in(once, CArchive::load);
            copy.Serialize(in);
            if (in.Failed())
                std::abort();
            CArchive out(twice, CArchive::store);
            copy.Serialize(out);
        }
        if (once != twice)
            std::abort();
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // The line's first byte picks the node kind, so every kind's custom text is read.
        CNode* n = CNode::Create(line.empty() ? ND_NODE : static_cast<unsigned char>(line[0]) % ND_TYPES);
        if (!n)
            n = new CNode;
        if (n->SetDef(line)) {
            // A definition that was read writes a line that reads again.
            CNode again;
            if (!again.SetDef(n->GetDef()))
                std::abort();
        }
        (void)n->SetCustomDef(line);
        std::string type, def, custom;
        if (NodeDef::SplitQuoted(line, type, def, custom) && NodeDef::JoinQuoted(type, def, custom) + "\r" != line &&
            NodeDef::JoinQuoted(type, def, custom) != line)
            std::abort();
        n->ParseOptions(line);
        root.AddChild(n);
        start = end + 1;
    }
    root.CalcRelMat();
    return 0;
}
