// libFuzzer target: the settings file's reader and every kind of item read back from it, and the
// archive's string and number readers, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "core/settings/ESet.h"
#include "platform/sys/Archive.h"

namespace {

int* Lookup(const std::string& name)
{
    static int target;
    return name.size() % 2 ? &target : nullptr;
}

void ReadEveryWay(CESetObj& obj, const std::string& key)
{
    int i = 0;
    unsigned int u = 0;
    unsigned long ul = 0;
    unsigned char uc = 0;
    char c = 0;
    short s = 0;
    unsigned short us = 0;
    float f = 0;
    double d = 0;
    std::string text;
    CV3 v;
    CMat m;
    int* p = nullptr;
    obj.Item(key, i);
    obj.Item(key, u);
    obj.Item(key, ul);
    obj.Item(key, uc);
    obj.Item(key, c);
    obj.Item(key, s);
    obj.Item(key, us);
    obj.Item(key, f);
    obj.Item(key, d);
    obj.Item(key, text);
    obj.Item(key, v);
    obj.Item(key, m);
    obj.Item(key, p, Lookup);
}

} // namespace

// The first byte chooses: odd reads the rest as an archive of strings and numbers, even as a
// settings file whose every item is then read as every type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        CArchive ar(data + 1, size - 1);
        std::string s;
        while (!ar.Failed()) {
            ar.ReadString(s);
            ar.ReadU32();
            ar.ReadDouble();
        }
        return 0;
    }
    CESet set(0);
    set.LoadText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    for (COruPtr* cp = set.GetHeadPos(); cp;) {
        CESetCol* col = set.GetNext(cp);
        for (COruPtr* op = col->GetHeadPos(); op;) {
            CESetObj* obj = col->GetNext(op);
            for (COruPtr* ip = obj->GetHeadPos(); ip;) {
                const std::string key = obj->GetNext(ip)->key;
                ReadEveryWay(*obj, key);
            }
            ReadEveryWay(*obj, "missing");
        }
    }
    return 0;
}
