/*
 * Resolves the colours of the six constant themes. A drawing role is looked up by its enum value
 * in roleValues. A "grey" role is then passed through the theme's greyRgb: the dark themes shift
 * it by their offsets and the Light theme inverts it. A "fixed" role is used unchanged. Accents,
 * texts and the curve palette are read straight from the theme's table entry. The contrast helpers
 * measure sRGB relative luminance and lighten text towards the bright text until it reaches a
 * required ratio against given backgrounds.
 */
#include "ui/ColourTheme.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

// Each entry is name, the three grey offsets, the light flag, five accent and danger colours, four
// text colours and the six-colour palette, in the field order of ColourTheme. Entry 0 is what
// themeAt and themeIndexOf fall back to, so reordering changes the default theme. Only the Light
// entry sets light, and it leaves its offsets unused.
const std::array<ColourTheme, colourThemeCount> colourThemes = {{
    {"Tarnel",
     0,
     0,
     0,
     false,
     {255, 183, 74},
     {62, 232, 242},
     {41, 155, 161},
     {14, 60, 66},
     {255, 110, 90},
     {240, 241, 243},
     {214, 216, 220},
     {176, 179, 185},
     {140, 143, 149},
     {{255, 183, 74}, {62, 232, 242}, {143, 169, 255}, {222, 151, 217}, {123, 224, 160}, {255, 110, 90}}},
    {"Night",
     -6,
     0,
     7,
     false,
     {255, 201, 60},
     {34, 211, 230},
     {28, 150, 168},
     {10, 52, 64},
     {255, 96, 110},
     {242, 247, 250},
     {222, 232, 240},
     {169, 188, 203},
     {128, 148, 164},
     {{255, 201, 60}, {34, 211, 230}, {196, 120, 245}, {240, 90, 168}, {200, 240, 90}, {255, 96, 110}}},
    {"Petrol",
     -3,
     9,
     13,
     false,
     {255, 195, 104},
     {81, 219, 230},
     {44, 150, 160},
     {16, 58, 66},
     {255, 120, 100},
     {236, 244, 246},
     {225, 237, 241},
     {158, 179, 192},
     {123, 147, 157},
     {{255, 195, 104}, {81, 219, 230}, {147, 171, 255}, {220, 150, 206}, {168, 212, 119}, {255, 120, 100}}},
    {"Mint",
     2,
     11,
     8,
     false,
     {239, 185, 107},
     {97, 214, 193},
     {52, 150, 136},
     {16, 60, 54},
     {245, 120, 105},
     {240, 245, 244},
     {226, 234, 233},
     {160, 173, 177},
     {128, 142, 146},
     {{239, 185, 107}, {97, 214, 193}, {178, 161, 231}, {222, 151, 217}, {150, 205, 120}, {245, 120, 105}}},
    {"Ember",
     9,
     3,
     -2,
     false,
     {255, 140, 66},
     {130, 200, 255},
     {70, 130, 180},
     {22, 48, 70},
     {255, 92, 80},
     {246, 240, 234},
     {226, 218, 210},
     {184, 172, 162},
     {148, 138, 130},
     {{255, 140, 66}, {130, 200, 255}, {250, 215, 120}, {235, 130, 170}, {160, 220, 130}, {255, 92, 80}}},
    // The Light theme's accents are darker than the dark themes' (same hues), so that captions, headlines
    // and values in them reach 4.5:1 against its pale panels; so does its dim text.
    {"Light",
     0,
     0,
     0,
     true,
     {142, 74, 7},
     {0, 101, 116},
     {0, 110, 125},
     {190, 228, 232},
     {205, 60, 45},
     {24, 26, 30},
     {40, 43, 48},
     {78, 82, 88},
     {88, 92, 97},
     {{142, 74, 7}, {0, 101, 116}, {80, 90, 210}, {180, 60, 150}, {40, 150, 70}, {205, 60, 45}}},
}};

namespace {

// A role's value: a grey of the dark design that each theme turns into its own grey, or a colour
// that is the same in every theme.
struct RoleValue {
    // Indexes the role itself so that rolesInOrder can check the table against the enum.
    ThemeRole role;
    ThemeRgb rgb;
    // The alpha that colour(role) uses when no alpha is passed.
    std::uint8_t alpha;
    // True sends rgb through the theme's greyRgb; false uses rgb as it stands in every theme.
    bool themed;
};

constexpr RoleValue grey(ThemeRole role, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha = 255)
{
    return {role, {r, g, b}, alpha, true};
}

constexpr RoleValue fixed(ThemeRole role, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha = 255)
{
    return {role, {r, g, b}, alpha, false};
}

// Indexed directly by the role's integer value, so entries must follow the enum's order exactly;
// the two static_asserts below reject a missing, extra or misplaced entry at compile time.
constexpr RoleValue roleValues[] = {
    grey(ThemeRole::WindowBackground, 17, 19, 23),
    grey(ThemeRole::WindowPanelTop, 45, 47, 51),
    grey(ThemeRole::WindowPanelBottom, 35, 37, 40),
    grey(ThemeRole::WindowPanelBorder, 62, 65, 70),
    grey(ThemeRole::SeparatorDark, 22, 23, 26),
    grey(ThemeRole::SeparatorLight, 52, 54, 58),
    fixed(ThemeRole::Backdrop, 6, 7, 9, 205),
    fixed(ThemeRole::BrowserBackdrop, 0, 0, 0, 120),
    grey(ThemeRole::ControlFill, 26, 28, 31),
    grey(ThemeRole::ControlHoverFill, 40, 42, 46),
    grey(ThemeRole::ControlBorder, 64, 67, 72),
    grey(ThemeRole::PrimaryButtonBase, 17, 19, 23),
    grey(ThemeRole::FieldBorder, 52, 54, 58),
    grey(ThemeRole::TextOnAccent, 16, 20, 23),
    grey(ThemeRole::InactiveMark, 88, 91, 97),
    fixed(ThemeRole::DangerButtonFill, 72, 30, 25),
    grey(ThemeRole::SegmentedFill, 16, 18, 21),
    grey(ThemeRole::SegmentedBorder, 6, 7, 9),
    grey(ThemeRole::SegmentDivider, 62, 65, 70),
    grey(ThemeRole::ToggleFill, 36, 38, 42),
    fixed(ThemeRole::ToggleBorder, 70, 73, 78),
    fixed(ThemeRole::ToggleHoverBorder, 110, 113, 118),
    grey(ThemeRole::ToggleKnob, 130, 133, 138),
    grey(ThemeRole::LabelBackdrop, 17, 19, 23),
    fixed(ThemeRole::SmallButtonFill, 0, 0, 0, 0),
    grey(ThemeRole::InsetFill, 16, 18, 21),
    grey(ThemeRole::InsetBorder, 42, 44, 49),
    grey(ThemeRole::ScrollTrack, 42, 44, 49),
    fixed(ThemeRole::ModalPanelBottom, 28, 30, 33),
    grey(ThemeRole::ListRowFill, 17, 19, 23),
    grey(ThemeRole::ListRowBorder, 42, 44, 49),
    grey(ThemeRole::MonoBadgeBorder, 110, 113, 118),
    fixed(ThemeRole::BrowserRowStripe, 255, 255, 255, 6),
    grey(ThemeRole::TooltipFill, 22, 24, 28),
    grey(ThemeRole::AboutRule, 52, 54, 58),
    fixed(ThemeRole::ModalShadow, 0, 0, 0, 170),
    fixed(ThemeRole::PopoverShadow, 0, 0, 0, 150),
    fixed(ThemeRole::TooltipShadow, 0, 0, 0, 120),
    fixed(ThemeRole::PlotInnerShadow, 0, 0, 0, 90),
    fixed(ThemeRole::ShadowEnd, 0, 0, 0, 0),
    grey(ThemeRole::SliderTrack, 92, 96, 102),
    grey(ThemeRole::SliderOutline, 120, 124, 130),
    grey(ThemeRole::SliderTick, 120, 124, 130),
    grey(ThemeRole::SliderTrackInactive, 56, 58, 62),
    grey(ThemeRole::SliderOutlineInactive, 70, 72, 76),
    grey(ThemeRole::SliderTickInactive, 120, 124, 130, 110),
    grey(ThemeRole::SliderFillInactiveBase, 17, 19, 23),
    grey(ThemeRole::PlotBackground, 17, 19, 23),
    grey(ThemeRole::PlotFrameTop, 14, 16, 19),
    grey(ThemeRole::PlotFrameBottom, 19, 21, 24),
    grey(ThemeRole::PlotFrameBorder, 6, 7, 9),
    grey(ThemeRole::PlotFrameShadow, 60, 63, 68, 120),
    grey(ThemeRole::GridLine, 42, 44, 49),
    grey(ThemeRole::ImageGrid, 120, 124, 130),
    grey(ThemeRole::ReadoutBox, 17, 19, 23, 225),
    grey(ThemeRole::WaterfallAxis, 46, 50, 56),
    grey(ThemeRole::WaterfallGrid, 34, 37, 42),
    grey(ThemeRole::DisabledText, 120, 123, 129),
    fixed(ThemeRole::DisabledTextLight, 90, 92, 96),
    fixed(ThemeRole::EntryText, 255, 255, 255),
    fixed(ThemeRole::EntryBackground, 26, 28, 31),
    fixed(ThemeRole::EntryEditText, 240, 241, 243),
    fixed(ThemeRole::MenuShadow, 0, 0, 0, 140),
    fixed(ThemeRole::MenuFill, 36, 38, 42, 250),
    fixed(ThemeRole::MenuBorder, 80, 83, 88),
    fixed(ThemeRole::MenuSeparator, 70, 73, 78),
    fixed(ThemeRole::MenuHighlight, 14, 60, 66),
    fixed(ThemeRole::MenuItem, 214, 216, 220),
    fixed(ThemeRole::MenuItemHighlighted, 62, 232, 242),
    fixed(ThemeRole::MenuItemTitle, 140, 143, 149),
    fixed(ThemeRole::MenuItemDisabled, 100, 103, 109),
    fixed(ThemeRole::EntryBorder, 110, 113, 118),
    fixed(ThemeRole::EntrySelection, 38, 110, 170, 200),
    fixed(ThemeRole::PromptBackdrop, 6, 7, 9, 190),
    fixed(ThemeRole::PromptFill, 40, 42, 46),
    fixed(ThemeRole::PromptBorder, 90, 93, 98),
    fixed(ThemeRole::PromptText, 240, 241, 243),
    fixed(ThemeRole::PromptHint, 150, 153, 159),
    fixed(ThemeRole::Resizer, 120, 123, 128, 160),
    fixed(ThemeRole::ResizerHover, 200, 203, 208, 230),
};
static_assert(std::size(roleValues) == static_cast<std::size_t>(themeRoleCount), "one value per role");

// A constexpr loop so the order check runs in the compiler and costs nothing at run time.
constexpr bool rolesInOrder()
{
    for (std::size_t i = 0; i < std::size(roleValues); ++i)
        if (static_cast<std::size_t>(roleValues[i].role) != i)
            return false;
    return true;
}
static_assert(rolesInOrder(), "the role values are in the order of the roles");

// Offsets and the Light inversion can leave 0..255, e.g. 6 + (-6) stays 0 but 3 + (-6) = -3 clamps
// to 0, and 250 + 9 clamps to 255.
std::uint8_t clampChannel(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// An out-of-range role, including Count, falls back to the first entry, WindowBackground, instead
// of reading past the table.
const RoleValue& roleValue(ThemeRole role)
{
    const int index = static_cast<int>(role);
    return roleValues[static_cast<std::size_t>(index >= 0 && index < themeRoleCount ? index : 0)];
}

} // namespace

const ColourTheme& themeAt(int index)
{
    // Any index outside 0..5 yields entry 0, so a stored index from a session is safe to pass as
    // is.
    return colourThemes[static_cast<std::size_t>(index >= 0 && index < colourThemeCount ? index : 0)];
}

// Compares addresses, not contents, so only a reference into colourThemes is found; a copy of an
// entry returns 0.
int themeIndexOf(const ColourTheme& theme)
{
    for (std::size_t i = 0; i < colourThemes.size(); ++i)
        if (&colourThemes[i] == &theme)
            return static_cast<int>(i);
    return 0;
}

NVGcolor rgbColour(ThemeRgb colour, int alpha)
{
    // Alpha is clamped before the narrowing cast, so 300 becomes 255 and -5 becomes 0 rather than
    // wrapping.
    return nvgRGBA(colour.r, colour.g, colour.b, static_cast<unsigned char>(std::clamp(alpha, 0, 255)));
}

// Integer arithmetic throughout. Light: 17 gives 246 - 17*7/10 = 246 - 11 = 235. Dark, Ember's
// offsets (9, 3, -2) turn (17, 19, 23) into (26, 22, 21).
ThemeRgb ColourTheme::greyRgb(int r, int g, int b) const
{
    if (light) {
        // Greys are inverted, not shifted: black becomes 246, white 68.
        return {clampChannel(246 - r * 7 / 10), clampChannel(246 - g * 7 / 10), clampChannel(246 - b * 7 / 10)};
    }
    return {clampChannel(r + offsetR), clampChannel(g + offsetG), clampChannel(b + offsetB)};
}

NVGcolor ColourTheme::grey(int r, int g, int b, int a) const
{
    return rgbColour(greyRgb(r, g, b), a);
}

NVGcolor ColourTheme::colour(ThemeRole role) const
{
    // Uses the role's own alpha, e.g. 205 for Backdrop.
    return colour(role, roleValue(role).alpha);
}

// A passed alpha replaces the role's alpha on both paths, themed or fixed.
NVGcolor ColourTheme::colour(ThemeRole role, int alpha) const
{
    const RoleValue& value = roleValue(role);
    if (value.themed)
        return grey(value.rgb.r, value.rgb.g, value.rgb.b, alpha);
    return rgbColour(value.rgb, alpha);
}

// The accent and danger getters return the table's colour unchanged apart from alpha; the four
// text getters below are always fully opaque.
NVGcolor ColourTheme::accentColour(int alpha) const
{
    return rgbColour(accent, alpha);
}
NVGcolor ColourTheme::accentBColour(int alpha) const
{
    return rgbColour(accentB, alpha);
}
NVGcolor ColourTheme::accentBDimColour(int alpha) const
{
    return rgbColour(accentBDim, alpha);
}
NVGcolor ColourTheme::accentBDarkColour(int alpha) const
{
    return rgbColour(accentBDark, alpha);
}
NVGcolor ColourTheme::dangerColour(int alpha) const
{
    return rgbColour(danger, alpha);
}
NVGcolor ColourTheme::brightText() const
{
    return rgbColour(textBright);
}
NVGcolor ColourTheme::normalText() const
{
    return rgbColour(text);
}
NVGcolor ColourTheme::secondaryText() const
{
    return rgbColour(textSecondary);
}
NVGcolor ColourTheme::dimText() const
{
    return rgbColour(textDim);
}

NVGcolor ColourTheme::disabledText() const
{
    // At least 3:1 against the window's panels and the plot background in every theme. The Light
    // theme's inverted grey of the dark design's value would be far too pale, so it has its own.
    return colour(light ? ThemeRole::DisabledTextLight : ThemeRole::DisabledText);
}

namespace {

// The sRGB transfer curve: an 8-bit-normalised channel is linearised, with the linear segment
// below 0.04045. Input is clamped because NanoVG colours are floats that can stray outside 0..1.
double linearChannel(float channel)
{
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(NVGcolor c)
{
    // Rec. 709 weights, as used by the WCAG relative-luminance definition.
    return 0.2126 * linearChannel(c.r) + 0.7152 * linearChannel(c.g) + 0.0722 * linearChannel(c.b);
}

double contrastRatio(NVGcolor a, NVGcolor b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // WCAG contrast ratio: order-independent, from 1 (identical) to 21 (black on white).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Moves a colour towards the theme's bright text in 1/64 steps until it reaches `ratio` against each
// of the backgrounds.
NVGcolor ColourTheme::textReaching(NVGcolor shown, double ratio, std::initializer_list<NVGcolor> panels) const
{
    const NVGcolor bright = brightText();
    // Step 0 is the shown colour itself, so a colour that already passes comes back unchanged
    // apart from quantisation. Step 64 is the bright text. At most 65 tries per call, each
    // measuring every background.
    for (int step = 0; step <= 64; ++step) {
        NVGcolor c = nvgLerpRGBA(shown, bright, static_cast<float>(step) / 64.0f);
        // Rounds each channel to 8 bits so the ratio is measured on the colour the framebuffer
        // will actually hold, not an in-between float.
        const auto q = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
        // Keeps the alpha of the shown colour; only red, green and blue move.
        c = nvgRGBAf(q(c.r), q(c.g), q(c.b), shown.a);
        bool enough = true;
        // With an empty list, enough stays true and the first step is returned.
        for (const NVGcolor& panel : panels)
            enough = enough && contrastRatio(c, panel) >= ratio;
        if (enough)
            return c;
    }
    // Reached only when even the bright text misses the ratio on some background; it is returned
    // at full alpha, not the shown alpha.
    return bright;
}

// Small text is held against the fills it lies on that are nearest to text in lightness: the window
// frame's and popovers' top, a hovered control, a selected row.
NVGcolor ColourTheme::smallText(NVGcolor shown) const
{
    // 4.5:1 against all three fills at once, so the result is governed by whichever of them is
    // lightest relative to the text.
    return textReaching(shown, 4.5,
                        {colour(ThemeRole::WindowPanelTop), colour(ThemeRole::ControlHoverFill), accentBDarkColour()});
}

NVGcolor ColourTheme::fineText(NVGcolor shown) const
{
    // The same three fills as smallText but at 7:1, so for a given colour this never moves it less
    // than smallText does.
    return textReaching(shown, 7.0,
                        {colour(ThemeRole::WindowPanelTop), colour(ThemeRole::ControlHoverFill), accentBDarkColour()});
}

NVGcolor ColourTheme::fineTextOn(NVGcolor shown, NVGcolor background) const
{
    // Only the one background counts, so on a dark inset the colour can stay closer to the shown
    // one than fineText would allow.
    return textReaching(shown, 7.0, {background});
}

NVGcolor ColourTheme::fineDimText() const
{
    // Recomputed on each call: the search runs every time the dim text is drawn.
    return fineText(dimText());
}

NVGcolor ColourTheme::smallDimText() const
{
    return smallText(dimText());
}

NVGcolor ColourTheme::dimmedAccentText() const
{
    // The dark themes fade the accent into their dark panels, as far as 3:1 allows; fading into the
    // Light theme's pale panels would lose the contrast at once, so there it turns towards the grey
    // of disabled labels instead.
    if (light)
        return nvgLerpRGBA(accentColour(), disabledText(), 0.5f);
    return accentColour(166); // 0.65 of full
}

NVGcolor ColourTheme::paletteColour(int index) const
{
    // C++ % keeps the sign of a negative index, so the +6 and second % bring it into 0..5: -1
    // gives ((-1 % 6) + 6) % 6 = 5, and 13 gives 1.
    const int slot = ((index % 6) + 6) % 6;
    return rgbColour(palette[slot]);
}

NVGcolor scaleAlpha(NVGcolor colour, float factor)
{
    // Scales only the float alpha; red, green and blue are untouched, and the result is not
    // clamped.
    colour.a *= factor;
    return colour;
}
