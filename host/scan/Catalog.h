#pragma once

#include "host/PluginEntry.h"

#include <string>
#include <vector>

namespace tarnel::host {

// A module that yielded no effect class, and why.
struct ScanFailure {
    std::string modulePath;
    std::string message;

    bool operator==(const ScanFailure&) const = default;
};

// The known effect classes and the modules that failed to scan. On disk it is
// "PluginKelvane-catalog.tsv": the header "# TN Plugin Kelvane catalog v1", then PLUGIN lines
// (module path, class ID, name, vendor, version, SDK version, sub-categories) and FAILED lines
// (module path, message), tab separated, LF ended.
struct Catalog {
    std::vector<PluginEntry> entries; // in the order they were added
    std::vector<ScanFailure> failures;

    // Replaces entries and failures by the file's; on failure returns false with error set and
    // leaves the catalog unchanged. Malformed lines are skipped. A FIFO, device or folder at path is
    // refused without reading: "Plugin catalog is not a regular file: " and the path.
    bool readCatalog(const std::string& path, std::string& error);

    // The effect classes (never instruments) whose name, vendor or sub-categories contain the
    // query in any ASCII letter case (an empty query matches all), sorted by entryLess.
    std::vector<PluginEntry> queryCatalog(const std::string& query) const;
};

inline constexpr const char* catalogHeader = "# TN Plugin Kelvane catalog v1";
inline constexpr const char* catalogFileName = "PluginKelvane-catalog.tsv";

// The catalog file in the per-user folder; the bare file name when there is no per-user folder.
std::string catalogPath();

// Writes the catalog to a fresh temporary file beside path and renames it over path (or over the
// regular file a link of the user's at path leads to, the link kept). On failure error is "Cannot write
// plugin catalog" or "Cannot replace plugin catalog", and reason (when given) says why: a link not
// followed or leading nowhere, "Not a regular file", or the system's reason in a few words.
bool writeCatalog(const Catalog& catalog, const std::string& path, std::string& error, std::string* reason = nullptr);

// The first name writeCatalog tries for its temporary file (path + ".tmp-" + process id + "-" +
// thread id, the same for every file the programs replace). Another name is tried when it is taken.
std::string catalogTemporaryPath(const std::string& path, const Catalog& catalog);

// Listing order: names compared lower-cased byte by byte, then vendors as they are.
bool entryLess(const PluginEntry& a, const PluginEntry& b);

} // namespace tarnel::host
