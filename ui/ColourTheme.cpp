#include "ui/ColourTheme.h"

#include <algorithm>

const std::array<ColourTheme, colourThemeCount> colourThemes = {{
    {"Tarnel", 0, 0, 0, false,
     {255, 183, 74}, {62, 232, 242}, {41, 155, 161}, {14, 60, 66}, {255, 110, 90},
     {240, 241, 243}, {214, 216, 220}, {176, 179, 185}, {140, 143, 149},
     {{255, 183, 74}, {62, 232, 242}, {143, 169, 255}, {222, 151, 217}, {123, 224, 160}, {255, 110, 90}}},
    {"Night", -6, 0, 7, false,
     {255, 201, 60}, {34, 211, 230}, {28, 150, 168}, {10, 52, 64}, {255, 96, 110},
     {242, 247, 250}, {222, 232, 240}, {169, 188, 203}, {128, 148, 164},
     {{255, 201, 60}, {34, 211, 230}, {196, 120, 245}, {240, 90, 168}, {200, 240, 90}, {255, 96, 110}}},
    {"Petrol", -3, 9, 13, false,
     {255, 195, 104}, {81, 219, 230}, {44, 150, 160}, {16, 58, 66}, {255, 120, 100},
     {236, 244, 246}, {225, 237, 241}, {158, 179, 192}, {123, 147, 157},
     {{255, 195, 104}, {81, 219, 230}, {147, 171, 255}, {220, 150, 206}, {168, 212, 119}, {255, 120, 100}}},
    {"Mint", 2, 11, 8, false,
     {239, 185, 107}, {97, 214, 193}, {52, 150, 136}, {16, 60, 54}, {245, 120, 105},
     {240, 245, 244}, {226, 234, 233}, {160, 173, 177}, {128, 142, 146},
     {{239, 185, 107}, {97, 214, 193}, {178, 161, 231}, {222, 151, 217}, {150, 205, 120}, {245, 120, 105}}},
    {"Ember", 9, 3, -2, false,
     {255, 140, 66}, {130, 200, 255}, {70, 130, 180}, {22, 48, 70}, {255, 92, 80},
     {246, 240, 234}, {226, 218, 210}, {184, 172, 162}, {148, 138, 130},
     {{255, 140, 66}, {130, 200, 255}, {250, 215, 120}, {235, 130, 170}, {160, 220, 130}, {255, 92, 80}}},
    // The Light theme's accents are darker than the dark themes' (same hues), so that captions and
    // headlines in them reach 3:1 against its pale panels.
    {"Light", 0, 0, 0, true,
     {184, 96, 9}, {0, 130, 149}, {0, 110, 125}, {190, 228, 232}, {205, 60, 45},
     {24, 26, 30}, {40, 43, 48}, {78, 82, 88}, {104, 108, 114},
     {{184, 96, 9}, {0, 130, 149}, {80, 90, 210}, {180, 60, 150}, {40, 150, 70}, {205, 60, 45}}},
}};

int currentThemeIndex = 0;
float curveWidthFactor = 1.0f;

int currentThemeSlot()
{
    return currentThemeIndex >= 0 && currentThemeIndex < colourThemeCount ? currentThemeIndex : 0;
}

const ColourTheme& currentTheme()
{
    return colourThemes[static_cast<std::size_t>(currentThemeSlot())];
}

NVGcolor rgbColour(ThemeRgb colour, int alpha)
{
    return nvgRGBA(colour.r, colour.g, colour.b, static_cast<unsigned char>(std::clamp(alpha, 0, 255)));
}

static std::uint8_t clampChannel(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

ThemeRgb themeRgb(int r, int g, int b)
{
    const ColourTheme& theme = currentTheme();
    if (theme.light) {
        // Greys are inverted, not shifted: black becomes 246, white 68.
        return {clampChannel(246 - r * 7 / 10), clampChannel(246 - g * 7 / 10), clampChannel(246 - b * 7 / 10)};
    }
    return {clampChannel(r + theme.offsetR), clampChannel(g + theme.offsetG), clampChannel(b + theme.offsetB)};
}

NVGcolor themeColour(int r, int g, int b, int a)
{
    return rgbColour(themeRgb(r, g, b), a);
}

NVGcolor plotBackgroundColour() { return themeColour(17, 19, 23, 255); }
NVGcolor themeAccentColour(int alpha) { return rgbColour(currentTheme().accent, alpha); }
NVGcolor themeAccentBColour(int alpha) { return rgbColour(currentTheme().accentB, alpha); }
NVGcolor themeAccentBDimColour(int alpha) { return rgbColour(currentTheme().accentBDim, alpha); }
NVGcolor themeAccentBDarkColour(int alpha) { return rgbColour(currentTheme().accentBDark, alpha); }
NVGcolor themeDangerColour(int alpha) { return rgbColour(currentTheme().danger, alpha); }
NVGcolor themeBrightText() { return rgbColour(currentTheme().textBright); }
NVGcolor themeText() { return rgbColour(currentTheme().text); }
NVGcolor themeSecondaryText() { return rgbColour(currentTheme().textSecondary); }
NVGcolor themeDimText() { return rgbColour(currentTheme().textDim); }
NVGcolor disabledTextColour()
{
    // At least 3:1 against the window's panels and the plot background in every theme. The Light
    // theme's inverted grey of the dark design's value would be far too pale, so it has its own.
    if (currentTheme().light)
        return nvgRGBA(112, 115, 120, 255);
    return themeColour(120, 123, 129);
}

NVGcolor dimmedAccentText()
{
    // The dark themes fade the accent into their dark panels, as far as 3:1 allows; fading into the
    // Light theme's pale panels would lose the contrast at once, so there it turns towards the grey
    // of disabled labels instead.
    if (currentTheme().light)
        return nvgLerpRGBA(themeAccentColour(), disabledTextColour(), 0.5f);
    return themeAccentColour(166); // 0.65 of full
}

NVGcolor curvePaletteColour(int index)
{
    const int slot = ((index % 6) + 6) % 6;
    return rgbColour(currentTheme().palette[slot]);
}

NVGcolor scaleAlpha(NVGcolor colour, float factor)
{
    colour.a *= factor;
    return colour;
}
