// Tests of the settings tree: item formats in both directions, key search order and the settings file.
#include "core/settings/ESet.h"
#include "core/math/Mat.h"
#include "core/base/SafeVal.h"
#include "core/math/V3.h"
#include "platform/sys/TextFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh folder per test, removed with its files afterwards.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/eset_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        for (const std::string& f : Files()) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    std::string File(const char* name) const { return path + "/" + name; }

    std::string path;
};

std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    Sys::ReadFileBytes(path, bytes);
    return bytes;
}

// A loading tree holding one object with the given items.
struct LoadingObj {
    explicit LoadingObj(std::initializer_list<std::pair<std::string, std::string>> items) : set(0)
    {
        obj = set.AddCol("C")->AddObj("O", "T");
        for (const auto& [k, v] : items) obj->AddTail(new CESetItm(k, v));
    }
    CESet set;
    CESetObj* obj;
};

// The value texts a storing object holds, in order.
std::vector<std::string> Values(const CESetObj& o)
{
    std::vector<std::string> v;
    for (COruPtr* p = o.GetHeadPos(); p;) v.push_back(o.GetNext(p)->value);
    return v;
}

int* LookupFixed(const std::string& text)
{
    static int target = 0;
    return text == "target" ? &target : nullptr;
}

TEST(ESetItem, WrittenForms)
{
    CESet set;
    CESetObj* o = set.AddCol("C")->AddObj("O", "T");
    ASSERT_TRUE(o->IsStoring());
    int i = -7;
    unsigned char uc = 200;
    char c = 'A';
    unsigned long ul = 255;
    unsigned long ulWide = 0x123456789ul;  // only the low 32 bits cross the file
    short s = -300;
    unsigned short us = 65535;
    unsigned int ui = 4000000000u;
    float third = 1.0f / 3.0f;
    double tenth = 0.1, dthird = 1.0 / 3.0;
    std::string text = "a \"b\"";
    CV3 v(1.5, -2, 0.25);
    CMat m;
    m.Ident();
    m.Translate(1, 2, 3);
    CSafeInt si(42);
    CSafeDbl sd(2.5);
    int* ptr = nullptr;

    o->Item("i", i);
    o->Item("uc", uc);
    o->Item("c", c);
    o->Item("ul", ul);
    o->Item("ulw", ulWide);
    o->Item("s", s);
    o->Item("us", us);
    o->Item("ui", ui);
    o->Item("f", third);
    o->Item("d1", tenth);
    o->Item("d3", dthird);
    o->Item("str", text);
    o->Item("v", v);
    o->Item("m", m);
    o->Item("si", si);
    o->Item("sd", sd);
    o->Item("p", ptr, LookupFixed);  // pointers are never written
    o->Add("fmt", "%d-%s", 3, "x");

    const std::vector<std::string> expect = {
        "-7", "200", "A", "0xff", "0x23456789", "-300", "65535", "4000000000", "0.333333", "0.1", "0.333333333",
        "a \"b\"", "1.5, -2, 0.25", "1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3", "42", "2.5", "3-x",
    };
    EXPECT_EQ(Values(*o), expect);
}

// Each case loads one item "k" holding text into a variable that starts at a known value, and
// shows what the variable holds afterwards.
struct ReadCase {
    const char* what;
    const char* text;
    std::string (*read)(CESetObj&);
    const char* expect;
};

template <class T>
std::string ReadNum(CESetObj& o, T start)
{
    T v = start;
    o.Item("k", v);
    return std::to_string(v);
}

std::string ReadInt(CESetObj& o) { return ReadNum<int>(o, 99); }
std::string ReadUChar(CESetObj& o) { return ReadNum<unsigned char>(o, 9); }
std::string ReadULong(CESetObj& o) { return ReadNum<unsigned long>(o, 9); }
std::string ReadShort(CESetObj& o) { return ReadNum<short>(o, 9); }
std::string ReadUShort(CESetObj& o) { return ReadNum<unsigned short>(o, 9); }
std::string ReadUInt(CESetObj& o) { return ReadNum<unsigned int>(o, 9); }
std::string ReadFloat(CESetObj& o) { return ReadNum<float>(o, 9); }
std::string ReadDouble(CESetObj& o) { return ReadNum<double>(o, 9); }
std::string ReadChar(CESetObj& o)
{
    char v = '?';
    o.Item("k", v);
    return std::to_string(int(static_cast<unsigned char>(v)));
}
std::string ReadSafe(CESetObj& o)
{
    CSafeInt v(99);
    o.Item("k", v);
    return std::to_string(v.Get());
}
std::string ReadText(CESetObj& o)
{
    std::string v = "old";
    o.Item("k", v);
    return v;
}
std::string ReadV3(CESetObj& o)
{
    CV3 v(9, 9, 9);
    o.Item("k", v);
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}
std::string ReadMat(CESetObj& o)
{
    CMat m;
    m.Ident();
    o.Item("k", m);
    return std::to_string(m.m[0][0]) + " " + std::to_string(m.m[2][3]);
}
std::string ReadPtr(CESetObj& o)
{
    static int other = 0;
    int* p = &other;
    o.Item("k", p, LookupFixed);
    return p == nullptr ? "null" : p == &other ? "unchanged" : "looked up";
}

TEST(ESetItem, ReadRules)
{
    const ReadCase cases[] = {
        {"int", "-7", ReadInt, "-7"},
        {"int blank after", "-7 ", ReadInt, "99"},
        {"int letter after", "7a", ReadInt, "99"},
        {"int blank before", " 7", ReadInt, "7"},
        {"int plus sign", "+7", ReadInt, "7"},
        {"int empty", "", ReadInt, "99"},
        {"int too large", "2147483648", ReadInt, "99"},
        {"int smallest", "-2147483648", ReadInt, "-2147483648"},
        {"uchar", "200", ReadUChar, "200"},
        {"uchar low 8 bits", "300", ReadUChar, "44"},
        {"ulong hex", "0xff", ReadULong, "255"},
        {"ulong without prefix", "255", ReadULong, "9"},
        {"ulong upper-case prefix", "0XFF", ReadULong, "9"},
        {"ulong largest", "0xFFFFFFFF", ReadULong, "4294967295"},
        {"ulong beyond 32 bits", "0x100000000", ReadULong, "9"},
        {"short low 16 bits", "70000", ReadShort, "4464"},
        {"ushort low 16 bits", "65537", ReadUShort, "1"},
        {"uint largest", "4294967295", ReadUInt, "4294967295"},
        {"uint minus wraps", "-1", ReadUInt, "4294967295"},
        {"float", "0.5", ReadFloat, "0.500000"},
        {"float decimal comma", "0,5", ReadFloat, "9.000000"},
        {"double exponent", "1e3", ReadDouble, "1000.000000"},
        {"double blank after", "0.1 ", ReadDouble, "9.000000"},
        {"char", "A", ReadChar, "65"},
        {"char Latin-1", "\xC3\xA9", ReadChar, "233"},
        {"char two", "AB", ReadChar, "63"},
        {"safe int", "12", ReadSafe, "12"},
        {"safe int refused", "12 ", ReadSafe, "99"},
        {"text verbatim", " a b ", ReadText, " a b "},
        {"text empty", "", ReadText, ""},
        {"vector with blanks", "1.5, -2, 0.25", ReadV3, "1.500000 -2.000000 0.250000"},
        {"vector without blanks", "1.5,-2,0.25", ReadV3, "1.500000 -2.000000 0.250000"},
        {"vector trailing text ignored", "1, 2, 3 m", ReadV3, "1.000000 2.000000 3.000000"},
        {"vector blank before comma", "1 ,2,3", ReadV3, "9.000000 9.000000 9.000000"},
        {"vector two numbers", "1, 2", ReadV3, "9.000000 9.000000 9.000000"},
        {"matrix twelve", "2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 7", ReadMat, "2.000000 7.000000"},
        {"matrix eleven", "2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1", ReadMat, "1.000000 0.000000"},
        {"pointer NULL", "NULL", ReadPtr, "null"},
        {"pointer empty", "", ReadPtr, "null"},
        {"pointer looked up", "target", ReadPtr, "looked up"},
    };
    for (const ReadCase& k : cases) {
        SCOPED_TRACE(k.what);
        LoadingObj lo({{"k", k.text}});
        ASSERT_TRUE(lo.obj->IsLoading());
        EXPECT_EQ(k.read(*lo.obj), k.expect);
    }

    // A missing key changes nothing, for every kind of item.
    LoadingObj none({{"other", "1"}});
    EXPECT_EQ(ReadInt(*none.obj), "99");
    EXPECT_EQ(ReadText(*none.obj), "old");
    EXPECT_EQ(ReadPtr(*none.obj), "unchanged");
    EXPECT_EQ(none.obj->GetCount(), 1);  // a loading tree never gains items
}

TEST(ESetItem, KeySearchFollowsWrittenOrder)
{
    LoadingObj lo({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    CESetObj& o = *lo.obj;
    std::string v;
    // B after passing A, C at once, and A at once (the search wraps to the head).
    EXPECT_EQ(o.GetItm("B", v), 1);
    EXPECT_EQ(v, "2");
    EXPECT_EQ(o.SearchSteps(), 2u);
    EXPECT_EQ(o.GetItm("C", v), 1);
    EXPECT_EQ(v, "3");
    EXPECT_EQ(o.cursor, nullptr);
    EXPECT_EQ(o.GetItm("A", v), 1);
    EXPECT_EQ(v, "1");
    EXPECT_EQ(o.SearchSteps(), 4u);

    // A miss looks at every item once and leaves the cursor where it was.
    COruPtr* before = o.cursor;
    v = "kept";
    EXPECT_EQ(o.GetItm("Z", v), 0);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(o.cursor, before);
    EXPECT_EQ(o.SearchSteps(), 7u);

    // The same key twice gives the first value, then the second.
    LoadingObj dup({{"K", "first"}, {"K", "second"}});
    EXPECT_EQ(dup.obj->GetItm("K", v), 1);
    EXPECT_EQ(v, "first");
    EXPECT_EQ(dup.obj->GetItm("K", v), 1);
    EXPECT_EQ(v, "second");

    CESetObj empty;
    EXPECT_EQ(empty.GetItm("K", v), 0);
}

TEST(ESetTree, CollectionsObjectsAndDirection)
{
    CESet set(0);
    CESetCol* a = set.AddCol("Wnds");
    set.AddCol("Wnds");
    EXPECT_EQ(set.GetCol("Wnds"), a);
    EXPECT_EQ(set.GetCol("wnds"), nullptr);
    EXPECT_EQ(a->set, &set);
    EXPECT_EQ(a->IsLoading(), 1);
    CESetObj* o = a->AddObj("Main", "No Data");
    a->AddObj("Main", "Other");
    EXPECT_EQ(a->GetObj("Main"), o);
    EXPECT_EQ(o->col, a);
    EXPECT_EQ(o->IsStoring(), 0);
    EXPECT_EQ(a->GetObj("main"), nullptr);
}

// "<Marlith date="Saturday, December 5, 2026 09:04:05">": English names, no padding blank.
bool IsLongDateLine(const std::string& line)
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                          "August", "September", "October", "November", "December"};
    char day[32] = {}, month[32] = {};
    int d = 0, y = 0, h = 0, mi = 0, se = 0;
    if (std::sscanf(line.c_str(), "<Marlith date=\"%31[A-Za-z], %31[A-Za-z] %d, %d %d:%d:%d", day, month, &d, &y, &h,
                    &mi, &se) != 7)
        return false;
    bool names = false;
    for (const char* n : kDays)
        for (const char* m : kMonths) names |= !std::strcmp(day, n) && !std::strcmp(month, m);
    char again[128];
    std::snprintf(again, sizeof again, "<Marlith date=\"%s, %s %d, %04d %02d:%02d:%02d\">", day, month, d, y, h, mi,
                  se);
    return names && d >= 1 && d <= 31 && line == again;
}

TEST(ESetFile, EmptyTreeIsThreeLines)
{
    TempDir dir;
    CESet set;
    ASSERT_EQ(set.Save(dir.File("s.xml")), 1);
    std::string bytes = ReadBytes(dir.File("s.xml"));
    // Every line ends in CR LF.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" ?>");
    EXPECT_TRUE(IsLongDateLine(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "</Marlith>");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST(ESetFile, EveryValueRoundTrips)
{
    TempDir dir;
    const std::string tricky = "say \"hi\" <b> & &amp; \xCE\xA9 caf\xC3\xA9";  // quote, tags, ampersands, Omega, e-acute
    const std::string twoLines = "one\r\ntwo";
    {
        CESet set;
        CESetObj* o = set.AddCol("Col \"1\"")->AddObj("Obj<1>", "T&T");
        std::string a = tricky, empty, lines = twoLines;
        double d = 1.0 / 3.0;
        o->Item("tricky", a);
        o->Item("empty", empty);
        o->Item("lines", lines);
        o->Item("d", d);
        o->Data("%s", tricky.c_str());
        o->Data("%s", "");
        o->Data("%s", "a < b");
        ASSERT_EQ(set.Save(dir.File("s.xml")), 1);
    }
    std::string raw = ReadBytes(dir.File("s.xml"));
    EXPECT_NE(raw.find("\t\t\t<tricky val=\"say &quot;hi&quot; &lt;b&gt; &amp; &amp;amp; &#937; caf\xE9\"/>\r\n"),
              std::string::npos)
        << raw;
    EXPECT_NE(raw.find("\t\t\t<empty val=\"\"/>\r\n"), std::string::npos);
    EXPECT_NE(raw.find("\t\t\t<Data></Data>\r\n"), std::string::npos);

    CESet set(0);
    ASSERT_EQ(set.Load(dir.File("s.xml")), 1);
    CESetCol* c = set.GetCol("Col \"1\"");
    ASSERT_NE(c, nullptr);
    CESetObj* o = c->GetObj("Obj<1>");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, "T&T");
    std::string a = "x", empty = "x", lines = "x";
    double d = 0;
    o->Item("tricky", a);
    o->Item("empty", empty);
    o->Item("lines", lines);
    o->Item("d", d);
    EXPECT_EQ(a, tricky);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(lines, twoLines);
    EXPECT_DOUBLE_EQ(d, 0.333333333);
    std::vector<std::string> data;
    for (COruPtr* p = o->lines.GetHeadPos(); p;) data.push_back(*o->lines.GetNext(p));
    EXPECT_EQ(data, (std::vector<std::string>{tricky, "", "a < b"}));
}

TEST(ESetFile, OldFilesLoadAsBefore)
{
    // Written by hand as older versions wrote: nothing escaped, LF and CR LF mixed, blanks for tabs.
    const std::string old =
        "\t<Collection name=\"Lost\">\r\n"  // the first two lines are never read
        "<Marlith date=\"Monday, March 4, 2024 10:00:00\">\n"
        "  <Collection name=\"Wnds\">\r\n"
        "    <Object name=\"Main\" type=\"No Data\">\r\n"
        "      <Amp val=\"A&B\"/>\n"
        "      <Bad val=\"&#xZZ; &amp &#0; &#55296;\"/>\r\n"
        "      <Quote val=\"say \"hi\"\"/>\r\n"
        "      <Latin val=\"caf\xE9\"/>\r\n"
        "      <Object name=\"Nested\" type=\"X\">\r\n"
        "      junk line\r\n"
        "      <Data>free text</Data>\r\n"
        "    </Object>\r\n"
        "    <Object name=\"\" type=\"T\">\r\n"
        "      <K val=\"v\"/>\r\n"
        "    </Object>\r\n"
        "  </Collection>\r\n"
        "</Marlith>\r\n";
    CESet set(0);
    set.LoadText(old);
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.GetCol("Lost"), nullptr);
    CESetCol* c = set.GetCol("Wnds");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetCount(), 2);
    CESetObj* o = c->GetObj("Main");
    ASSERT_NE(o, nullptr);
    std::string v;
    EXPECT_TRUE(o->GetItm("Amp", v));
    EXPECT_EQ(v, "A&B");
    EXPECT_TRUE(o->GetItm("Bad", v));
    EXPECT_EQ(v, "&#xZZ; &amp &#0; &#55296;");  // malformed references stay as written
    EXPECT_TRUE(o->GetItm("Quote", v));
    EXPECT_EQ(v, "say ");  // an unescaped quote still ends the value
    EXPECT_TRUE(o->GetItm("Latin", v));
    EXPECT_EQ(v, "caf\xC3\xA9");
    EXPECT_EQ(o->GetCount(), 4);
    ASSERT_EQ(o->lines.GetCount(), 1);
    EXPECT_EQ(*o->lines.GetHead(), "free text");
}

TEST(ESetFile, FailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.File("s.xml");
    {
        CESet small;
        small.AddCol("Old");
        ASSERT_EQ(small.Save(path), 1);
    }
    const std::string before = ReadBytes(path);

    CESet big;
    CESetObj* o = big.AddCol("New")->AddObj("O", "T");
    for (int i = 0; i < 5000; ++i) o->Add("key" + std::to_string(i), "%d", i);

    // The file-size limit makes the write fail part way through, as a full disk would.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = 8192;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    int saved = big.Save(path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"s.xml"});  // no temporary left behind

    EXPECT_EQ(big.Save(dir.File("missing/s.xml")), 0);
    CESet none(0);
    EXPECT_EQ(none.Load(dir.File("missing.xml")), 0);
}

}  // namespace
