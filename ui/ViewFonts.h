#pragma once

#include <string>

namespace frame {
class Host;
}

// Registers a font face: first by file name through the host's font folders, then as the bytes of the
// file relative to the working folder. False when neither worked.
bool loadFontFile(frame::Host& host, const std::string& family, const std::string& fileName);
// The three faces of the views ("Michroma", "Saira", "Rajdhani"). A face whose file is missing is
// registered from the fallback font, so its texts are still drawn.
void loadViewFonts(frame::Host& host);
