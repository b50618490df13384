#pragma once

#include <string>
#include <vector>

namespace frame {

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
