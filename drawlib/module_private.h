// Services shared by the platform-facing parts of the module.
#pragma once

#include <cstdint>

#include "lib_private.h"

namespace kdx::drawlib {

// Reads "FontFileName" of the settings into the module's font file name;
// answers the length the profile service reports.
uint32_t ReadFontFileSetting();

// The module's error box: owner-less, task-modal, error icon, caption
// "ERROR message", the text formatted into 256 characters.
void ShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Gives up the window's palette map (freed with its last user).
void ReleasePaletteMap(LibWindow& w);
void FreeAllPaletteMaps();

// Resets the window's changed areas, gives up its map, unlinks and frees it.
void ReleaseWindowRecord(LibWindow* w);

}  // namespace kdx::drawlib
