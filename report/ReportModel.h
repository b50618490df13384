#pragma once

#include "report/Texts.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnel {

enum class PageKind : std::int32_t {
    Frequency = 0,
    Harmonics = 1,
    Impulse = 2,
    Dynamics = 3,
    PreTest = 4,
    Reverb = 5,
    Aliasing = 6,
    // Not a page kind: the number of kinds. A new kind goes above this line, and the table of page
    // kinds (report/PageKinds.cpp) refuses to compile until it has the kind's row.
    Count,
};

using Point = std::pair<double, double>;

struct Series {
    std::string name;              // English key
    std::vector<Point> points;
    std::int32_t colourIndex = -1; // -1 = position in its plot
    bool secondary = false;
    std::string prefix;            // untranslated
    bool auxiliary = false;
    std::int32_t channel = 0;      // 0 none, 1 left, 2 right

    std::string channelSuffix() const;
    std::string displayLabel(Language language) const;
    std::string csvLabel() const;
};

struct PlotMarker {
    double x = 0.0;
    double y = 0.0;
    std::string label;
    bool aliased = false;
};

struct Spectrogram {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    double xMin = 0.0, xMax = 1.0;
    double yMin = 0.0, yMax = 1.0;
    std::vector<float> levels;          // index row * columns + column, row 0 at yMin
    std::vector<std::uint8_t> cellClass; // 1 = a mirror frequency is expected in the cell
    std::int32_t serial = 0;
};

struct Plot {
    Plot() = default;
    Plot(std::string plotTitle, std::string xAxisLabel, std::string yAxisLabel, bool logarithmicX)
        : title(std::move(plotTitle)), xLabel(std::move(xAxisLabel)), yLabel(std::move(yAxisLabel)), logX(logarithmicX) {}

    std::string title;
    std::string xLabel;
    std::string yLabel;
    bool logX = false;
    bool levelMatch = false;
    bool difference = false;
    std::string differenceSubject;
    float heightWeight = 1.0f;
    double xMin = 0.0, xMax = 1.0;
    double yMin = 0.0, yMax = 1.0;
    std::vector<Series> series;
    std::vector<double> xMarkers;
    bool unityLine = false;
    bool waterfall = false;
    bool sameRow = false;
    std::string titleQualifier;
    Spectrogram spectrogram;
    std::vector<PlotMarker> markers;
    bool compareSideBySide = false;
    double nyquistHz = 0.0;

    void autoRange(double minSpan, double margin);
    std::string displayTitle(Language language) const;
    std::string displayXLabel(Language language) const;
    std::string displayYLabel(Language language) const;
};

struct Note {
    Note() = default;
    Note(std::string textPattern, std::vector<std::string> textArgs)
        : pattern(std::move(textPattern)), args(std::move(textArgs)) {}

    std::string pattern;            // English key with {0}..{9}
    std::vector<std::string> args;  // an argument starting with 0x1F is itself a key
    std::string label;
    std::vector<Note> children;
    std::string firstSeparator = " ";
    std::string separator = " ";
};

struct Page {
    PageKind kind = PageKind::Frequency;
    std::string title;       // English key
    std::string titleSuffix; // untranslated
    std::vector<Plot> plots;
    std::vector<Note> notes;
    bool provisional = false;
    bool comparison = false;
};

std::string pageKindName(PageKind kind);
bool parsePageKind(const std::string& text, PageKind& kind);

std::string formatFixed(double value, int decimals);
std::string formatGeneral(double value);
std::string formatSigned(double value, int decimals);
void formatAxisValue(const std::string& axisLabel, double value, std::string& valueText, std::string& unitText);

} // namespace tarnel
