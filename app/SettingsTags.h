#pragma once

#include <array>

// The items of the settings menu as the application applies them: the menu the views build gives
// every item one of these tags, and the application's onSettingsMenu reads it.
namespace SettingsTag {
inline constexpr int FirstTheme = 0;        // FirstTheme + i: colour theme i
inline constexpr int ThemeCount = 6;        // the colour themes of the views' table
inline constexpr int FirstCurveWidth = 100; // FirstCurveWidth + i: curveWidthFactors[i]
inline constexpr int SystemLanguage = 200;  // the language of the system
inline constexpr int FirstLanguage = 201;   // FirstLanguage + i: languageCodes[i]
inline constexpr int Tooltips = 300;        // tooltips on or off
inline constexpr int ReopenAll = 301;       // reopen every stage kept closed
inline constexpr int FirstReopen = 400;     // FirstReopen + i: reopen the i-th stage kept closed

// The languages the menu offers, by their stored code, in menu order.
inline constexpr std::array<const char*, 5> languageCodes = {"en", "de", "fr", "it", "es"};
// Thin, Normal and Bold: the factors of every curve width.
inline constexpr std::array<double, 3> curveWidthFactors = {0.75, 1.0, 1.6};
} // namespace SettingsTag
