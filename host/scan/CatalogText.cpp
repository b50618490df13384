/*
 * Helpers for the catalog's line format: sanitizeField keeps a field within one line, and takeLine
 * and splitTabs cut the text back into lines and fields.
 */
#include "host/scan/CatalogText.h"

namespace tarnel::host {

std::string sanitizeField(std::string_view field)
{
    std::string out(field);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::vector<std::string> splitTabs(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (;;) {
        // Each tab ends a field, so "a\t\tb" gives a, an empty field and b, and a trailing tab
        // adds an empty last field.
        const std::size_t tab = line.find('\t', begin);
        if (tab == std::string_view::npos) {
            fields.emplace_back(line.substr(begin));
            return fields;
        }
        fields.emplace_back(line.substr(begin, tab - begin));
        begin = tab + 1;
    }
}

std::string_view takeLine(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace tarnel::host
