#pragma once

#include "nanovg.h"

#include <array>
#include <cstdint>

// One colour of a theme table: 8-bit red, green, blue.
struct ThemeRgb {
    std::uint8_t r, g, b;
};

// One entry of the constant theme table.
struct ColourTheme {
    const char* name; // English key; translated in menus, stored untranslated in the session
    int offsetR, offsetG, offsetB;
    bool light;
    ThemeRgb accent;
    ThemeRgb accentB;
    ThemeRgb accentBDim;
    ThemeRgb accentBDark;
    ThemeRgb danger;
    ThemeRgb textBright;
    ThemeRgb text;
    ThemeRgb textSecondary;
    ThemeRgb textDim;
    ThemeRgb palette[6];
};

constexpr int colourThemeCount = 6;
extern const std::array<ColourTheme, colourThemeCount> colourThemes;

// Index of the theme in use; any value outside 0..5 reads as 0.
extern int currentThemeIndex;
// Multiplies every curve width of the plots (0.75, 1.0 or 1.6 from the settings menu).
extern float curveWidthFactor;

// The current entry of the table ("Tarnel" when the index is out of range).
const ColourTheme& currentTheme();
int currentThemeSlot();

NVGcolor rgbColour(ThemeRgb colour, int alpha = 255);

// A neutral grey of the dark design turned into the current theme's grey.
NVGcolor themeColour(int r, int g, int b, int a = 255);
ThemeRgb themeRgb(int r, int g, int b);
NVGcolor plotBackgroundColour();
NVGcolor themeAccentColour(int alpha = 255);
NVGcolor themeAccentBColour(int alpha = 255);
NVGcolor themeAccentBDimColour(int alpha = 255);
NVGcolor themeAccentBDarkColour(int alpha = 255);
NVGcolor themeDangerColour(int alpha = 255);
NVGcolor themeBrightText();
NVGcolor themeText();
NVGcolor themeSecondaryText();
NVGcolor themeDimText();
NVGcolor curvePaletteColour(int index);
NVGcolor scaleAlpha(NVGcolor colour, float factor);
// The grey of disabled labels (also of hints and of values without effect, such as an unzoomed factor).
NVGcolor disabledTextColour();
// The accent of captions and values of a control that does not act on the page shown (the test
// frequency outside Harmonics and Aliasing): fainter than the accent, still 3:1 on the panels.
NVGcolor dimmedAccentText();
