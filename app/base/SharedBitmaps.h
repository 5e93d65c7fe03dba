// CSharedBitmaps: the bitmaps the frame, its bars, the splash and the captures copy from, and their loading.
#pragma once

#include <cstdint>

#include "platform/gui/DC.h"

class CSharedBitmaps {
public:
    CSharedBitmaps() = delete;

    // Bitmap and icon ids of the framework's own resources.
    static constexpr uint32_t kBmpGrad4 = 23000, kBmpLogo = 23001, kIconApp = 23002, kBmpGrad6 = 23003,
                              kBmpTabOn = 23004, kBmpTabOff = 23005, kBmpTabHigh = 23009, kBmpVarnoch = 23010,
                              kBmpLogoAvi = 23020, kBmpLogoAviEdition = 23021, kBmpTilAvi = 23022, kBmpSplash = 7040,
                              kBmpStatus = 7041;

    // Each selected into a memory DC that other windows copy from: the product's logo, splash and
    // status panel (loaded with the livery), the maker's logo, the toolbar and tab strip gradients,
    // the manager tab faces and the capture caption's title and logo (loaded at start).
    static CDC s_logo, s_splash, s_status, s_varnoch, s_grad4, s_grad6, s_tabOn, s_tabOff, s_tabHigh, s_tilAvi,
        s_logoAvi;

    // Makes dc a memory DC holding bitmap id; a DC that cannot be made stays without a bitmap, and a
    // missing bitmap is said on the console. Safe to call again on the same DC (a product's livery).
    static void Load(CDC& dc, uint32_t id);
    // The framework's bitmaps of start-up: maker's logo, gradients, tab faces, capture captions (the
    // edition's capture logo when livery is 1).
    static void LoadFramework(short livery);
};
