// The report written once into one text: the same bytes as the stream writer gives, whatever the
// numbers and however long the notes.

#include "report/ReportCsvWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace {

using tarnel::Language;
using tarnel::Page;
using tarnel::PageKind;
using tarnel::Plot;
using tarnel::Series;

std::string streamed(const Page& page, const tarnel::SetupTable& setup, Language language)
{
    std::ostringstream out;
    tarnel::writeReportCsv(out, page, setup, language);
    return out.str();
}

Page pageWith(std::vector<tarnel::Point> points, std::string note = {})
{
    Page page;
    page.kind = PageKind::Impulse;
    page.title = "Impulse response";
    if (!note.empty())
        page.notes.emplace_back(note, std::vector<std::string>{});
    Plot plot("Waveform", "Time / ms", "Amplitude", false);
    Series series;
    series.name = "Impulse";
    series.points = std::move(points);
    plot.series.push_back(series);
    page.plots.push_back(plot);
    return page;
}

} // namespace

TEST(ReportCsvText, AWorkedOutPage)
{
    // Written out by hand: the page line, the setup row, the plot line, the header and two rows, the
    // numbers as printf "%.9g" writes them.
    const Page page = pageWith({{0.5, -1.0}, {1.0 / 3.0, 1e-300}});
    const std::string expected = "# Page: Impulse | Impulse response\n"
                                 "# Tool: x\n"
                                 "# Plot: Waveform | x: Time / ms | y: Amplitude\n"
                                 "plot,series,x,y\n"
                                 "Waveform,Impulse,0.5,-1\n"
                                 "Waveform,Impulse,0.333333333,1e-300\n";
    EXPECT_EQ(tarnel::reportCsvText(page, {{"Tool", "x"}}, Language::English), expected);
}

TEST(ReportCsvText, TheSameBytesAsTheStreamWriter)
{
    // The longest numbers the table can hold (sixteen characters, "-2.22507386e-308"), many rows of
    // them, a table of ordinary numbers in German, and notes far longer than the room kept for the
    // comment lines: the text must grow past its reservation there, and stay byte for byte the same.
    const double smallest = -std::numeric_limits<double>::min();
    const double denormal = std::numeric_limits<double>::denorm_min();
    std::vector<tarnel::Point> longest(20000, {smallest, -1.23456789e-100});
    longest.emplace_back(denormal, -std::numeric_limits<double>::max());
    std::vector<tarnel::Point> ordinary;
    for (int i = 0; i < 50000; ++i)
        ordinary.emplace_back(i * 0.1, i % 7 - 3.0);
    struct Case {
        const char* name;
        Page page;
        Language language;
    };
    const Case cases[] = {
        {"longest numbers", pageWith(longest), Language::English},
        {"ordinary numbers in German", pageWith(ordinary), Language::German},
        {"a note of 200 000 characters", pageWith(ordinary, std::string(200000, 'n')), Language::English},
        {"no table at all", Page{}, Language::French},
    };
    for (const Case& c : cases) {
        const tarnel::SetupTable setup = {{"Tool", "TN"}, {"Sample rate", "48000 Hz"}};
        const std::string text = tarnel::reportCsvText(c.page, setup, c.language);
        EXPECT_EQ(text, streamed(c.page, setup, c.language)) << c.name;
    }
    EXPECT_NE(tarnel::reportCsvText(pageWith(longest), {}, Language::English).find("-2.22507386e-308,"),
              std::string::npos);
}
