#include "report/ReportModel.h"
#include "report/PageKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarnel {

namespace {

// Every number of the report is printed here: through a 64-byte buffer, or, for a longer text (a huge
// value with fixed decimals), into a string of the length printf asks for.
template <typename... Args>
std::string formatBuffer(const char* format, Args... args)
{
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length < 0)
        return {};
    if (static_cast<std::size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(length));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Name, prefix and channel suffix joined by blanks, skipping the empty parts.
std::string composeLabel(const std::string& prefix, const std::string& name, const std::string& suffix)
{
    std::string text;
    if (!prefix.empty() && !name.empty())
        text = prefix + " " + name;
    else if (!prefix.empty())
        text = prefix;
    else
        text = name;
    if (!suffix.empty())
        text = text.empty() ? suffix : text + " " + suffix;
    return text;
}

} // namespace

std::string Series::channelSuffix() const
{
    if (channel == 1)
        return "L";
    if (channel == 2)
        return "R";
    return {};
}

std::string Series::displayLabel(Language language) const
{
    return composeLabel(prefix, name.empty() ? std::string() : translateText(name, language), channelSuffix());
}

std::string Series::csvLabel() const { return composeLabel(prefix, name, channelSuffix()); }

void Plot::autoRange(double minSpan, double margin)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double xLow = inf, xHigh = -inf, yLow = inf, yHigh = -inf;
    for (const Series& s : series) {
        for (const Point& p : s.points) {
            if (!std::isfinite(p.first) || !std::isfinite(p.second))
                continue;
            if (logX && p.first <= 0.0)
                continue;
            xLow = std::min(xLow, p.first);
            xHigh = std::max(xHigh, p.first);
            yLow = std::min(yLow, p.second);
            yHigh = std::max(yHigh, p.second);
        }
    }
    if (std::isinf(xLow)) {
        xLow = logX ? 20.0 : 0.0;
        xHigh = logX ? 20000.0 : 1.0;
        yLow = -1.0;
        yHigh = 1.0;
    }
    if (xHigh <= xLow)
        xHigh = logX ? 2.0 * xLow : xLow + 1.0;
    if (minSpan > yHigh - yLow) {
        const double centre = (yHigh + yLow) / 2.0;
        yLow = centre - minSpan / 2.0;
        yHigh = centre + minSpan / 2.0;
    }
    xMin = xLow;
    xMax = xHigh;
    const double m = (yHigh - yLow) * margin;
    yMin = yLow - m;
    yMax = yHigh + m;
}

std::string Plot::displayTitle(Language language) const
{
    if (difference)
        return translateText("Difference", language) + " " + differenceSubject + ": " + translateText(title, language);
    std::string text = translateText(title, language);
    if (!titleQualifier.empty())
        text += ": " + titleQualifier;
    return text;
}

std::string Plot::displayXLabel(Language language) const { return translateText(xLabel, language); }

std::string Plot::displayYLabel(Language language) const
{
    const std::string label = translateText(yLabel, language);
    return difference ? "\xCE\x94 " + label : label;
}

std::string pageKindName(PageKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    return index < pageKindCount ? pageKinds()[index].name : "?";
}

bool parsePageKind(const std::string& text, PageKind& kind)
{
    const std::string lower = lowerAscii(text);
    for (const PageKindInfo& row : pageKinds())
        if (lower == row.commandName || lower == lowerAscii(row.name)) {
            kind = row.kind;
            return true;
        }
    return false;
}

namespace {
// A result that is not a finite number was not measurable: it reads "-", as a time the dynamics or
// reverb pages could not find does, never "inf" or "nan" (which the report's reader refuses).
const char* const notMeasurableText = "-";
} // namespace

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return notMeasurableText;
    // Beyond 1e15 the digits before the point say nothing a double can hold (a difference of
    // 1.8e308 would take 309 of them): exponent form, with at least two decimals.
    if (std::fabs(value) >= 1e15)
        return formatBuffer("%.*e", std::max(decimals, 2), value);
    return formatBuffer("%.*f", decimals, value);
}

std::string formatGeneral(double value)
{
    if (!std::isfinite(value))
        return notMeasurableText;
    return formatBuffer("%.9g", value);
}

std::string formatSigned(double value, int decimals)
{
    // A negative zero counts as zero: "+0.00", never "+-0.00".
    if (!(value >= 0.0) || !std::isfinite(value))
        return formatFixed(value, decimals);
    std::string text = "+";
    text += formatFixed(value == 0.0 ? 0.0 : value, decimals);
    return text;
}

void formatAxisValue(const std::string& axisLabel, double value, std::string& valueText, std::string& unitText)
{
    if (axisLabel.size() > 8 && axisLabel.compare(0, 9, "Frequency") == 0) {
        if (value >= 1000.0) {
            valueText = formatFixed(value / 1000.0, value >= 10000.0 ? 1 : 2);
            unitText = " kHz";
        } else {
            valueText = formatFixed(value, 0);
            unitText = " Hz";
        }
    } else if (axisLabel.find("/ ms") != std::string::npos) {
        valueText = formatFixed(value, 1);
        unitText = " ms";
    } else if (axisLabel.find("/ dBFS") != std::string::npos) {
        valueText = formatFixed(value, 0);
        unitText = " dBFS";
    } else {
        valueText = formatGeneral(value);
        unitText.clear();
    }
}

} // namespace tarnel
