/*
 * Helpers that locate the test plug-in bundles and read the event log the test plug-ins write.
 * PluginLog hands its temporary file to the plug-ins through an environment variable for as long
 * as it lives. Every query re-reads that file from disk, so lines written since the previous call
 * are always seen.
 */
#include "tests/host/vst3/TestPlugins.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host_test {

std::string bundleLibrary(const std::string& name)
{
    // Builds the path for the Linux x86_64 bundle layout only.
    return bundle(name) + "/Contents/x86_64-linux/" + name + ".so";
}

tarnel::host::PluginEntry entryFor(const std::string& module, const std::string& classId)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = bundle(module);
    entry.classId = classId;
    return entry;
}

// Overwrites any earlier value, so the newest PluginLog wins. The destructor removes the variable
// instead of restoring a previous value.
PluginLog::PluginLog() : path(dir.file("plugin-log.txt")) { ::setenv(TNPK_LOG_ENV, path.c_str(), 1); }

PluginLog::~PluginLog() { ::unsetenv(TNPK_LOG_ENV); }

std::vector<std::string> PluginLog::lines() const
{
    std::vector<std::string> result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

std::vector<std::string> PluginLog::matching(const std::string& prefix) const
{
    std::vector<std::string> result;
    for (const std::string& line : lines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            result.push_back(line);
    return result;
}

int PluginLog::find(const std::string& prefix, int from) const
{
    auto all = lines();
    // A negative start counts as zero.
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(all.size()); ++i)
        if (all[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0)
            return i;
    return -1;
}

bool PluginLog::inOrder(const std::vector<std::string>& prefixes) const
{
    int at = 0;
    for (const std::string& prefix : prefixes) {
        int found = find(prefix, at);
        if (found < 0)
            return false;
        // The next prefix is searched only after the matched line, so two prefixes never match the
        // same line.
        at = found + 1;
    }
    return true;
}

// Truncates by opening and closing a temporary stream; the environment variable keeps pointing at
// the same file.
void PluginLog::clear() const { std::ofstream(path, std::ios::trunc); }

std::string PluginLog::text() const
{
    std::ostringstream out;
    for (const std::string& line : lines())
        out << line << "\n";
    return out.str();
}

} // namespace host_test
