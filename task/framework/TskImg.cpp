// CTskImg: sizing of the cell buffer.
#include "task/framework/TskImg.h"

#include "core/base/EUtil.h"

// Owns one block of 32-bit cells that SetSize reallocates or frees and the destructor releases, so
// cells may only hold EUtil memory.
CTskImg::~CTskImg()
{
    EUtil::FreeIt(cells);
}

void CTskImg::SetSize(unsigned w, unsigned h)
{
    if (w == width && h == height)
        return;
    if (w && h) {
        cells = static_cast<uint32_t*>(EUtil::Realloc(cells, sizeof(uint32_t) * size_t(w) * h));
    } else {
        EUtil::FreeIt(cells);
        cells = nullptr;
    }
    width = w;
    height = h;
}
