#pragma once

// Where the VST3 test plug-ins are, for test programs that link tarnel_test_plugins (which
// defines KELVANE_TEST_PLUGIN_DIR and builds the bundles first).

#include "tests/support/RunProcess.h"

#include <filesystem>
#include <string>
#include <vector>

#ifdef KELVANE_TEST_PLUGIN_DIR

namespace kelvane_test {

// Path of a test bundle, e.g. bundle("tnpk-gain") -> ".../tnpk-gain.vst3".
inline std::string bundle(const std::string& name)
{
    return std::string(KELVANE_TEST_PLUGIN_DIR) + "/" + name + ".vst3";
}

// A folder "plugins" in `dir` of links to the chosen test bundles, so a scan sees exactly these modules.
inline std::string linkBundles(const TempDir& dir, const std::vector<std::string>& names)
{
    const std::string folder = dir.file("plugins");
    std::filesystem::create_directories(folder);
    for (const std::string& name : names)
        std::filesystem::create_directory_symlink(bundle(name), folder + "/" + name + ".vst3");
    return folder;
}

} // namespace kelvane_test

#endif
