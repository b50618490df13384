#pragma once

// Helpers for tests that load the VST3 test plug-ins.

#include "host/PluginEntry.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TestBundles.h"

#include <string>
#include <vector>

namespace host_test {

using kelvane_test::bundle;
// The shared library inside a test bundle.
std::string bundleLibrary(const std::string& name);

tarnel::host::PluginEntry entryFor(const std::string& module, const std::string& classId = {});

// Points the test plug-ins' event log at a fresh file for the lifetime of the object.
class PluginLog {
public:
    PluginLog();
    ~PluginLog();
    PluginLog(const PluginLog&) = delete;
    PluginLog& operator=(const PluginLog&) = delete;

    std::vector<std::string> lines() const;
    // Lines that begin with the prefix.
    std::vector<std::string> matching(const std::string& prefix) const;
    int count(const std::string& prefix) const { return static_cast<int>(matching(prefix).size()); }
    bool contains(const std::string& prefix) const { return count(prefix) > 0; }
    // Index of the first line at or after `from` that begins with the prefix, or -1.
    int find(const std::string& prefix, int from = 0) const;
    // True when lines beginning with the given prefixes occur in this order.
    bool inOrder(const std::vector<std::string>& prefixes) const;
    void clear() const;
    std::string text() const;

private:
    kelvane_test::TempDir dir;
    std::string path;
};

} // namespace host_test
