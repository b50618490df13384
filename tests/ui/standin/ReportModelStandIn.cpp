// Display texts of the report model for the drawing tests, compiled only while the report library does
// not provide them yet.
#include "report/ReportModel.h"

#include <cstdio>

namespace tarnel {

// Channel 1 gives "L", 2 gives "R", any other value gives no suffix.
std::string Series::channelSuffix() const
{
    return channel == 1 ? "L" : channel == 2 ? "R" : "";
}

std::string Series::displayLabel(Language language) const
{
    std::string text;
    const std::string translated = name.empty() ? "" : translateText(name, language);
    // Prefix and translated name are joined by one space when both exist; an empty name is never
    // passed to translateText.
    if (!prefix.empty() && !translated.empty())
        text = prefix + " " + translated;
    else if (!prefix.empty())
        text = prefix;
    else
        text = translated;
    const std::string suffix = channelSuffix();
    // The suffix follows with a space, or stands alone when there is no other text.
    if (!suffix.empty())
        text = text.empty() ? suffix : text + " " + suffix;
    return text;
}

std::string Plot::displayTitle(Language language) const
{
    // Difference plots ignore titleQualifier; the subject is inserted untranslated between the
    // translated word and the translated title.
    if (difference)
        return translateText("Difference", language) + " " + differenceSubject + ": " + translateText(title, language);
    std::string text = translateText(title, language);
    if (!titleQualifier.empty())
        text += ": " + titleQualifier;
    return text;
}

std::string Plot::displayXLabel(Language language) const
{
    return translateText(xLabel, language);
}

std::string Plot::displayYLabel(Language language) const
{
    // Difference plots prefix the translated label with a Greek capital delta and a space.
    return difference ? "\xCE\x94 " + translateText(yLabel, language) : translateText(yLabel, language);
}

std::string formatGeneral(double value)
{
    char buffer[64];
    // %.9g keeps at most nine significant digits and drops trailing zeros, e.g. 0.5 gives "0.5"
    // and 1e10 gives "1e+10".
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

} // namespace tarnel
