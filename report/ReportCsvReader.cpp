#include "report/ReportCsvReader.h"

#include "report/Texts.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace tarnel {

std::string trimLine(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r'))
        --end;
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ')
        ++begin;
    return text.substr(begin, end - begin);
}

std::vector<std::string> splitBarFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(" | ", start);
        if (bar == std::string::npos) {
            fields.push_back(trimLine(text.substr(start)));
            return fields;
        }
        fields.push_back(trimLine(text.substr(start, bar - start)));
        start = bar + 3;
    }
}

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && text.compare(0, n, prefix) == 0;
}

// The writer replaces line feeds, carriage returns and commas by blanks in the plot column of the
// data rows; plot lines keep them. Titles are matched after the same replacement on both sides.
std::string tableText(std::string text)
{
    for (char& c : text)
        if (c == ',' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Standard string-to-double reading: leading white space allowed, trailing text ignored.
// Values too small for a normal double read as the subnormal (or zero) the conversion gives;
// only text without a number and values beyond the double range are refused.
bool parseNumber(const std::string& field, double& value)
{
    const char* begin = field.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    if (errno == ERANGE && std::isinf(v))
        return false;
    value = v;
    return true;
}

// The channel of a stereo curve survives in the file only as the trailing " L" or " R" of its label.
void splitChannel(const std::string& label, std::string& name, std::int32_t& channel)
{
    channel = 0;
    name = label;
    const auto take = [&](char c, std::int32_t ch) {
        if (label.size() == 1 && label[0] == c) {
            name.clear();
            channel = ch;
            return true;
        }
        if (label.size() >= 2 && label[label.size() - 1] == c && label[label.size() - 2] == ' ') {
            name = label.substr(0, label.size() - 2);
            channel = ch;
            return true;
        }
        return false;
    };
    if (!take('L', 1))
        take('R', 2);
}

std::vector<std::string> splitCommas(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            if (start < line.size() || fields.empty())
                fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

} // namespace

bool readReportCsv(std::istream& input, Page& page, SetupTable* setup, std::string& error)
{
    page = Page();
    const ReverseTranslations reverse = buildReverseTranslations();
    std::map<std::string, std::size_t> plotIndex;
    std::map<std::tuple<std::size_t, std::string, std::int32_t>, std::size_t> seriesIndex;
    bool pageSeen = false;
    bool tableSeen = false;

    const auto plotKey = [&](const std::string& title) { return tableText(toEnglishKey(reverse, tableText(title))); };

    std::string line;
    long long lineNumber = 0;
    while (std::getline(input, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::string number = std::to_string(lineNumber);

        if (line[0] == '#') {
            if (tableSeen)
                continue;
            std::string text = line.substr(1);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            text = trimLine(text);

            if (text.size() > 5 && startsWith(text, "Page: ")) {
                const std::vector<std::string> fields = splitBarFields(text.substr(6));
                PageKind kind;
                if (!parsePageKind(fields[0], kind)) {
                    error = "Unknown page \"" + fields[0] + "\"";
                    return false;
                }
                page.kind = kind;
                pageSeen = true;
                if (fields.size() >= 2)
                    page.title = toEnglishKey(reverse, fields[1]);
                for (const auto& f : fields)
                    if (f == "PROVISIONAL")
                        page.provisional = true;
            } else if (text.size() > 5 && startsWith(text, "Plot: ")) {
                const std::vector<std::string> fields = splitBarFields(text.substr(6));
                Plot plot;
                plot.title = toEnglishKey(reverse, fields[0]);
                for (std::size_t i = 1; i < fields.size(); ++i) {
                    const std::string& f = fields[i];
                    if (startsWith(f, "x: "))
                        plot.xLabel = toEnglishKey(reverse, f.substr(3));
                    else if (startsWith(f, "y: "))
                        plot.yLabel = toEnglishKey(reverse, f.substr(3));
                    else if (f == "log-x")
                        plot.logX = true;
                    else if (f == "level-match")
                        plot.levelMatch = true;
                    else if (f == "difference")
                        plot.difference = true;
                    else if (f == "waterfall")
                        plot.waterfall = true;
                }
                if (text.find("log-x") == std::string::npos && plot.xLabel.size() > 8 && startsWith(plot.xLabel, "Frequency"))
                    plot.logX = true;
                if (fields.size() < 4 && plot.yLabel == "Gain / dB" && plot.logX)
                    plot.levelMatch = true;
                const std::string key = plotKey(fields[0]);
                if (plotIndex.find(key) == plotIndex.end()) {
                    plotIndex[key] = page.plots.size();
                    page.plots.push_back(std::move(plot));
                }
            } else if (setup) {
                const std::size_t colon = text.find(": ");
                if (colon != std::string::npos && colon < 60)
                    setup->push_back({toEnglishKey(reverse, text.substr(0, colon)), text.substr(colon + 2)});
            }
            continue;
        }

        if (!tableSeen) {
            if (trimLine(line) != "plot,series,x,y") {
                error = "Line " + number + ": expected header plot,series,x,y";
                return false;
            }
            tableSeen = true;
            continue;
        }

        const std::vector<std::string> fields = splitCommas(line);
        if (fields.size() != 4) {
            error = "Line " + number + ": expected 4 fields";
            return false;
        }
        double x = 0.0, y = 0.0;
        if (!parseNumber(fields[2], x) || !parseNumber(fields[3], y)) {
            error = "Line " + number + ": not a number";
            return false;
        }
        const std::string key = plotKey(fields[0]);
        auto plotIt = plotIndex.find(key);
        if (plotIt == plotIndex.end()) {
            Plot plot;
            plot.title = toEnglishKey(reverse, fields[0]);
            plotIt = plotIndex.emplace(key, page.plots.size()).first;
            page.plots.push_back(std::move(plot));
        }
        std::string label;
        std::int32_t channel = 0;
        splitChannel(fields[1], label, channel);
        const std::string name = toEnglishKey(reverse, label);
        const auto seriesKey = std::make_tuple(plotIt->second, name, channel);
        auto seriesIt = seriesIndex.find(seriesKey);
        Plot& plot = page.plots[plotIt->second];
        if (seriesIt == seriesIndex.end()) {
            Series series;
            series.name = name;
            series.channel = channel;
            seriesIt = seriesIndex.emplace(seriesKey, plot.series.size()).first;
            plot.series.push_back(std::move(series));
        }
        plot.series[seriesIt->second].points.emplace_back(x, y);
    }

    if (!pageSeen) {
        error = "Not a TN Plugin Kelvane CSV (no page line)";
        return false;
    }
    if (!tableSeen) {
        error = "No data table";
        return false;
    }
    std::vector<Plot> kept;
    for (auto& plot : page.plots)
        if (!plot.series.empty() && !plot.difference)
            kept.push_back(std::move(plot));
    page.plots = std::move(kept);
    for (auto& plot : page.plots)
        plot.autoRange(plot.logX ? 12.0 : 1e-6, 0.08);
    return true;
}

} // namespace tarnel
