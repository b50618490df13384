#include "report/ReportCsvWriter.h"

#include "report/NoteRendering.h"

#include <charconv>
#include <cmath>
#include <streambuf>

namespace tarnel {

namespace {

// Replaces each of the given characters with a blank.
std::string blankOut(std::string text, const char* characters)
{
    for (std::size_t i = text.find_first_of(characters); i != std::string::npos;
         i = text.find_first_of(characters, i + 1))
        text[i] = ' ';
    return text;
}

// Texts of single-line comments: a line break inside them must not start a line of its own,
// or a name from outside could forge a "Page:" or "Plot:" line.
std::string oneLine(const std::string& text) { return blankOut(text, "\r\n"); }

// A note's own line breaks come from its pattern; arguments and labels (plug-in names, file
// names, parameter texts) are kept on their line so they cannot forge lines either.
Note oneLineArguments(Note note)
{
    for (auto& arg : note.args)
        arg = oneLine(arg);
    note.label = oneLine(note.label);
    for (auto& child : note.children)
        child = oneLineArguments(std::move(child));
    return note;
}

// Texts of a data row's first two columns.
std::string cellText(const std::string& text) { return blankOut(text, "\r\n,"); }

// Appends the value as printf "%.9g" writes it in the C locale, through one 64-byte buffer.
// std::to_chars gives exactly that text, independent of any locale, several times faster.
void appendNumber(std::string& line, double value)
{
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    line.append(buffer, r.ptr);
}

std::string plotLine(const Plot& plot, Language language)
{
    std::string line = "Plot: " + barsToSlashes(oneLine(plot.displayTitle(language))) +
                       " | x: " + barsToSlashes(oneLine(plot.displayXLabel(language))) +
                       " | y: " + barsToSlashes(oneLine(plot.displayYLabel(language)));
    if (plot.logX)
        line += " | log-x";
    if (plot.levelMatch)
        line += " | level-match";
    if (plot.difference)
        line += " | difference";
    if (plot.waterfall)
        line += " | waterfall";
    return line;
}

// A stream buffer that appends to a string reserved beforehand.
class AppendingBuffer : public std::streambuf {
public:
    explicit AppendingBuffer(std::string& text) : text_(text) {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        text_.append(data, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

private:
    std::string& text_;
};

// The longest number appendNumber writes: a sign, nine digits, the point and an exponent of up to
// three digits with its sign ("-1.23456789e-308").
constexpr std::size_t longestNumber = 16;
// Room for the comment lines above the table; a report whose notes need more grows past it.
constexpr std::size_t commentRoom = 64 * 1024;

// The largest length the report's table can have: every row with the longest numbers.
std::size_t largestLength(const Page& page, Language language)
{
    std::size_t length = commentRoom;
    for (const Plot& plot : page.plots) {
        const std::size_t title = plot.displayTitle(language).size() + 1;
        for (const Series& series : plot.series)
            length += series.points.size() * (title + series.csvLabel().size() + 1 + 2 * longestNumber + 2);
    }
    return length;
}

} // namespace

std::string reportCsvText(const Page& page, const SetupTable& setup, Language language)
{
    std::string text;
    text.reserve(largestLength(page, language));
    AppendingBuffer buffer(text);
    std::ostream out(&buffer);
    writeReportCsv(out, page, setup, language);
    return text;
}

std::string barsToSlashes(std::string text)
{
    for (std::size_t i = text.find(" | "); i != std::string::npos; i = text.find(" | "))
        text.replace(i, 3, " / ");
    return text;
}

void writeCommentLines(std::ostream& out, const std::string& text)
{
    if (text.empty()) {
        out << "#\n";
        return;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::size_t length = (end == std::string::npos ? text.size() : end) - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        out << "# ";
        out.write(text.data() + start, static_cast<std::streamsize>(length));
        out << '\n';
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void writeReportCsv(std::ostream& out, const Page& page, const SetupTable& setup, Language language)
{
    std::string pageLine = "Page: " + pageKindName(page.kind) + " | " +
                           barsToSlashes(oneLine(translateText(page.title, language) + page.titleSuffix));
    if (page.provisional)
        pageLine += " | PROVISIONAL";
    writeCommentLines(out, pageLine);

    for (const SetupRow& row : setup)
        writeCommentLines(out, oneLine(translateText(row.first, language)) + ": " + oneLine(row.second));

    for (const Note& note : page.notes)
        writeCommentLines(out, localizeNote(oneLineArguments(note), language));

    for (const Plot& plot : page.plots)
        writeCommentLines(out, plotLine(plot, language));

    out << "plot,series,x,y\n";
    for (const Plot& plot : page.plots) {
        // The same title as on the plot line, so a reader can join rows and plot line.
        const std::string plotText = cellText(barsToSlashes(oneLine(plot.displayTitle(language)))) + ",";
        for (const Series& series : plot.series) {
            const std::string prefix = plotText + cellText(series.csvLabel()) + ",";
            // Each row is composed in one reused string and handed to the stream in one write.
            std::string row;
            for (const Point& point : series.points) {
                // The reader refuses "inf" and "nan": a point that is not finite is left out, as the
                // plots leave it out.
                if (!std::isfinite(point.first) || !std::isfinite(point.second))
                    continue;
                row.assign(prefix);
                appendNumber(row, point.first);
                row += ',';
                appendNumber(row, point.second);
                row += '\n';
                out.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
    }
}

} // namespace tarnel
