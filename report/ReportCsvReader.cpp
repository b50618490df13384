#include "report/ReportCsvReader.h"
#include "report/pages/ImpulseWindow.h"
#include "report/pages/PageBuilders.h"

#include "report/Texts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole decimal number, as the writer writes them and a person would type them: blanks around it,
// an optional sign, digits with an optional decimal point (at least one digit), an optional exponent
// ("e" or "E", an optional sign, at least one digit), and nothing else. A field holding more or less
// (hexadecimal, "inf" or "nan", a number cut inside its exponent such as "5e", a number followed by
// other text) is refused, as is a value beyond the double range; a value too small for a normal
// double reads as the subnormal (or zero) the conversion gives.
bool parseNumber(std::string_view field, double& value)
{
    std::size_t begin = 0, end = field.size();
    while (begin < end && (field[begin] == ' ' || field[begin] == '\t'))
        ++begin;
    while (end > begin && (field[end - 1] == ' ' || field[end - 1] == '\t'))
        --end;
    const std::string_view text = field.substr(begin, end - begin);
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && isDigit(text[at]); ++at)
            ++digits;
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        std::size_t exponentDigits = 0;
        for (; at < text.size() && isDigit(text[at]); ++at)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    if (at != text.size())
        return false;

    // from_chars takes no plus sign; it is correctly rounded, as strtod is.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Below the normal range the conversion gives the subnormal or zero; above it, nothing.
        const std::string copy(text);
        errno = 0;
        v = std::strtod(copy.c_str(), nullptr);
        if (errno == ERANGE && std::isinf(v))
            return false;
    } else if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

// A field as an error message quotes it: at most 24 bytes (cut where a character begins), control
// characters shown as "?".
std::string quotedField(std::string_view field)
{
    std::size_t length = field.size();
    const bool cut = length > 24;
    if (cut) {
        length = 24;
        while (length > 0 && (static_cast<unsigned char>(field[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string text = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        text += c < 0x20 || c == 0x7F ? '?' : field[i];
    }
    return text + (cut ? "\xE2\x80\xA6\"" : "\"");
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

// The fields of a data row: split at every comma, a comma at the very end adding no empty field.
// Returns the number of fields; the first four are stored.
std::size_t splitCommas(std::string_view line, std::string_view (&fields)[4])
{
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            if (start < line.size() || count == 0) {
                if (count < 4)
                    fields[count] = line.substr(start);
                ++count;
            }
            return count;
        }
        if (count < 4)
            fields[count] = line.substr(start, comma - start);
        ++count;
        start = comma + 1;
    }
}

// The input line by line through one reused buffer. A line ends at a line feed, at a carriage return
// and line feed, or at a carriage return alone; a byte-order mark at the very start is skipped. A read
// error ends the input like the end of the file.
class LineReader {
public:
    explicit LineReader(std::istream& input) : buffer(input ? input.rdbuf() : nullptr), data(new char[capacity])
    {
        while (!atEnd && end < 3)
            fill();
        if (std::string_view(data.get(), end).substr(0, 3) == "\xEF\xBB\xBF")
            begin = 3;
    }

    // Whether the last line returned had no line end: the input stopped inside it.
    bool lastLineUnterminated() const { return unterminated; }

    bool next(std::string_view& line)
    {
        for (;;) {
            std::size_t p = begin;
            while (p < end && data[p] != '\n' && data[p] != '\r')
                ++p;
            // A carriage return as the last byte read: whether a line feed follows is not known yet.
            if (p < end && !(data[p] == '\r' && p + 1 == end && !atEnd)) {
                line = std::string_view(data.get() + begin, p - begin);
                if (data[p] == '\r' && p + 1 < end && data[p + 1] == '\n')
                    ++p;
                begin = p + 1;
                return true;
            }
            if (atEnd) {
                if (begin >= end)
                    return false;
                line = std::string_view(data.get() + begin, end - begin);
                begin = end;
                unterminated = true;
                return true;
            }
            fill();
        }
    }

private:
    // Moves the unread rest to the front (growing the buffer when a line fills it) and reads more.
    void fill()
    {
        if (begin > 0) {
            std::copy(data.get() + begin, data.get() + end, data.get());
            end -= begin;
            begin = 0;
        }
        if (end == capacity) {
            std::unique_ptr<char[]> bigger(new char[2 * capacity]);
            std::copy(data.get(), data.get() + end, bigger.get());
            data = std::move(bigger);
            capacity *= 2;
        }
        const std::streamsize got =
            buffer ? buffer->sgetn(data.get() + end, static_cast<std::streamsize>(capacity - end)) : 0;
        if (got <= 0)
            atEnd = true;
        else
            end += static_cast<std::size_t>(got);
    }

    std::streambuf* buffer;
    std::size_t capacity = 1 << 16;
    std::unique_ptr<char[]> data;
    std::size_t begin = 0, end = 0;
    bool atEnd = false;
    bool unterminated = false;
};

} // namespace

bool readReportCsv(std::istream& input, Page& page, SetupTable* setup, std::string& error, long long* unterminatedLine)
{
    page = Page();
    if (unterminatedLine)
        *unterminatedLine = 0;
    const ReverseTranslations reverse = buildReverseTranslations();
    std::map<std::string, std::size_t> plotIndex;
    std::map<std::tuple<std::size_t, std::string, std::int32_t>, std::size_t> seriesIndex;
    bool pageSeen = false;
    bool tableSeen = false;

    const auto plotKey = [&](const std::string& title) { return tableText(toEnglishKey(reverse, tableText(title))); };

    LineReader lines(input);

    // Consecutive rows mostly belong to one series: the last plot and series found are remembered
    // by the row's own texts, so such rows cost no look-up and no allocation.
    // The points of such a run are gathered in one reused buffer and added to their series in one go
    // when the run ends, so a long series is not copied again each time its vector would grow.
    std::string lastPlotText, lastSeriesText;
    std::size_t lastPlot = 0;
    // The plots declared by plot lines come first in page.plots, in the order of their lines; which
    // plots have rows.
    std::size_t declaredPlots = 0;
    std::vector<char> plotHasRows;
    Series* lastSeries = nullptr;
    std::vector<Point> run;
    const auto endRun = [&] {
        if (lastSeries && !run.empty())
            lastSeries->points.insert(lastSeries->points.end(), run.begin(), run.end());
        run.clear();
    };

    std::string_view view;
    long long lineNumber = 0;
    while (lines.next(view)) {
        ++lineNumber;
        if (view.empty())
            continue;

        if (view[0] == '#') {
            if (tableSeen)
                continue;
            const std::string line(view);
            std::string comment = line.substr(1);
            if (!comment.empty() && comment[0] == ' ')
                comment.erase(0, 1);
            comment = trimLine(comment);

            if (comment.size() > 5 && startsWith(comment, "Page: ")) {
                const std::vector<std::string> fields = splitBarFields(comment.substr(6));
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
            } else if (comment.size() > 5 && startsWith(comment, "Plot: ")) {
                const std::vector<std::string> fields = splitBarFields(comment.substr(6));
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
                if (comment.find("log-x") == std::string::npos && plot.xLabel.size() > 8 && startsWith(plot.xLabel, "Frequency"))
                    plot.logX = true;
                if (fields.size() < 4 && plot.yLabel == "Gain / dB" && plot.logX)
                    plot.levelMatch = true;
                const std::string key = plotKey(fields[0]);
                if (plotIndex.find(key) == plotIndex.end()) {
                    plotIndex[key] = page.plots.size();
                    page.plots.push_back(std::move(plot));
                    declaredPlots = page.plots.size();
                }
            } else if (setup) {
                const std::size_t colon = comment.find(": ");
                if (colon != std::string::npos && colon < 60)
                    setup->push_back({toEnglishKey(reverse, comment.substr(0, colon)), comment.substr(colon + 2)});
            }
            continue;
        }

        if (!tableSeen) {
            if (trimLine(std::string(view)) != "plot,series,x,y") {
                error = "Line " + std::to_string(lineNumber) + ": expected header plot,series,x,y";
                return false;
            }
            tableSeen = true;
            continue;
        }

        std::string_view fields[4];
        if (splitCommas(view, fields) != 4) {
            error = "Line " + std::to_string(lineNumber) + ": expected 4 fields";
            return false;
        }
        double x = 0.0, y = 0.0;
        const bool xRead = parseNumber(fields[2], x);
        if (!xRead || !parseNumber(fields[3], y)) {
            error = "Line " + std::to_string(lineNumber) + ": field " + (xRead ? "4 (y)" : "3 (x)") +
                    " is not a number: " + quotedField(fields[xRead ? 3 : 2]);
            return false;
        }
        if (!lastSeries || fields[0] != lastPlotText || fields[1] != lastSeriesText)
            endRun();
        if (!lastSeries || fields[0] != lastPlotText) {
            const std::string title(fields[0]);
            const std::string key = plotKey(title);
            auto plotIt = plotIndex.find(key);
            if (plotIt == plotIndex.end()) {
                Plot plot;
                plot.title = toEnglishKey(reverse, title);
                plotIt = plotIndex.emplace(key, page.plots.size()).first;
                page.plots.push_back(std::move(plot));
            }
            lastPlot = plotIt->second;
            lastPlotText = title;
            lastSeries = nullptr;
        }
        if (!lastSeries || fields[1] != lastSeriesText) {
            std::string label;
            std::int32_t channel = 0;
            lastSeriesText = std::string(fields[1]);
            splitChannel(lastSeriesText, label, channel);
            const std::string name = toEnglishKey(reverse, label);
            const auto seriesKey = std::make_tuple(lastPlot, name, channel);
            auto seriesIt = seriesIndex.find(seriesKey);
            Plot& plot = page.plots[lastPlot];
            if (seriesIt == seriesIndex.end()) {
                Series series;
                series.name = name;
                series.channel = channel;
                seriesIt = seriesIndex.emplace(seriesKey, plot.series.size()).first;
                plot.series.push_back(std::move(series));
            }
            lastSeries = &plot.series[seriesIt->second];
            if (plotHasRows.size() <= lastPlot)
                plotHasRows.resize(lastPlot + 1, 0);
            plotHasRows[lastPlot] = 1;
        }
        run.emplace_back(x, y);
    }
    endRun();

    // The writer writes the rows of the plots in the order of their plot lines. A report cut short
    // (a writer killed, a copy broken off, the first lines of a file) shows where a declared plot
    // has no rows after one that has: its rows were in the part that is missing. A last line without
    // a line end is read as it stands (a file made by hand or exported may end so), and the caller
    // is told: the writer ends every line, so the file may be cut inside that line, a number shortened.
    if (unterminatedLine && lines.lastLineUnterminated())
        *unterminatedLine = lineNumber;
    if (pageSeen && tableSeen) {
        std::size_t lastWithRows = declaredPlots;
        for (std::size_t i = 0; i < declaredPlots && i < plotHasRows.size(); ++i)
            if (plotHasRows[i])
                lastWithRows = i;
        if (lastWithRows < declaredPlots)
            for (std::size_t i = lastWithRows + 1; i < declaredPlots; ++i)
                if (i >= plotHasRows.size() || !plotHasRows[i]) {
                    error = "Line " + std::to_string(lineNumber) + ": the file is cut short (no rows of the plot \"" +
                            page.plots[i].title + "\")";
                    return false;
                }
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
    restoreImpulsePlotRanges(page);
    for (auto& plot : page.plots)
        applyPreTestLevelColours(page.kind, plot);
    return true;
}

} // namespace tarnel
