#pragma once

#include <string>
#include <vector>

namespace tarnel::host {

// The folders searched when no folder is given: $HOME/.vst3, /usr/lib/vst3, /usr/local/lib/vst3
// and vst3/ beside the executable.
std::vector<std::string> defaultModuleRoots();

// The modules found below the default folders.
std::vector<std::string> defaultModuleFolders();

// The ".vst3" modules of the given folders or module paths (the default folders when none is
// given), sorted by bytes and unique, as absolute paths: a relative path given is taken from the
// current folder, ".." parts resolved. A module reached by several paths (the same folder given
// twice in two spellings, a link) is kept once, under the first of them in that order. A path
// ending in ".vst3" (any letter case) is taken as it is; a folder is
// searched recursively without entering module bundles, without following links to folders, and
// skipping folders that cannot be read.
std::vector<std::string> findModuleFiles(const std::vector<std::string>& paths);

} // namespace tarnel::host
