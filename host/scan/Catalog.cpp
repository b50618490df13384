/*
 * Turns a catalog into tab-separated text and back, writes it to disk and answers sorted, filtered
 * listings. catalogText writes the header, then one PLUGIN or FAILED line per record with every
 * field through sanitizeField. readCatalog splits the file with takeLine and splitTabs, expecting
 * that field order and count. writeCatalog passes the text to replaceRegularFile, and queryCatalog
 * sorts with entryLess.
 */
#include "host/scan/Catalog.h"

#include "host/scan/CatalogText.h"
#include "host/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/SystemReason.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarnel::host {

namespace {

// Only A to Z change; every other byte, including those of multi-byte UTF-8 letters, is kept.
std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Byte-wise three-way comparison (bytes as unsigned).
int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b); // char_traits<char>::compare compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::string catalogTemporaryPath(const std::string& path, const Catalog&)
{
    return files::temporaryPathFor(path);
}

namespace {

std::string catalogText(const Catalog& catalog)
{
    std::string text = catalogHeader;
    text += '\n';
    for (const PluginEntry& e : catalog.entries) {
        text += "PLUGIN";
        // Seven fields after the tag, in the order readCatalog maps f[1] to f[7]; a line has eight
        // fields, the count readCatalog requires.
        for (const std::string* field :
             {&e.modulePath, &e.classId, &e.name, &e.vendor, &e.version, &e.sdkVersion, &e.subcategories}) {
            text += '\t';
            text += sanitizeField(*field);
        }
        text += '\n';
    }
    for (const ScanFailure& f : catalog.failures) {
        text += "FAILED\t";
        text += sanitizeField(f.modulePath);
        text += '\t';
        text += sanitizeField(f.message);
        text += '\n';
    }
    return text;
}

} // namespace

std::string catalogPath()
{
    const std::string folder = appDataFolder();
    if (folder.empty())
        return catalogFileName;
    return folder + "/" + catalogFileName;
}

bool Catalog::readCatalog(const std::string& path, std::string& error)
{
    // Only a regular file is a catalog: a FIFO or device is refused without blocking or reading.
    std::string content;
    const files::ReadStatus read = files::readRegularFile(path, files::catalogFileLimit, content);
    if (read == files::ReadStatus::NotRegular) {
        error = "Plugin catalog is not a regular file: " + path;
        return false;
    }
    // Any status other than Ok or NotRegular is reported as no catalog yet.
    if (read != files::ReadStatus::Ok) {
        error = "No plugin catalog yet: scan plugins";
        return false;
    }
    std::string_view text = content;
    const std::size_t headerEnd = text.find('\n');
    // With no line feed the whole content is the header; a file holding only the header line is a
    // catalog with no entries and no failures.
    if (text.empty() || text.substr(0, headerEnd) != catalogHeader) {
        error = "Unknown catalog format: scan plugins again";
        return false;
    }
    text.remove_prefix(headerEnd == std::string_view::npos ? text.size() : headerEnd + 1);

    std::vector<PluginEntry> readEntries;
    std::vector<ScanFailure> readFailures;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        std::vector<std::string> f = splitTabs(line);
        // splitTabs always yields at least one field, so f[0] exists even for a blank line; lines
        // with another tag or a wrong field count, such as a PLUGIN line with seven fields, are
        // dropped.
        if (f[0] == "PLUGIN" && f.size() == 8)
            readEntries.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
        else if (f[0] == "FAILED" && f.size() == 3)
            readFailures.push_back({f[1], f[2]});
    }
    // Entries are read into locals and moved in only here, once the whole text is parsed.
    entries = std::move(readEntries);
    failures = std::move(readFailures);
    return true;
}

bool writeCatalog(const Catalog& catalog, const std::string& path, std::string& error, std::string* reason)
{
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec); // a failure shows when the file is created
    }

    // Only a regular file is ever replaced, reached through a link of the user's as the kernel would
    // follow it: a device or FIFO named as the catalog, a link that leads nowhere or another user's link
    // in a shared folder stay as they are, and the reason is told.
    std::string why;
    switch (files::replaceRegularFile(path, catalogText(catalog), &why)) {
    case files::ReplaceResult::Ok:
        return true;
    case files::ReplaceResult::WriteFailed:
        error = "Cannot write plugin catalog";
        break;
    case files::ReplaceResult::RenameFailed:
        error = "Cannot replace plugin catalog";
        break;
    }
    // A reason that commonReasonOf recognises is replaced by its common wording; otherwise why is
    // passed on as is.
    if (reason) {
        const char* common = files::commonReasonOf(why);
        *reason = common ? std::string(common) : why;
    }
    return false;
}

std::vector<PluginEntry> Catalog::queryCatalog(const std::string& query) const
{
    const std::string lowered = lowerAscii(query);
    std::vector<PluginEntry> found;
    for (const PluginEntry& e : entries) {
        if (e.isInstrument())
            continue;
        // Name, vendor and sub-categories are joined with blanks before the search, so a query may
        // span two fields: name Delay and vendor Acme give delay acme, which the query y a
        // matches.
        if (!lowered.empty() && lowerAscii(e.name + " " + e.vendor + " " + e.subcategories).find(lowered) == std::string::npos)
            continue;
        found.push_back(e);
    }
    // Stable, so entries equal in lowered name and in vendor keep catalog order.
    std::stable_sort(found.begin(), found.end(), entryLess);
    return found;
}

bool entryLess(const PluginEntry& a, const PluginEntry& b)
{
    const int byName = compareBytes(lowerAscii(a.name), lowerAscii(b.name));
    if (byName != 0)
        return byName < 0;
    return compareBytes(a.vendor, b.vendor) < 0;
}

} // namespace tarnel::host
