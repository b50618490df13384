/*
 * Reads and writes the tab-separated key/value text of the session file, along with the small
 * encodings its values use. parseSessionText and sessionNumber turn the text into a map and
 * numbers. sessionValue, sessionNumberText, encodeHex and crashMarkerLine produce text that the
 * parser can split again, because a written value never holds a tab or line break and numbers use
 * the C locale on both sides. replaceFileContents hands the finished text to the platform's
 * replace call.
 */
#include "app/SessionFile.h"

#include "platform/SafeFiles.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

SessionMap parseSessionText(const std::string& text)
{
    SessionMap session;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at LF, CR LF or a CR alone, as the CSV reader reads them (a file saved by an
        // editor that ends lines with CR alone keeps every line).
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // pos steps past the CR or LF that was found, and an LF right after a CR is skipped too,
        // so "a\tb\r\nc\td" reads as two lines rather than leaving an empty one between them.
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        const std::size_t tab = line.find('\t');
        // Only the first tab splits the line: "k\tx\ty" stores key "k" with value "x\ty".
        if (tab == std::string::npos)
            continue;
        session[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return session;
}

double sessionNumber(const SessionMap& session, const std::string& key, double defaultValue)
{
    auto it = session.find(key);
    if (it == session.end())
        return defaultValue;
    const char* begin = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    // No locale is ever set, so strtod reads the C locale's notation.
    const double value = std::strtod(begin, &end);
    // end == begin means no number was read at all; infinity and NaN, which strtod accepts, also
    // fall back to the default.
    if (end == begin || !std::isfinite(value))
        return defaultValue;
    return value;
}

std::string encodeHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::string decodeHex(const std::string& text)
{
    // An odd length cannot be whole bytes; the empty result is the same as an empty text decodes
    // to, so callers cannot tell the two apart.
    if (text.size() % 2 != 0)
        return {};
    // Upper-case digits are refused, matching the lower-case output of encodeHex.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        // For example, "a3" gives 10 * 16 + 3 = 163.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string sessionValue(const std::string& value)
{
    std::string clean = value;
    for (char& c : clean)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return clean;
}

std::string sessionNumberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::vector<std::uint32_t> readUnsignedList(const std::string& text)
{
    std::vector<std::uint32_t> numbers;
    std::size_t pos = 0;
    // The <= lets a text that ends in a comma try its empty last field, which stops the loop, so
    // "3," gives {3} and an empty text gives {}.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const char* first = text.data() + pos;
        const char* last = text.data() + end;
        while (first < last && *first == ' ')
            ++first;
        while (last > first && last[-1] == ' ')
            --last;
        std::uint32_t value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        // ptr != last rejects a field with trailing characters such as "4x"; from_chars for an
        // unsigned type also refuses a sign and any value above the uint32 range.
        if (first == last || ec != std::errc() || ptr != last)
            break;
        numbers.push_back(value);
        pos = end + 1;
    }
    return numbers;
}

// rfind from position 0 can only match at the start, which makes this a prefix test.
bool isChainKey(const std::string& key) { return key.rfind("chainA.", 0) == 0 || key.rfind("chainB.", 0) == 0; }

bool replaceFileContents(const std::string& path, const std::string& text)
{
    // Any result other than Ok is reported as false.
    return tarnel::files::replaceFile(path, text) == tarnel::files::ReplaceResult::Ok;
}

std::string crashMarkerLine(const std::string& kind, const std::string& modulePath, const std::string& classId,
                            const std::string& name)
{
    // Six tab-separated fields, then the line feed; the two trailing fields are always empty.
    return kind + "\t" + sessionValue(modulePath) + "\t" + sessionValue(classId) + "\t" + sessionValue(name) +
           "\t\t\n";
}
