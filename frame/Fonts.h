#pragma once

#include <string>
#include <vector>

struct NVGcontext;

namespace frame {

// Face name under which the window registers the fallback font (DejaVu Sans). Every face loaded with
// loadFont falls back to it for glyphs it lacks; overlays use it when their own face is missing.
inline constexpr const char* fallbackFontName = "frame-sans";

// The id of a loaded face, else of the fallback face; -1 when neither is loaded.
int findFontFace(NVGcontext* vg, const std::string& face);

// The folder of the running program ("" when unknown).
std::string executableFolder();

// Folders searched for font files, in order: fonts/ beside the program, resources/fonts/ one level
// up from it, and the source tree's resources/fonts/ (where setup installs them).
std::vector<std::string> fontFolders();

// The path of a font file: an absolute path that exists, else the first folder of fontFolders() that
// holds it, else the name relative to the working folder when it exists there; "" when not found.
std::string findFontFile(const std::string& fileName);

// The fallback font (DejaVu Sans).
std::string fallbackFontFile();

} // namespace frame
