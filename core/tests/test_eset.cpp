// Tests of the settings tree: item formats in both directions, key search order and the settings file.
#include "core/base/OruReport.h"
#include "core/base/SafeVal.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "core/settings/ESet.h"
#include "platform/sys/TextFile.h"
#include "platform/sys/tests/Command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <random>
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
        for (const std::string& f : Files())
            unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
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
        for (const auto& [k, v] : items)
            obj->AddTail(new CESetItm(k, v));
    }
    CESet set;
    CESetObj* obj;
};

// The value texts a storing object holds, in order.
std::vector<std::string> Values(const CESetObj& o)
{
    std::vector<std::string> v;
    for (COruPtr* p = o.GetHeadPos(); p;)
        v.push_back(o.GetNext(p)->value);
    return v;
}

// The keys and value texts an object holds, in order.
std::vector<std::pair<std::string, std::string>> KeysAndValues(const CESetObj& o)
{
    std::vector<std::pair<std::string, std::string>> kv;
    for (COruPtr* p = o.GetHeadPos(); p;) {
        const CESetItm* it = o.GetNext(p);
        kv.emplace_back(it->key, it->value);
    }
    return kv;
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
    unsigned long ulWide = 0x123456789ul; // only the low 32 bits cross the file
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
    o->Item("p", ptr, LookupFixed); // pointers are never written
    o->Add("fmt", "%d-%s", 3, "x");

    const std::vector<std::string> expect = {
        "-7",
        "200",
        "A",
        "0xff",
        "0x23456789",
        "-300",
        "65535",
        "4000000000",
        "0.333333",
        "0.1",
        "0.333333333",
        "a \"b\"",
        "1.5, -2, 0.25",
        "1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3",
        "42",
        "2.5",
        "3-x",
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
    // What the note of a value not taken as written says after "O/k: ", null when it was taken.
    const char* said = nullptr;
};

template <class T> std::string ReadNum(CESetObj& o, T start)
{
    T v = start;
    o.Item("k", v);
    return std::to_string(v);
}

std::string ReadInt(CESetObj& o)
{
    return ReadNum<int>(o, 99);
}
std::string ReadUChar(CESetObj& o)
{
    return ReadNum<unsigned char>(o, 9);
}
std::string ReadULong(CESetObj& o)
{
    return ReadNum<unsigned long>(o, 9);
}
std::string ReadShort(CESetObj& o)
{
    return ReadNum<short>(o, 9);
}
std::string ReadUShort(CESetObj& o)
{
    return ReadNum<unsigned short>(o, 9);
}
std::string ReadUInt(CESetObj& o)
{
    return ReadNum<unsigned int>(o, 9);
}
std::string ReadFloat(CESetObj& o)
{
    return ReadNum<float>(o, 9);
}
std::string ReadDouble(CESetObj& o)
{
    return ReadNum<double>(o, 9);
}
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
std::string ReadRangedInt(CESetObj& o)
{
    int v = 7;
    o.Item("k", v, 1, 32);
    return std::to_string(v);
}
std::string ReadRangedDouble(CESetObj& o)
{
    double v = 1;
    o.Item("k", v, 0.0, 2.0);
    return std::to_string(v);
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
        {"int blank after", "-7 ", ReadInt, "99", "\"-7 \" is not a whole number: the value in force is kept"},
        {"int letter after", "7a", ReadInt, "99", "\"7a\" is not a whole number"},
        {"int blank before", " 7", ReadInt, "7"},
        {"int plus sign", "+7", ReadInt, "7"},
        {"int empty", "", ReadInt, "99", "\"\" is not a whole number"},
        {"int too large", "2147483648", ReadInt, "99", "\"2147483648\" is not a whole number"},
        {"int smallest", "-2147483648", ReadInt, "-2147483648"},
        {"uchar", "200", ReadUChar, "200"},
        {"uchar low 8 bits", "300", ReadUChar, "44", "300 is beyond 255: its low 8 bits, 44, are taken"},
        {"ulong hex", "0xff", ReadULong, "255"},
        {"ulong without prefix", "255", ReadULong, "9", "\"255\" is not a 0x number"},
        {"ulong upper-case prefix", "0XFF", ReadULong, "9", "is not a 0x number"},
        {"ulong largest", "0xFFFFFFFF", ReadULong, "4294967295"},
        {"ulong beyond 32 bits", "0x100000000", ReadULong, "9", "is not a 0x number"},
        {"short low 16 bits", "70000", ReadShort, "4464", "70000 is beyond 16 bits: its low 16 bits, 4464, are taken"},
        {"ushort low 16 bits", "65537", ReadUShort, "1", "65537 is beyond 65535: its low 16 bits, 1, are taken"},
        {"uint largest", "4294967295", ReadUInt, "4294967295"},
        {"uint minus wraps", "-1", ReadUInt, "4294967295"},
        {"float", "0.5", ReadFloat, "0.500000"},
        {"float decimal comma", "0,5", ReadFloat, "9.000000", "\"0,5\" is not a number"},
        {"double exponent", "1e3", ReadDouble, "1000.000000"},
        {"double blank after", "0.1 ", ReadDouble, "9.000000", "is not a number"},
        {"double not a number", "nan", ReadDouble, "9.000000", "\"nan\" is not a number"},
        {"double infinite", "-inf", ReadDouble, "9.000000", "is not a number"},
        {"double beyond its range", "1e999", ReadDouble, "9.000000", "\"1e999\" is not a number"},
        {"float beyond its range", "1e39", ReadFloat, "9.000000", "\"1e39\" is not a number"},
        {"char", "A", ReadChar, "65"},
        {"char Latin-1", "\xC3\xA9", ReadChar, "233"},
        {"char two", "AB", ReadChar, "63", "\"AB\" is not one character"},
        {"safe int", "12", ReadSafe, "12"},
        {"safe int refused", "12 ", ReadSafe, "99", "is not a whole number"},
        {"text verbatim", " a b ", ReadText, " a b "},
        {"text empty", "", ReadText, ""},
        {"vector with blanks", "1.5, -2, 0.25", ReadV3, "1.500000 -2.000000 0.250000"},
        {"vector without blanks", "1.5,-2,0.25", ReadV3, "1.500000 -2.000000 0.250000"},
        {"vector trailing text ignored", "1, 2, 3 m", ReadV3, "1.000000 2.000000 3.000000"},
        {"vector blank before comma", "1 ,2,3", ReadV3, "9.000000 9.000000 9.000000", "is not three numbers"},
        {"vector two numbers", "1, 2", ReadV3, "9.000000 9.000000 9.000000", "\"1, 2\" is not three numbers"},
        {"vector not a number", "1, nan, 3", ReadV3, "9.000000 9.000000 9.000000", "is not three numbers"},
        {"matrix twelve", "2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 7", ReadMat, "2.000000 7.000000"},
        {"matrix eleven", "2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1", ReadMat, "1.000000 0.000000",
         "\"2, 0, 0, 0, 0, 1, 0, 0, ...\" is not twelve numbers"},
        {"pointer NULL", "NULL", ReadPtr, "null"},
        {"pointer empty", "", ReadPtr, "null"},
        {"pointer looked up", "target", ReadPtr, "looked up"},
        {"char code 0 as written", "", ReadChar, "63"},
        {"ranged int inside", "5", ReadRangedInt, "5"},
        {"ranged int at INT_MAX", "2147483647", ReadRangedInt, "32", "2147483647 is outside 1 to 32: held to 32"},
        {"ranged int below", "-3", ReadRangedInt, "1", "-3 is outside 1 to 32: held to 1"},
        {"ranged int not a number", "many", ReadRangedInt, "7", "\"many\" is not a whole number"},
        {"ranged double above", "1e300", ReadRangedDouble, "2.000000", "1e+300 is outside 0 to 2: held to 2"},
        {"ranged double inside", "0.5", ReadRangedDouble, "0.500000"},
    };
    for (const ReadCase& k : cases) {
        SCOPED_TRACE(k.what);
        LoadingObj lo({{"k", k.text}});
        ASSERT_TRUE(lo.obj->IsLoading());
        EXPECT_EQ(k.read(*lo.obj), k.expect);
        // Read again: a value not taken is said once.
        k.read(*lo.obj);
        const std::vector<std::string>& said = lo.set.Replaced();
        if (!k.said) {
            EXPECT_TRUE(said.empty()) << said.front();
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("O/k: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(k.said), std::string::npos) << said[0];
    }

    // A missing key changes nothing, for every kind of item.
    LoadingObj none({{"other", "1"}});
    EXPECT_EQ(ReadInt(*none.obj), "99");
    EXPECT_EQ(ReadText(*none.obj), "old");
    EXPECT_EQ(ReadPtr(*none.obj), "unchanged");
    EXPECT_EQ(none.obj->GetCount(), 1); // a loading tree never gains items
}

TEST(ESetItem, KeySearchFollowsWrittenOrder)
{
    LoadingObj lo({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    CESetObj& o = *lo.obj;
    std::string v;
    // B after passing A, C at once, and A at once (the search wraps to the head).
    EXPECT_EQ(o.GetItm("B", v), 1);
    EXPECT_EQ(v, "2");
    EXPECT_EQ(o.GetItm("C", v), 1);
    EXPECT_EQ(v, "3");
    EXPECT_EQ(o.cursor, nullptr);
    EXPECT_EQ(o.GetItm("A", v), 1);
    EXPECT_EQ(v, "1");

    // A miss leaves value and cursor where they were.
    COruPtr* before = o.cursor;
    v = "kept";
    EXPECT_EQ(o.GetItm("Z", v), 0);
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(o.cursor, before);
    // Every search is one look into the index, in or out of order, hit or miss.
    EXPECT_EQ(o.SearchSteps(), 4u);

    // The same key twice gives the first value, then the second.
    LoadingObj dup({{"K", "first"}, {"K", "second"}});
    EXPECT_EQ(dup.obj->GetItm("K", v), 1);
    EXPECT_EQ(v, "first");
    EXPECT_EQ(dup.obj->GetItm("K", v), 1);
    EXPECT_EQ(v, "second");

    CESetObj empty;
    EXPECT_EQ(empty.GetItm("K", v), 0);
}

// The cursor search as the settings file has always done it: from the cursor (or the head), one
// item at a time, round to the head, each item at most once.
int CursorSearch(const CESetObj& o, COruPtr*& cursor, const std::string& key, std::string& value)
{
    COruPtr* start = cursor ? cursor : o.head;
    if (!start)
        return 0;
    COruPtr* pos = start;
    do {
        const CESetItm* itm = static_cast<const CESetItm*>(pos->data);
        pos = pos->next;
        if (itm->key == key) {
            value = itm->value;
            cursor = pos;
            return 1;
        }
        if (!pos)
            pos = o.head;
    } while (pos != start);
    return 0;
}

TEST(ESetItem, IndexedSearchAnswersAsTheCursorSearch)
{
    // Duplicate keys, keys read out of order, misses, items appended between reads, and a cursor
    // reset by the caller: the index must give the same value and leave the same cursor each time.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        LoadingObj lo({{"k0", "first"}});
        CESetObj& o = *lo.obj;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i)
            o.AddTail(new CESetItm("k" + std::to_string(rng() % 8), std::to_string(i)));
        COruPtr* refCursor = nullptr;
        for (int step = 0; step < 200; ++step) {
            const unsigned what = rng() % 20;
            if (what == 0) {
                o.AddTail(new CESetItm("k" + std::to_string(rng() % 10), "added" + std::to_string(step)));
                continue;
            }
            if (what == 1) {
                o.cursor = refCursor = nullptr;
                continue;
            }
            const std::string key = "k" + std::to_string(rng() % 10); // k8 and k9 are misses at first
            std::string got = "none", want = "none";
            const int hit = o.GetItm(key, got);
            ASSERT_EQ(hit, CursorSearch(o, refCursor, key, want)) << "round " << round << " step " << step;
            ASSERT_EQ(got, want) << key;
            ASSERT_EQ(o.cursor, refCursor) << key;
        }
    }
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

// Every collection and object of a tree, one line each in order, with the owners they name: "Col" and
// "Col/Obj type: key=value ... [data]".
std::vector<std::string> Outline(const CESet& set)
{
    std::vector<std::string> lines;
    for (COruPtr* c = set.GetHeadPos(); c;) {
        const CESetCol* col = set.GetNext(c);
        lines.push_back(col->name + (col->set == &set ? "" : " (owner lost)"));
        for (COruPtr* o = col->GetHeadPos(); o;) {
            const CESetObj* obj = col->GetNext(o);
            std::string line = col->name + "/" + obj->name + " " + obj->type + ":";
            for (const auto& [k, v] : KeysAndValues(*obj))
                line += " " + k + "=" + v;
            for (COruPtr* d = obj->lines.GetHeadPos(); d;)
                line += " [" + *obj->lines.GetNext(d) + "]";
            lines.push_back(line + (obj->col == col ? "" : " (owner lost)"));
        }
    }
    return lines;
}

// A save fills its tree from what its run made; what the file it replaces held and the run made nothing of
// (a window or a port collection of another start's level or mode) goes back unchanged, in the file's
// order, while everything the run made keeps the run's values.
TEST(ESetTree, KeepUnmadeWritesBackWhatTheRunMadeNothingOf)
{
    CESet run(1);
    {
        CESet file(0);
        ASSERT_EQ(file.LoadText("<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n"
                                "<Collection name=\"Options\">\r\n"
                                "<Object name=\"Main\" type=\"No Data\">\r\n<Flags val=\"1\"/>\r\n</Object>\r\n"
                                "</Collection>\r\n"
                                "<Collection name=\"Wnds\">\r\n"
                                "<Object name=\"Plan\" type=\"No Data\">\r\n<Zoom val=\"2\"/>\r\n</Object>\r\n"
                                "<Object name=\"Serial\" type=\"No Data\">\r\n<On val=\"1\"/>\r\n</Object>\r\n"
                                "<Object name=\"Task\" type=\"No Data\">\r\n<Ip val=\"a\"/>\r\n</Object>\r\n"
                                "<Object name=\"Task\" type=\"No Data\">\r\n<Ip val=\"b\"/>\r\n</Object>\r\n"
                                "<Object name=\"Hub\" type=\"Port\">\r\n<Id val=\"105\"/>\r\n"
                                "<Data>line one</Data>\r\n</Object>\r\n"
                                "<Object name=\"Old\" type=\"No Data\">\r\n<N val=\"1\"/>\r\n</Object>\r\n"
                                "<Object name=\"Old\" type=\"No Data\">\r\n<N val=\"2\"/>\r\n</Object>\r\n"
                                "</Collection>\r\n"
                                "<Collection name=\"SComm\">\r\n"
                                "<Object name=\"PC 0\" type=\"No Data\">\r\n<Decode val=\"4\"/>\r\n</Object>\r\n"
                                "</Collection>\r\n"
                                "<Collection name=\"Group\">\r\n"
                                "<Object name=\"A\" type=\"No Data\">\r\n<D val=\"a\"/>\r\n</Object>\r\n"
                                "<Object name=\"C\" type=\"No Data\">\r\n<D val=\"c\"/>\r\n</Object>\r\n"
                                "<Object name=\"B\" type=\"No Data\">\r\n<D val=\"b\"/>\r\n</Object>\r\n"
                                "</Collection>\r\n</Marlith>\r\n"),
                  "");
        // The run: no serial or hub window, no port collection, displays A and B only, a changed flag and
        // zoom, and one window named as the file's first "Task".
        run.AddCol("Options")->AddObj("Main", "No Data")->Add("Flags", "%d", 7);
        CESetCol* wnds = run.AddCol("Wnds");
        wnds->AddObj("Plan", "No Data")->Add("Zoom", "%d", 9);
        wnds->AddObj("Task", "No Data")->Add("Ip", "run");
        CESetCol* group = run.AddCol("Group");
        group->AddObj("A", "No Data")->Add("D", "run a");
        group->AddObj("B", "No Data")->Add("D", "run b");
        run.KeepUnmade(file);
    }
    const std::vector<std::string> want = {
        "Options",
        "Options/Main No Data: Flags=7",
        "Wnds",
        "Wnds/Plan No Data: Zoom=9",
        "Wnds/Serial No Data: On=1",
        "Wnds/Task No Data: Ip=run",
        "Wnds/Hub Port: Id=105 [line one]",
        "Wnds/Old No Data: N=1",
        "Wnds/Old No Data: N=2",
        "SComm",
        "SComm/PC 0 No Data: Decode=4",
        "Group",
        "Group/A No Data: D=run a",
        "Group/C No Data: D=c",
        "Group/B No Data: D=run b",
    };
    EXPECT_EQ(Outline(run), want);
    // The copies are the tree's own, read as any object is once the file they came from is gone.
    CESet again(0);
    TempDir dir;
    ASSERT_EQ(run.Save(dir.File("s.xml")), 1);
    ASSERT_EQ(again.Load(dir.File("s.xml")), 1);
    EXPECT_EQ(Outline(again), want);
    std::string value;
    ASSERT_NE(run.GetCol("SComm"), nullptr);
    EXPECT_EQ(run.GetCol("SComm")->GetObj("PC 0")->GetItm("Decode", value), 1);
    EXPECT_EQ(value, "4");
}

// "<Marlith date="Saturday, December 5, 2026 09:04:05" escapes="_xHHHH_">": English names, no padding
// blank, and the mark that the file's texts use the "_xHHHH_" escapes.
bool IsLongDateLine(const std::string& line)
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    char day[32] = {}, month[32] = {};
    int d = 0, y = 0, h = 0, mi = 0, se = 0;
    if (std::sscanf(line.c_str(), "<Marlith date=\"%31[A-Za-z], %31[A-Za-z] %d, %d %d:%d:%d", day, month, &d, &y, &h,
                    &mi, &se) != 7)
        return false;
    bool names = false;
    for (const char* n : kDays)
        for (const char* m : kMonths)
            names |= !std::strcmp(day, n) && !std::strcmp(month, m);
    char again[128];
    std::snprintf(again, sizeof again, "<Marlith date=\"%s, %s %d, %04d %02d:%02d:%02d\" escapes=\"_xHHHH_\">", day,
                  month, d, y, h, mi, se);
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
    const std::string tricky = "say \"hi\" <b> & &amp; \xCE\xA9 caf\xC3\xA9"; // quote, tags, ampersands, Omega, e-acute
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
    EXPECT_NE(raw.find("\t\t\t<tricky val=\"say &quot;hi&quot; &lt;b&gt; &amp; &amp;amp; &#937; caf&#233;\"/>\r\n"),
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
    for (COruPtr* p = o->lines.GetHeadPos(); p;)
        data.push_back(*o->lines.GetNext(p));
    EXPECT_EQ(data, (std::vector<std::string>{tricky, "", "a < b"}));
}

TEST(ESetFile, OldFilesLoadAsBefore)
{
    // Written by hand as older versions wrote: nothing escaped, LF and CR LF mixed, blanks for tabs.
    const std::string old = "\t<Collection name=\"Lost\">\r\n" // the first two lines are never read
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
    EXPECT_EQ(v, "&#xZZ; &amp &#0; &#55296;"); // malformed references stay as written
    EXPECT_TRUE(o->GetItm("Quote", v));
    EXPECT_EQ(v, "say "); // an unescaped quote still ends the value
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
    for (int i = 0; i < 5000; ++i)
        o->Add("key" + std::to_string(i), "%d", i);

    // The file-size limit makes the write fail part way through, as a full disk would.
    rlimit old{};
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
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"s.xml"}); // no temporary left behind

    EXPECT_EQ(big.Save(dir.File("missing/s.xml")), 0);
    CESet none(0);
    EXPECT_EQ(none.Load(dir.File("missing.xml")), 0);
}

// Texts that XML readers refused or changed when written raw, or that an escape could swallow.
const std::vector<std::pair<std::string, std::string>> kTrickyItems = {
    {"Degree", "12\xC2\xB0"},
    {"Omega", "\xCE\xA9"},
    {"Kanji", "\xE6\xBC\xA2"},
    {"Emoji", "\xF0\x9F\x98\x80"},
    {"Tab", "a\tb"},
    {"Ctrl", std::string("x\x01y\x1F", 4)},
    {"Nul", std::string("a\0b", 3)},
    {"NotAChar", "\xEF\xBF\xBF"}, // U+FFFF, which XML 1.0 cannot hold even as a reference
    {"Escaped", "_x0041_"},
    {"EscapedLong", "_x0001F600_ and _x_ and _x005F_ and _xABC_ and _x"},
    {"Specials", "& < > \""},
    {"Lines", "one\r\ntwo\n"},
    {"Delete", "\x7F"},
    {"key with space", "spaced"},
    {"1digit", "digit"},
    {"", "empty key"},
    {"_", "underscore"},
    {"_x_", "looks empty"},
    {"a:b", "colon"},
    {"caf\xC3\xA9", "latin key"},
    {"x.y-z_0", "plain name"},
    {"Twin", "first"},
    {"Twin", "second"},
};

TEST(ESetFile, OutsideReadersTakeTheFileAndEveryTextComesBack)
{
    TempDir dir;
    const std::string path = dir.File("s.xml");
    {
        CESet set;
        CESetObj* o = set.AddCol("Col \xC2\xB0 _x0041_")->AddObj("Obj\t\x02", "T\xE6\xBC\xA2");
        for (const auto& [k, v] : kTrickyItems) {
            std::string value = v;
            o->Item(k, value);
        }
        o->Data("%s", "data \x01 \xC2\xB0 _x0041_ <");
        ASSERT_EQ(set.Save(path), 1);
    }
    const std::string raw = ReadBytes(path);
    for (unsigned char c : raw)
        ASSERT_TRUE(c < 0x80) << "only ASCII goes into the file";
    EXPECT_NE(raw.find("<key_x0020_with_x0020_space val=\"spaced\"/>"), std::string::npos) << raw;
    EXPECT_NE(raw.find("<Tab val=\"a&#9;b\"/>"), std::string::npos);
    EXPECT_NE(raw.find("<Ctrl val=\"x_x0001_y_x001F_\"/>"), std::string::npos);
    EXPECT_NE(raw.find("<Escaped val=\"_x005F_x0041_\"/>"), std::string::npos);

    // Outside readers: libxml2 and Python's ElementTree (which also checks namespaces).
    auto [lint, lintRc] = RunCommand("xmllint --noout '" + path + "' 2>&1");
    EXPECT_EQ(lintRc, 0) << lint;
    auto [py, pyRc] =
        RunCommand("python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                   "print(r.find('Collection/Object/Degree').get('val'), r.find('Collection/Object/Kanji').get('val'), "
                   "r.find('Collection/Object/Tab').get('val') == 'a\\tb', len(r.find('Collection/Object')))\" '" +
                   path + "' 2>&1");
    EXPECT_EQ(pyRc, 0) << py;
    // The values the reader sees are ours: a reference is the character, a tab stays a tab.
    EXPECT_EQ(py, "12\xC2\xB0 \xE6\xBC\xA2 True " + std::to_string(kTrickyItems.size() + 1) + "\n");

    CESet set(0);
    ASSERT_EQ(set.Load(path), 1);
    ASSERT_NE(set.GetCol("Col \xC2\xB0 _x0041_"), nullptr);
    CESetObj* o = set.GetCol("Col \xC2\xB0 _x0041_")->GetObj("Obj\t\x02");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, "T\xE6\xBC\xA2");
    const auto back = KeysAndValues(*o);
    EXPECT_EQ(back, kTrickyItems);
    ASSERT_EQ(o->lines.GetCount(), 1);
    EXPECT_EQ(*o->lines.GetHead(), "data \x01 \xC2\xB0 _x0041_ <");
}

TEST(ESetFile, FileOfThePreviousWriterLoadsUnchanged)
{
    // Saved by the writer before it escaped tabs, controls, keys and characters above 127: raw
    // Latin-1, a raw tab and control character, keys that are no XML names.
    CESet set(0);
    ASSERT_EQ(set.Load(ESET_TEST_DATA "/settings_old_writer.xml"), 1);
    ASSERT_EQ(set.GetCount(), 1);
    CESetCol* c = set.GetCol("Wnds \xC2\xB0");
    ASSERT_NE(c, nullptr);
    CESetObj* o = c->GetObj("Main");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, "No Data");
    const auto back = KeysAndValues(*o);
    // What that writer's own reader gave: the key with a space and the empty key are lost, and a
    // literal "_x0041_" stays as written in a file that does not announce the escapes.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Degree", "12\xC2\xB0"}, {"Omega", "\xCE\xA9"},  {"Kanji", "\xE6\xBC\xA2"}, {"Tab", "a\tb"},
        {"Ctrl", "x\x01y"},       {"Escaped", "_x0041_"}, {"Specials", "& < > \""},  {"Lines", "one\r\ntwo"},
        {"1digit", "digit"},      {"Range", "1500"},
    };
    EXPECT_EQ(back, want);
    ASSERT_EQ(o->lines.GetCount(), 1);
    EXPECT_EQ(*o->lines.GetHead(), "free \xC2\xB0 text");
}

// Collects the general console's lines while it lives.
class ConsoleLines {
public:
    ConsoleLines()
    {
        m_old = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Console)
                lines.push_back(r.text);
        });
    }
    ~ConsoleLines() { Oru::SetReportHook(m_old); }
    std::vector<std::string> lines;

private:
    Oru::ReportHook m_old;
};

TEST(ESetFile, DamagedFileIsReportedAndKeepsOnlyWhatWasWhole)
{
    TempDir dir;
    std::string whole;
    {
        CESet set;
        CESetObj* o = set.AddCol("Wnds")->AddObj("Main", "No Data");
        int gain = 40, range = 1500;
        std::string name = "left";
        o->Item("Gain", gain);
        o->Item("Range", range);
        o->Item("Name", name);
        o->Data("%s", "free text");
        ASSERT_EQ(set.Save(dir.File("whole.xml")), 1);
        whole = ReadBytes(dir.File("whole.xml"));
    }
    std::mt19937 rng(99);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = char(rng());
    const size_t cutAt = whole.find("<Range val=\"15") + std::strlen("<Range val=\"15");
    const size_t nameLine = whole.find("\t\t\t<Name");

    struct Case {
        const char* what;
        std::string bytes;
        int gain; // -1: not loaded
        int range;
        const char* damage; // what the console line says, null when the file is whole
    };
    const Case cases[] = {
        {"whole", whole, 40, 1500, nullptr},
        {"random bytes", noise, -1, -1, "closing </Marlith>"},
        {"root without items", "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n</Marlith>\r\n", -1, -1,
         "no settings"},
        {"cut inside a value", whole.substr(0, cutAt), 40, -1, "closing </Marlith>"},
        {"cut after an item line", whole.substr(0, nameLine), 40, 1500, "closing </Marlith>"},
        {"value without its quote", whole.substr(0, cutAt) + "00/>\r\n" + whole.substr(nameLine), 40, -1, nullptr},
        {"empty file", "", -1, -1, "closing </Marlith>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("s.xml");
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            std::fclose(f);
        }
        ConsoleLines console;
        CESet set(0);
        EXPECT_EQ(set.Load(path), 1); // the file was read: the caller raises no alarm
        EXPECT_EQ(set.Damage().empty(), c.damage == nullptr);
        int gain = -1, range = -1;
        if (CESetCol* col = set.GetCol("Wnds"))
            if (CESetObj* o = col->GetObj("Main")) {
                o->Item("Gain", gain);
                o->Item("Range", range);
            }
        EXPECT_EQ(gain, c.gain);
        EXPECT_EQ(range, c.range);
        if (!c.damage) {
            EXPECT_TRUE(console.lines.empty()) << console.lines.front();
        } else {
            ASSERT_EQ(console.lines.size(), 1u);
            EXPECT_NE(console.lines[0].find(path), std::string::npos) << console.lines[0];
            EXPECT_NE(console.lines[0].find("damaged"), std::string::npos) << console.lines[0];
            EXPECT_NE(console.lines[0].find(c.damage), std::string::npos) << console.lines[0];
        }
    }
}

} // namespace

namespace {

// A line far longer than any setting (an edited or hostile file: 40 MB of one value) is skipped whole and said
// with its number; what stands around it loads.
TEST(ESetFile, ALineTooLongForASettingIsSkippedAndSaid)
{
    const std::string huge = "\t\t\t<Name val=\"" + std::string(40 << 20, '&') + "\"/>\r\n";
    const std::string file = "<?xml version=\"1.0\" ?>\r\n<Marlith date=\"\">\r\n\t<Collection name=\"Wnds\">\r\n"
                             "\t\t<Object name=\"Main\" type=\"No Data\">\r\n\t\t\t<Gain val=\"40\"/>\r\n" +
                             huge + "\t\t\t<Range val=\"1500\"/>\r\n\t\t</Object>\r\n\t</Collection>\r\n</Marlith>\r\n";
    CESet set(0);
    EXPECT_EQ(set.LoadText(file), "");
    CESetObj* o = set.GetCol("Wnds")->GetObj("Main");
    ASSERT_NE(o, nullptr);
    int gain = 0, range = 0;
    std::string name = "kept";
    o->Item("Gain", gain);
    o->Item("Name", name);
    o->Item("Range", range);
    EXPECT_EQ(gain, 40);
    EXPECT_EQ(range, 1500);
    EXPECT_EQ(name, "kept");
    ASSERT_EQ(set.Replaced().size(), 1u);
    EXPECT_EQ(set.Replaced()[0], "line 6: " + std::to_string(huge.size() - 2) + " bytes long, skipped");
}

} // namespace

namespace {

// The lines of a saved file after its date line, which a second save a second later writes anew.
std::string AfterDateLine(const std::string& bytes)
{
    const size_t first = bytes.find("\r\n");
    const size_t second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
    return second == std::string::npos ? std::string() : bytes.substr(second + 2);
}

// Each key and value comes back as written, and a second save writes the file of the first: an underscore
// that begins an escape only as written (before an escaped or referenced character) is escaped itself.
TEST(ESetFile, EveryTextComesBackTheSameAtEverySave)
{
    const std::vector<std::pair<std::string, std::string>> items = {
        {"a_x y", "blank escaped after _x"},
        {"v", std::string("v_x\x01") + "end"},
        {"_x\x01", "key of an underscore, x and a control"},
        {"digits", std::string("_x0041\x01")},    // the control's escape ends what reads as "_x0041_"
        {"long", std::string("_x0001F600\x02")},  // ... or as an eight-digit sequence
        {"twice", std::string("__x\x01_x\x02_")}, // underscores in a row, each judged on what follows it
        {"ref", "_x&_x<_x\"_x\xC3\xA9"},          // references after _x
        {"_x0041_ ", "key: a literal sequence before a blank"},
        {"quote", "say \"hi\" \"\""}, // raw quotes in the value
        {"end", "_x"},
    };
    TempDir dir;
    const std::string path = dir.File("s.xml");
    {
        CESet set;
        CESetObj* o = set.AddCol("_x\x01")->AddObj("_x \"name\"", "_x\tT");
        for (const auto& [k, v] : items)
            o->AddTail(new CESetItm(k, v));
        o->Data("%s", "_x\x01 <b> \"_x");
        ASSERT_EQ(set.Save(path), 1);
    }
    const std::string first = ReadBytes(path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "load of the second save");
        CESet set(0);
        ASSERT_EQ(set.Load(path), 1);
        EXPECT_TRUE(set.Damage().empty()) << set.Damage();
        EXPECT_TRUE(set.Replaced().empty()) << set.Replaced().front();
        ASSERT_NE(set.GetCol("_x\x01"), nullptr);
        CESetObj* o = set.GetCol("_x\x01")->GetObj("_x \"name\"");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->type, "_x\tT");
        EXPECT_EQ(KeysAndValues(*o), items);
        ASSERT_EQ(o->lines.GetCount(), 1);
        EXPECT_EQ(*o->lines.GetHead(), "_x\x01 <b> \"_x");
        // Written again from what was read: the same file.
        ASSERT_EQ(set.Save(path), 1);
        EXPECT_EQ(AfterDateLine(ReadBytes(path)), AfterDateLine(first));
    }
}

// What the reader cannot take as written (hand-made or hostile lines) is said, each run of lines once, and
// the rest of the file loads; what was taken then saves and loads without a word.
TEST(ESetFile, LinesNotTakenAsWrittenAreSaid)
{
    const std::string file = "<?xml version=\"1.0\" ?>\r\n"
                             "<Marlith date=\"\" escapes=\"_xHHHH_\">\r\n"
                             "\t<Collection name=\"Wnds\">\r\n"
                             "\t\t<Object name=\"a\"b\" type=\"T\">\r\n"
                             "\t\t\t<Gain val=\"1\"/>\r\n"
                             "\t\t</Object>\r\n"
                             "\r\n"
                             "\t\t<Object name=\"Main\" type=\"No Data\">\r\n"
                             "\t\t\t<Range val=\"1500\"/>\r\n"
                             "\t\t\t<Quote val=\"say \"hi\"\"/>\r\n"
                             "\t\t\t<Spaced val=\"v\" />\r\n"
                             "\t\t\t<key with space val=\"spaced\"/>\r\n"
                             "\t\t\t<Data>a<b</Data>\r\n"
                             "\t\t</Object>\r\n"
                             "\t</Collection>\r\n"
                             "\t<Collection name=\"x\"y\">\r\n"
                             "\t\t<Object name=\"O\" type=\"T\">\r\n"
                             "\t\t</Object>\r\n"
                             "\t</Collection>\r\n"
                             "</Marlith>\r\n";
    CESet set(0);
    EXPECT_EQ(set.LoadText(file), "");
    const std::vector<std::string> said = {
        "lines 4 to 6 not read, skipped from: <Object name=\"a\"b\" type=...",
        "Main/Quote: the value ends at a raw quote: \"say \" is taken, what follows (hi\"\") is lost",
        "line 12 not read, skipped: <key with space val=\"spa...",
        "line 13: Main: the data line ends at a raw '<': \"a\" is taken, what follows (<b) is lost",
        "lines 16 to 19 not read, skipped from: <Collection name=\"x\"y\">",
    };
    EXPECT_EQ(set.Replaced(), said);
    CESetObj* o = set.GetCol("Wnds")->GetObj("Main");
    ASSERT_NE(o, nullptr);
    const std::vector<std::pair<std::string, std::string>> taken = {
        {"Range", "1500"}, {"Quote", "say "}, {"Spaced", "v"}};
    EXPECT_EQ(KeysAndValues(*o), taken);
    EXPECT_EQ(set.GetCol("Wnds")->GetCount(), 1);

    TempDir dir;
    ASSERT_EQ(set.Save(dir.File("s.xml")), 1);
    CESet again(0);
    ASSERT_EQ(again.Load(dir.File("s.xml")), 1);
    EXPECT_TRUE(again.Replaced().empty()) << again.Replaced().front();
    EXPECT_EQ(KeysAndValues(*again.GetCol("Wnds")->GetObj("Main")), taken);
}

} // namespace
