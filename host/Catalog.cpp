/*
 * Keeps the plug-in catalog as a text file: a header line, then one tab-separated PLUGIN line per
 * entry with seven fields and one FAILED line per scan failure with two. readCatalog parses that
 * format into entries and failures. writeCatalog builds it with catalogText and replaces the file
 * only after a complete temporary copy has been synced. queryCatalog filters the entries and
 * orders them with entryLess, and catalogPath puts the file in the per-user folder, or in the
 * working directory when there is none.
 */
#include "host/Catalog.h"

#include "host/CatalogText.h"
#include "host/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::host {

namespace {

// Lowers ASCII only: bytes outside A-Z, including those of UTF-8 sequences, pass through
// unchanged.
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
    // Normalised to -1, 0 or 1 because compare only promises the sign.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool readWholeFile(const std::string& path, std::string& content)
{
    // Not blocking on a FIFO; only a regular file is a catalog.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
    // A failed open or a non-regular file leaves content untouched; a read error after this point
    // leaves it partly filled.
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool writeAll(int fd, std::string_view data)
{
    // Loops because write may take fewer bytes than asked; an interrupted write is retried, and
    // any other error ends with false.
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// FNV-1a of the thread id's four bytes, low byte first: unique between concurrent writers of one
// process, and through the thread id between processes.
std::string catalogTemporaryPath(const std::string& path, const Catalog& catalog)
{
    const auto tid = static_cast<std::uint32_t>(gettid());
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 4; ++i) {
        hash ^= (tid >> (8 * i)) & 0xFFu;
        hash *= 1099511628211ull;
    }
    std::ostringstream name;
    // The catalog's address gives two Catalog objects written by the same thread different names.
    name << path << ".tmp-" << hash << "-" << static_cast<const void*>(&catalog);
    return name.str();
}

namespace {

std::string catalogText(const Catalog& catalog)
{
    std::string text = catalogHeader;
    text += '\n';
    for (const PluginEntry& e : catalog.entries) {
        text += "PLUGIN";
        for (const std::string* field :
             {&e.modulePath, &e.classId, &e.name, &e.vendor, &e.version, &e.sdkVersion, &e.subcategories}) {
            text += '\t';
            // The field order here is the order in which readCatalog passes f[1] to f[7] to
            // PluginEntry.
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
    std::string content;
    if (!readWholeFile(path, content)) {
        error = "No plugin catalog yet: scan plugins";
        return false;
    }
    std::string_view text = content;
    const std::size_t headerEnd = text.find('\n');
    // An empty file or a first line other than the header is rejected; with no newline at all,
    // headerEnd is npos and the whole text is compared.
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
        // Lines with any other tag or field count are skipped, so damaged lines do not stop the
        // rest from loading.
        if (f[0] == "PLUGIN" && f.size() == 8)
            readEntries.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
        else if (f[0] == "FAILED" && f.size() == 3)
            readFailures.push_back({f[1], f[2]});
    }
    // The members are replaced only once the whole text is parsed, so an earlier failure leaves
    // the previous entries in place.
    entries = std::move(readEntries);
    failures = std::move(readFailures);
    return true;
}

bool writeCatalog(const Catalog& catalog, const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec); // a failure shows when the file is created
    }

    // Created exclusively: an existing file or a planted link of that name is never opened.
    const std::string base = catalogTemporaryPath(path, catalog);
    std::string temporary;
    int fd = -1;
    // Tries up to 100 names: base, then base-1 to base-99. Only EEXIST moves on to the next name;
    // any other open error stops.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "Cannot write plugin catalog";
        return false;
    }

    // Synced before the rename so the new name only ever refers to complete content; a failed
    // close also discards the copy.
    const bool written = writeAll(fd, catalogText(catalog)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temporary.c_str());
        error = "Cannot write plugin catalog";
        return false;
    }
    // rename swaps the name in one step, so a reader sees either the old catalog or the new one.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        error = "Cannot replace plugin catalog";
        return false;
    }
    return true;
}

std::vector<PluginEntry> Catalog::queryCatalog(const std::string& query) const
{
    const std::string lowered = lowerAscii(query);
    std::vector<PluginEntry> found;
    for (const PluginEntry& e : entries) {
        // Entries whose subcategories contain "Instrument" anywhere are never returned, whatever
        // the query.
        if (e.subcategories.find("Instrument") != std::string::npos)
            continue;
        // Case-insensitive substring search over name, vendor and subcategories joined by spaces,
        // so a query can span fields: name "Comp" with vendor "Acme" gives "comp acme ...", which
        // "p acm" matches. An empty query keeps every entry that remains.
        if (!lowered.empty() && lowerAscii(e.name + " " + e.vendor + " " + e.subcategories).find(lowered) == std::string::npos)
            continue;
        found.push_back(e);
    }
    std::stable_sort(found.begin(), found.end(), entryLess);
    return found;
}

bool entryLess(const PluginEntry& a, const PluginEntry& b)
{
    // Names compare without case, so "alpha" sorts before "Beta"; equal names fall back to the
    // vendor compared byte-wise with case, so "Acme" sorts before "acme".
    const int byName = compareBytes(lowerAscii(a.name), lowerAscii(b.name));
    if (byName != 0)
        return byName < 0;
    return compareBytes(a.vendor, b.vendor) < 0;
}

} // namespace tarnel::host
