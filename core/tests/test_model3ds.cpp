// 3DS models read from files written here: chunk handling, damaged and odd files, texture names, and assimp's face count.
#include "core/base/OruReport.h"
#include "core/display/Model.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/tests/Command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds chunk trees: Chunk(id, body) with the length filled in.
std::string U16(unsigned v)
{
    // The low byte goes first, so 0x1234 becomes the bytes 34 12. Bits above the lowest sixteen
    // are dropped, which means a count over 65535 would wrap.
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string U32(uint32_t v)
{
    // The low half is written before the high half, so 0x206 becomes 06 02 00 00.
    return U16(v & 0xFFFF) + U16(v >> 16);
}
std::string F32(float f)
{
    uint32_t u;
    // Copying the bytes keeps the exact bit pattern without breaking the aliasing rules; a plain
    // cast to an integer would round the value instead.
    std::memcpy(&u, &f, 4);
    return U32(u);
}
std::string Chunk(unsigned id, const std::string& body)
{
    // The length counts its own header, two bytes of id and four of length, so an empty body gives
    // 6 and a body of two bytes gives 8. Nested chunks therefore add up without further work.
    return U16(id) + U32(uint32_t(body.size() + 6)) + body;
}
std::string Name(const std::string& s)
{
    // The terminator has to be appended by hand, because joining strings never puts one into the
    // bytes.
    return s + std::string(1, '\0');
}

std::string Verts(const std::vector<std::array<float, 3>>& v)
{
    // A 16-bit count comes first, then twelve bytes for each point.
    std::string b = U16(unsigned(v.size()));
    for (const auto& p : v)
        b += F32(p[0]) + F32(p[1]) + F32(p[2]);
    return Chunk(0x4110, b);
}
// Faces with their material list inside, as writers put it.
std::string Faces(const std::vector<std::array<unsigned, 4>>& f, const std::string& inner)
{
    // Each face takes four 16-bit values, three vertex indices and then the flags. The inner
    // chunks go after the last face but inside this chunk, so its length covers them too.
    std::string b = U16(unsigned(f.size()));
    for (const auto& x : f)
        b += U16(x[0]) + U16(x[1]) + U16(x[2]) + U16(x[3]);
    return Chunk(0x4120, b + inner);
}
std::string MtrlList(const std::string& name, const std::vector<unsigned>& idx)
{
    // The indices are positions in the face list of the enclosing chunk, not vertex numbers.
    std::string b = Name(name) + U16(unsigned(idx.size()));
    for (unsigned i : idx)
        b += U16(i);
    return Chunk(0x4130, b);
}
std::string Object(const std::string& name, const std::string& mesh)
{
    return Chunk(0x4000, Name(name) + Chunk(0x4100, mesh));
}
std::string File(const std::string& editor)
{
    return Chunk(0x4D4D, Chunk(0x3D3D, editor));
}

// Three vertices and no faces are enough for the reader to produce a mesh, which the damaged-file
// cases rely on when they count meshes.
const std::string kTriangle = Verts({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});

// The hook holds a pointer to this object, so it must not be copied or moved while installed. The
// destructor takes the hook out before the vector goes away.
struct Alarms {
    std::vector<Oru::Report> seen;
    Alarms()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Alarm)
                seen.push_back(r);
        });
    }
    ~Alarms() { Oru::SetReportHook(nullptr); }
};

class Model3dsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/model3ds.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The trailing slash lets the tests join names directly, and it is also the form in which
        // the model is expected to report its folder.
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override
    {
        // Files go first, then the folder that held them. Tests write straight into this folder
        // and make no sub-folders.
        for (const auto& e : Sys::ListDir(dir))
            Sys::RemoveFile(dir + e.name);
        Sys::RemoveDir(dir);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(Sys::WriteFileAtomic(dir + name, bytes));
        return dir + name;
    }
    std::string dir;
};

TEST_F(Model3dsTest, MeshesFacesAndMaterialLists)
{
    const std::string name16 = "ABCDEFGHIJKLMNOP", name20 = "abcdefghijklmnopqrst";
    const std::string bytes =
        File(Object(name16, kTriangle + Faces({{{0, 1, 2, 7}}, {{0, 1, 2, 0}}}, MtrlList("Hull", {0, 1}))) +
             Object(name20, kTriangle + Faces({{{0, 1, 2, 0}}}, "")) +
             Chunk(0xAFFF, Chunk(0xA000, Name("Hull")) + Chunk(0xA020, Chunk(0x0011, "\xFF\x00\x00")) +
                               Chunk(0xA050, Chunk(0x0030, U16(50)))));
    Alarms alarms;
    CModel m;
    m.Read3DS(Write("ship.3ds", bytes));
    EXPECT_TRUE(alarms.seen.empty());
    ASSERT_EQ(m.meshes.size(), 2u);
    EXPECT_EQ(m.meshes[0].name, name16) << "a 16-character name arrives whole";
    EXPECT_EQ(m.meshes[1].name, name20.substr(0, 16)) << "the first 16 of a longer name, and the next chunk still read";
    const CFace& f = m.meshes[0].faces[0];
    EXPECT_EQ((std::array<int, 3>{f.a, f.b, f.c}), (std::array<int, 3>{0, 2, 1})) << "flag 7 swaps b and c";
    ASSERT_EQ(m.meshes[0].mtrlLists.size(), 1u);
    EXPECT_EQ(m.meshes[0].mtrlLists[0].faces, (std::vector<uint16_t>{0, 1}));
    EXPECT_TRUE(m.meshes[1].mtrlLists.empty());
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].m_name, "Hull");
    EXPECT_EQ(m.materials[0].m_diffuse.g, 1.0f) << "models are drawn white whatever their file says";
    // The stored value is one minus the percentage: 50 in the file gives 0.5, and 0 in the next
    // test gives 1.0.
    EXPECT_FLOAT_EQ(m.materials[0].m_transparency, 0.5f);
    EXPECT_EQ(m.folder, dir);
}

TEST_F(Model3dsTest, TransparencyAndTextureNames)
{
    // Only the name matters here. A file that asks for x.bmp must get the spelling found on disk,
    // x.BMP, while other.bmp has no match and keeps its own spelling. Both lose the folder they
    // were written with.
    Write("x.BMP", "not really a bitmap");
    struct Case {
        std::string inner;
        float transparency;
        std::string texture;
    } cases[] = {
        {Chunk(0xA050, Chunk(0x0030, U16(0))), 1.0f, ""},
        {Chunk(0xA050, ""), 0.0f, ""}, // no percentage: the default stays
        {Chunk(0xA200, Chunk(0xA300, Name("..\\x.bmp"))), 0.0f, "x.BMP"},
        {Chunk(0xA200, Chunk(0xA300, Name("C:/maps/other.bmp"))), 0.0f, "other.bmp"},
    };
    for (const Case& c : cases) {
        CModel m;
        m.Read3DS(Write("m.3ds", File(Chunk(0xAFFF, c.inner))));
        ASSERT_EQ(m.materials.size(), 1u);
        EXPECT_FLOAT_EQ(m.materials[0].m_transparency, c.transparency);
        EXPECT_EQ(m.materials[0].m_texFile, c.texture.empty() ? "" : dir + c.texture);
    }
}

TEST_F(Model3dsTest, RefusedAndDamagedFiles)
{
    Alarms alarms;
    CModel m;
    // A good mesh is loaded first, so the next checks show that reading "None" or an empty name
    // clears the old contents and raises no alarm.
    m.Read3DS(Write("ok.3ds", File(Object("A", kTriangle))));
    ASSERT_EQ(m.meshes.size(), 1u);
    for (const char* p : {"None", ""}) {
        m.Read3DS(p);
        EXPECT_TRUE(m.meshes.empty());
    }
    EXPECT_TRUE(alarms.seen.empty());

    // Code 60 is for a file that does not start with a full main header; code 50 is for damage
    // further in. Meshes finished before the damage are kept, hence the 1 for "past parent". The
    // truncated file ends after 30 bytes: 12 for the two outer headers, 8 for the object header
    // and name, 6 for the mesh header and 4 of the next header's 6, so no mesh results.
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t alarm;
        size_t meshes;
    } cases[] = {
        {"another first id", Chunk(0x3D3D, ""), 60, 0},
        {"five bytes", std::string("\x4D\x4D\x06\x00\x00", 5), 60, 0},
        {"empty", "", 60, 0},
        // A sub-chunk length below its header must not loop on the same header.
        {"length 0", Chunk(0x4D4D, U16(0x3D3D) + U32(0)), 50, 0},
        {"length 5", Chunk(0x4D4D, U16(0x3D3D) + U32(5) + std::string(20, 'z')), 50, 0},
        {"past parent", Chunk(0x4D4D, Chunk(0x3D3D, Object("A", kTriangle)) + U16(0x3D3D) + U32(999)), 50, 1},
        {"count beyond chunk", File(Object("A", Chunk(0x4110, U16(60000) + F32(1)))), 50, 1},
        {"truncated main chunk", File(Object("A", kTriangle)).substr(0, 30), 50, 0},
    };
    for (const Case& c : cases) {
        // The model and the alarm list are shared by all cases, so each file must replace the last
        // one's meshes and raise exactly one alarm of its own.
        alarms.seen.clear();
        m.Read3DS(Write("bad.3ds", c.bytes));
        EXPECT_EQ(m.meshes.size(), c.meshes) << c.what;
        ASSERT_EQ(alarms.seen.size(), 1u) << c.what;
        EXPECT_EQ(alarms.seen[0].code, c.alarm) << c.what;
    }
    alarms.seen.clear();
    m.Read3DS(dir); // a folder
    m.Read3DS(dir + "missing.3ds");
    ASSERT_EQ(alarms.seen.size(), 2u);
    EXPECT_EQ(alarms.seen[0].code, 50u);
}

TEST_F(Model3dsTest, AssimpCountsTheSameFaces)
{
    // The shell's exit status is nonzero when the program cannot be found, and the test is then
    // skipped, not failed.
    if (std::system("command -v assimp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    std::vector<std::array<unsigned, 4>> faces;
    std::vector<unsigned> idx;
    // All five faces use the same three vertices, so a reader that merged duplicates would give a
    // different count. With the one face of B the total is 6.
    for (unsigned i = 0; i < 5; ++i) {
        faces.push_back({0, 1, 2, 0});
        idx.push_back(i);
    }
    const std::string path = Write("five.3ds", File(Object("A", kTriangle + Faces(faces, MtrlList("M", idx))) +
                                                    Object("B", kTriangle + Faces({{{0, 1, 2, 0}}}, "")) +
                                                    Chunk(0xAFFF, Chunk(0xA000, Name("M")))));
    CModel m;
    m.Read3DS(path);
    size_t ours = 0;
    for (const CMesh& mesh : m.meshes)
        ours += mesh.faces.size();
    // Error output is merged in, so a failed run shows its reason in the assertion message.
    const std::string out = RunCommand("assimp info '" + path + "' 2>&1").out;
    const size_t at = out.find("Faces:");
    ASSERT_NE(at, std::string::npos) << out;
    // Adding 6 steps over the word "Faces:", and strtoul skips the blanks before the number.
    EXPECT_EQ(std::strtoul(out.c_str() + at + 6, nullptr, 10), ours) << out;
}

} // namespace
