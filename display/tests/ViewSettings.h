// The settings objects of the view tests: the keys a view writes after the base display's, and a loading copy of what it wrote with some values replaced.
#pragma once

#include "core/settings/ESet.h"

#include <string>
#include <utility>
#include <vector>

namespace ViewSettings {

// The keys an object holds, in order, after the base display's (whose last is "ImgName"); none when the
// base's are missing.
inline std::vector<std::string> OwnKeys(const CESetObj& o)
{
    std::vector<std::string> keys;
    bool own = false;
    for (COruPtr* p = o.GetHeadPos(); p;) {
        const CESetItm* it = o.GetNext(p);
        if (own)
            keys.push_back(it->key);
        own = own || it->key == "ImgName";
    }
    return keys;
}

// A loading object with the items of a stored one, some of them replaced.
struct Reloaded {
    explicit Reloaded(const CESetObj& stored, const std::vector<std::pair<std::string, std::string>>& changes = {})
        : set(0)
    {
        obj = set.AddCol("C")->AddObj("O", "T");
        for (COruPtr* p = stored.GetHeadPos(); p;) {
            const CESetItm* it = stored.GetNext(p);
            std::string value = it->value;
            for (const auto& [k, v] : changes)
                if (k == it->key)
                    value = v;
            obj->AddTail(new CESetItm(it->key, value));
        }
    }
    CESet set;
    CESetObj* obj;
};

} // namespace ViewSettings
