// The 3DS chunk reader: every length and count is checked against the enclosing chunk before use.
#include "core/display/Model3ds.h"

#include "platform/sys/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

enum ChunkId : uint16_t {
    MAIN = 0x4D4D,
    EDITOR = 0x3D3D,
    OBJECT = 0x4000,
    TRIMESH = 0x4100,
    VERTLIST = 0x4110,
    FACELIST = 0x4120,
    FACEMTRL = 0x4130,
    MAPLIST = 0x4140,
    LOCALMATRIX = 0x4160,
    MATERIAL = 0xAFFF,
    MTRLNAME = 0xA000,
    AMBIENT = 0xA010,
    DIFFUSE = 0xA020,
    SPECULAR = 0xA030,
    TRANSPARENCY = 0xA050,
    DOUBLESIDED = 0xA081,
    TEXMAP = 0xA200,
    TEXFILE = 0xA300,
    COLOUR_F = 0x0010,
    COLOUR_24 = 0x0011,
    PERCENT_I = 0x0030,
};

constexpr size_t kHeaderBytes = 6;
constexpr size_t kNameChars = 16;
constexpr size_t kPathChars = 255;

struct ChunkHeader {
    uint16_t id;
    size_t start, end;
};

// A position in the file's bytes; every read is bounded by the caller's end.
class Reader {
public:
    Reader(const std::string& bytes, std::string folder, Model3ds::Contents& out)
        : m_b(bytes), m_folder(std::move(folder)), m_out(out)
    {}

    bool Have(size_t n, size_t end) const { return m_pos <= end && end - m_pos >= n; }
    uint16_t U16()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_b.data()) + m_pos;
        m_pos += 2;
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t U32()
    {
        const auto* p = reinterpret_cast<const unsigned char*>(m_b.data()) + m_pos;
        m_pos += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float F32()
    {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    uint8_t U8() { return static_cast<uint8_t>(m_b[m_pos++]); }

    // The next sub-chunk before end, or false at the end of the level. A header that does not fit,
    // is shorter than itself or runs past the level ends the level as damaged.
    bool Next(size_t end, ChunkHeader& h)
    {
        if (m_pos >= end)
            return false;
        if (!Have(kHeaderBytes, end))
            return Damaged(end);
        h.start = m_pos;
        h.id = U16();
        const uint32_t len = U32();
        if (len < kHeaderBytes || len > end - h.start)
            return Damaged(end);
        h.end = h.start + len;
        return true;
    }
    bool Damaged(size_t end)
    {
        m_out.damaged = true;
        m_pos = end;
        return false;
    }
    void Skip(const ChunkHeader& h) { m_pos = h.end; }

    // A zero-terminated name read to its zero (or the chunk's end); its first 16 characters kept.
    std::string Name(size_t end, size_t keep = kNameChars)
    {
        std::string s;
        while (m_pos < end) {
            const char c = char(U8());
            if (c == 0)
                break;
            if (s.size() < keep)
                s += c;
        }
        return s;
    }

    void Main(size_t end)
    {
        ChunkHeader h;
        while (Next(end, h)) {
            if (h.id == EDITOR)
                Editor(h.end);
            Skip(h);
        }
    }

    void Editor(size_t end)
    {
        ChunkHeader h;
        while (Next(end, h)) {
            if (h.id == OBJECT)
                Object(h.end);
            else if (h.id == MATERIAL)
                Material(h.end);
            Skip(h);
        }
    }

    void Object(size_t end)
    {
        const std::string name = Name(end);
        ChunkHeader h;
        while (Next(end, h)) {
            if (h.id == TRIMESH)
                TriMesh(h.end, name);
            Skip(h);
        }
    }

    void TriMesh(size_t end, const std::string& name)
    {
        CMesh mesh;
        mesh.name = name;
        ChunkHeader h;
        // Leaf lists leave the position where their data ends, as files in use expect: the face
        // list's own sub-chunks (material lists among them) are read at this level.
        while (Next(end, h)) {
            bool ok = true;
            switch (h.id) {
            case VERTLIST: ok = VertList(h.end, mesh); break;
            case FACELIST: ok = FaceList(h.end, mesh); break;
            case FACEMTRL: ok = FaceMtrl(h.end, mesh); break;
            case MAPLIST: ok = MapList(h.end, mesh); break;
            case LOCALMATRIX: ok = Matrix(h.end, mesh); break;
            default: Skip(h); break;
            }
            if (!ok) {
                Damaged(end);
                break;
            }
        }
        m_out.meshes.push_back(std::move(mesh));
    }

    // A count followed by count records of size bytes, all inside the chunk; false when they do not fit.
    bool Counted(size_t end, size_t size, size_t& count)
    {
        if (!Have(2, end))
            return false;
        count = U16();
        return Have(count * size, end);
    }

    bool VertList(size_t end, CMesh& mesh)
    {
        size_t n;
        if (!Counted(end, 12, n))
            return false;
        mesh.verts.reserve(mesh.verts.size() + n);
        for (size_t i = 0; i < n; ++i) {
            CV3 v;
            v.x = F32();
            v.y = F32();
            v.z = F32();
            mesh.verts.push_back(v);
        }
        return true;
    }

    bool FaceList(size_t end, CMesh& mesh)
    {
        size_t n;
        if (!Counted(end, 8, n))
            return false;
        mesh.faces.reserve(mesh.faces.size() + n);
        for (size_t i = 0; i < n; ++i) {
            CFace f;
            f.a = int16_t(U16());
            f.b = int16_t(U16());
            f.c = int16_t(U16());
            f.flag = int16_t(U16());
            // Faces written with this flag word wind the other way.
            if (f.flag == 7)
                std::swap(f.b, f.c);
            mesh.faces.push_back(f);
        }
        return true;
    }

    bool FaceMtrl(size_t end, CMesh& mesh)
    {
        CMtrlList l;
        l.name = Name(end);
        size_t n;
        if (!Counted(end, 2, n))
            return false;
        l.faces.resize(n);
        for (size_t i = 0; i < n; ++i)
            l.faces[i] = U16();
        mesh.mtrlLists.push_back(std::move(l));
        return true;
    }

    bool MapList(size_t end, CMesh& mesh)
    {
        size_t n;
        if (!Counted(end, 8, n))
            return false;
        mesh.texCds.reserve(mesh.texCds.size() + n);
        for (size_t i = 0; i < n; ++i) {
            CTexCd t;
            t.u = F32();
            t.v = F32();
            mesh.texCds.push_back(t);
        }
        return true;
    }

    bool Matrix(size_t end, CMesh& mesh)
    {
        if (!Have(sizeof mesh.matrix, end))
            return false;
        for (float& f : mesh.matrix)
            f = F32();
        mesh.matrixRead = 1;
        return true;
    }

    void Material(size_t end)
    {
        m_out.materials.emplace_back();
        // The index, not a reference: nested readers may not grow the list, but stay safe if they do.
        const size_t mi = m_out.materials.size() - 1;
        ChunkHeader h;
        while (Next(end, h)) {
            C3dsMtrl& m = m_out.materials[mi];
            switch (h.id) {
            case MTRLNAME: m.name = Name(h.end); break;
            case AMBIENT:
                Shading(h.end, m.ambient);
                Skip(h);
                break;
            case DIFFUSE:
                Shading(h.end, m.diffuse);
                Skip(h);
                break;
            case SPECULAR:
                Shading(h.end, m.specular);
                Skip(h);
                break;
            case TRANSPARENCY:
                Transparency(h.end, m.transparency);
                Skip(h);
                break;
            case DOUBLESIDED: m.dblSided = 1; break;
            case TEXMAP:
                Texture(h.end, m.texFile);
                Skip(h);
                break;
            default: Skip(h); break;
            }
        }
    }

    void Shading(size_t end, float* rgb)
    {
        ChunkHeader h;
        while (Next(end, h)) {
            if (h.id == COLOUR_F && Have(12, h.end))
                for (int i = 0; i < 3; ++i)
                    rgb[i] = F32();
            else if (h.id == COLOUR_24 && Have(3, h.end))
                for (int i = 0; i < 3; ++i)
                    rgb[i] = U8() / 255.0f;
            Skip(h);
        }
        // Models have always been drawn white, whatever colour their file gives; operators know them so.
        rgb[0] = rgb[1] = rgb[2] = 1.0f;
    }

    void Transparency(size_t end, float& t)
    {
        ChunkHeader h;
        bool read = false;
        int16_t pct = 0;
        while (Next(end, h)) {
            if (h.id == PERCENT_I && Have(2, h.end)) {
                pct = int16_t(U16());
                read = true;
            }
            Skip(h);
        }
        if (!read)
            return;
        t = float(pct) / 100.0f;
        // A transparency of 0 has always meant opaque-looking models; kept for the files in use.
        if (t < 0.01f)
            t = 1.0f;
    }

    void Texture(size_t end, std::string& file)
    {
        ChunkHeader h;
        while (Next(end, h)) {
            // The whole written name: a folder in front of it must not cut the file name short.
            if (h.id == TEXFILE)
                file = Resolve(Name(h.end, kPathChars));
            Skip(h);
        }
    }

    // A texture name may carry the folder of the machine that wrote it: only its file name counts,
    // found in the model's folder whatever its case.
    std::string Resolve(const std::string& written) const
    {
        const size_t cut = written.find_last_of("/\\");
        const std::string file = cut == std::string::npos ? written : written.substr(cut + 1);
        if (file.empty() || file == "." || file == "..")
            return std::string();
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        };
        const std::string want = lower(file);
        if (!m_folder.empty())
            for (const Sys::DirEntry& e : Sys::ListDir(m_folder))
                if (!e.isDir && lower(e.name) == want)
                    return m_folder + e.name;
        return m_folder + file;
    }

    size_t m_pos = 0;

private:
    const std::string& m_b;
    std::string m_folder;
    Model3ds::Contents& m_out;
};

} // namespace

namespace Model3ds {

Result Read(const std::string& bytes, const std::string& folder, Contents& out)
{
    out = Contents();
    Reader r(bytes, folder, out);
    if (!r.Have(kHeaderBytes, bytes.size()))
        return Result::NotIn3ds;
    if (r.U16() != MAIN)
        return Result::NotIn3ds;
    const uint32_t len = r.U32();
    // A main chunk that claims more than the file holds is read as far as the file goes.
    size_t end = bytes.size();
    if (len < kHeaderBytes || len > bytes.size())
        out.damaged = true;
    else
        end = len;
    r.Main(end);
    return Result::Ok;
}

} // namespace Model3ds
