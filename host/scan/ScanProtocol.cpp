#include "host/scan/ScanProtocol.h"

#include "host/scan/CatalogText.h"

#include <iterator>
#include <string>

namespace tarnel::host {

namespace {

constexpr std::string_view magic = "TNPK-SCAN 1";

// Offset of the first start line: the magic at the beginning of the output or right after a line
// feed, followed by a line feed or by a carriage return and a line feed.
std::size_t findStartLine(std::string_view output)
{
    std::size_t at = 0;
    while ((at = output.find(magic, at)) != std::string_view::npos) {
        const bool lineStart = at == 0 || output[at - 1] == '\n';
        const std::string_view rest = output.substr(at + magic.size());
        const bool lineEnd = rest.starts_with("\n") || rest.starts_with("\r\n");
        if (lineStart && lineEnd)
            return at;
        ++at;
    }
    return std::string_view::npos;
}

} // namespace

std::string writeScanResult(const std::vector<PluginEntry>& entries, const std::string& error)
{
    std::string text(magic);
    text += '\n';
    for (const PluginEntry& e : entries) {
        text += "CLASS";
        for (const std::string* field : {&e.classId, &e.name, &e.vendor, &e.version, &e.sdkVersion, &e.subcategories}) {
            text += '\t';
            text += sanitizeField(*field);
        }
        text += '\n';
    }
    if (!error.empty()) {
        text += "ERROR\t";
        text += sanitizeField(error);
        text += '\n';
    }
    text += "END\n";
    return text;
}

bool parseScanOutput(const std::string& modulePath, std::string_view output, std::vector<PluginEntry>& entries,
                     std::string& error)
{
    if (output.size() <= 10) {
        error = "Scan helper produced no result";
        return false;
    }
    const std::size_t start = findStartLine(output);
    if (start == std::string_view::npos) {
        error = "Scan helper produced no result";
        return false;
    }
    std::string_view text = output.substr(start);
    text.remove_prefix(text.find('\n') + 1); // the start line itself
    // Entries count only once the answer is whole: a helper cut off halfway gave no class list.
    std::vector<PluginEntry> found;
    bool sawError = false;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        const std::vector<std::string> fields = splitTabs(line);
        if (fields[0] == "CLASS" && fields.size() == 7) {
            if (found.size() == maxScanClasses) {
                error = "Too many effect classes (more than " + std::to_string(maxScanClasses) + ")";
                return false;
            }
            found.push_back({modulePath, fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
        } else if (fields[0] == "ERROR" && fields.size() >= 2) {
            error = fields[1];
            sawError = true;
        } else if (fields[0] == "END") {
            entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
            return true;
        }
    }
    if (!sawError)
        error = "Scan result truncated";
    return false;
}

} // namespace tarnel::host
