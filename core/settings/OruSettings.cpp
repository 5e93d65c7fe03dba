// The settings keys of the Oru namespace's own values.
#include "core/settings/OruSettings.h"

#include "core/base/Oru.h"
#include "core/settings/ESet.h"

namespace Oru {

void Settings(CESetObj& obj)
{
    obj.Item("ImgInd", imgInd);
}

} // namespace Oru
