// The settings keys of the Oru namespace's own values.
#pragma once

class CESetObj;

namespace Oru {

// Reads or writes "ImgInd" (imgInd).
void Settings(CESetObj& obj);

} // namespace Oru
