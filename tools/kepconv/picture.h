// A screen as a 640 x 400 PNG picture: the 8 x 16 VGA font and the
// 16-colour text palette, drawn by libansilove from the screen's raw cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"

namespace kepconv {

// Attribute bit 7 is blink (shown in the phase where the text is visible,
// on the dark background) unless `ice`, where it brightens the background.
bool render_png(const Screen& screen, bool ice, std::vector<uint8_t>& png, std::string& error);

}  // namespace kepconv
