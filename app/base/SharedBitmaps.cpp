// The shared bitmaps' DCs, the bitmaps selected into them, and their loading.
#include "app/base/SharedBitmaps.h"

#include <map>
#include <memory>
#include <utility>

#include "core/base/OruReport.h"

namespace {

// The bitmaps selected into the shared DCs, one per DC: defined before the DCs so they outlive them at exit.
std::map<const CDC*, std::unique_ptr<CBitmap>>& SelectedBitmaps()
{
    static std::map<const CDC*, std::unique_ptr<CBitmap>> bitmaps;
    return bitmaps;
}
const bool s_selectedBitmapsFirst = (SelectedBitmaps(), true);

} // namespace

CDC CSharedBitmaps::s_logo, CSharedBitmaps::s_splash, CSharedBitmaps::s_status, CSharedBitmaps::s_varnoch,
    CSharedBitmaps::s_grad4, CSharedBitmaps::s_grad6, CSharedBitmaps::s_tabOn, CSharedBitmaps::s_tabOff,
    CSharedBitmaps::s_tabHigh, CSharedBitmaps::s_tilAvi, CSharedBitmaps::s_logoAvi;

void CSharedBitmaps::Load(CDC& dc, uint32_t id)
{
    std::unique_ptr<CBitmap>& bmp = SelectedBitmaps()[&dc];
    dc.DeleteDC();
    bmp = std::make_unique<CBitmap>();
    if (!dc.CreateCompatibleDC(nullptr))
        return;
    if (bmp->LoadBitmap(id))
        dc.SelectObject(bmp.get());
    else
        Oru::Console(1, "Interface bitmap %u is missing", id);
}

void CSharedBitmaps::LoadFramework(short livery)
{
    const std::pair<CDC*, uint32_t> shared[] = {
        {&s_varnoch, kBmpVarnoch}, {&s_grad4, kBmpGrad4},
        {&s_grad6, kBmpGrad6},     {&s_tabOn, kBmpTabOn},
        {&s_tabOff, kBmpTabOff},   {&s_tabHigh, kBmpTabHigh},
        {&s_tilAvi, kBmpTilAvi},   {&s_logoAvi, livery == 1 ? kBmpLogoAviEdition : kBmpLogoAvi},
    };
    for (const auto& [dc, id] : shared)
        Load(*dc, id);
}
