// Sounds of the interface, played by resource id through ALSA.
//
// PlaySound plays "sounds/<id>.wav" of the resource folder asynchronously on a player thread of its
// own, replacing a sound still playing (as an asynchronous PlaySound did). Muting is the caller's
// business (the option bits). Without a sound device nothing plays, and the first attempt says so
// once through the platform notices. Files are read as PCM WAVE (8 or 16 bits, 1 or 2 channels) with
// every chunk length checked against the file before use.
#pragma once

#include "platform/gui/WaveFile.h"

#include <cstdint>

namespace Gui {

// False when the resource is missing or not a readable WAVE; true when it was handed to the player.
bool PlaySound(uint32_t resourceId);
// Stops the sound that plays, if any.
void StopSound();

} // namespace Gui
