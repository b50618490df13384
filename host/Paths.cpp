/*
 * Finds the running program's location and the per-user settings folder.
 */
#include "host/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace tarnel::host {

std::string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink adds no terminator and truncates silently, so a result that fills the buffer is
        // retried in one twice as large (4096, 8192, and so on) up to 1 MiB.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        if (buffer.size() >= (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableFolder()
{
    std::string path = executablePath();
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // Keep "/" for a program at the root; otherwise drop the separator too.
    std::size_t end = slash;
    // For "/usr/bin/app" the folder is "/usr/bin"; "/app" gives "/" and "/a//app" gives "/a".
    while (end > 0 && path[end - 1] == '/')
        --end;
    return end == 0 ? std::string("/") : path.substr(0, end);
}

std::string appDataFolder()
{
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return {};
        base = std::string(home) + "/.config";
    }
    // Trailing slashes are trimmed so that "/home/u/.config/" does not produce a doubled
    // separator.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/Tarnel Audio/TN Plugin Kelvane";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace tarnel::host
