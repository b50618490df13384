/*
 * Checks the theme table and the colour accessors built on it: the order and names of the themes,
 * sampled table values, how grey() shifts or inverts the neutral greys, palette wrapping and alpha
 * handling. It also checks the contrast rules that every theme must keep. Most tests pick themes
 * by position through themeAt, so the table order checked first is what the later cases rely on.
 * The contrastRatio helper holds the WCAG arithmetic that the contrast tests share.
 */
#include "TestColours.h"
#include "FakeCanvas.h"

#include "ui/ColourTheme.h"
#include "ui/FrameColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Compares each channel on its own and tags a failure with `what`, so a wrong table entry names
// itself.
void expectRgb(ThemeRgb actual, int r, int g, int b, const std::string& what)
{
    EXPECT_EQ(actual.r, r) << what;
    EXPECT_EQ(actual.g, g) << what;
    EXPECT_EQ(actual.b, b) << what;
}

// Light, at index 5, must be the only theme whose light flag is set; later cases use index 5 to
// mean the inverted greys.
TEST(ColourTheme, TableOrderNamesAndLightFlag)
{
    const char* names[] = {"Tarnel", "Night", "Petrol", "Mint", "Ember", "Light"};
    ASSERT_EQ(colourThemes.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(colourThemes[i].name, names[i]);
        EXPECT_EQ(colourThemes[i].light, i == 5);
    }
}

TEST(ColourTheme, SampledTableValues)
{
    expectRgb(colourThemes[0].accent, 255, 183, 74, "Tarnel accent");
    expectRgb(colourThemes[0].accentB, 62, 232, 242, "Tarnel accentB");
    expectRgb(colourThemes[0].textDim, 140, 143, 149, "Tarnel textDim");
    expectRgb(colourThemes[1].palette[2], 196, 120, 245, "Night palette 2");
    expectRgb(colourThemes[1].accentBDark, 10, 52, 64, "Night accentBDark");
    expectRgb(colourThemes[2].textSecondary, 158, 179, 192, "Petrol textSecondary");
    expectRgb(colourThemes[2].palette[4], 168, 212, 119, "Petrol palette 4");
    expectRgb(colourThemes[3].accentBDim, 52, 150, 136, "Mint accentBDim");
    expectRgb(colourThemes[3].palette[3], 222, 151, 217, "Mint palette 3");
    expectRgb(colourThemes[4].danger, 255, 92, 80, "Ember danger");
    expectRgb(colourThemes[4].palette[2], 250, 215, 120, "Ember palette 2");
    expectRgb(colourThemes[5].textBright, 24, 26, 30, "Light textBright");
    expectRgb(colourThemes[5].accentBDark, 190, 228, 232, "Light accentBDark");
    expectRgb(colourThemes[5].palette[4], 40, 150, 70, "Light palette 4");
    EXPECT_EQ(colourThemes[1].offsetR, -6);
    EXPECT_EQ(colourThemes[1].offsetB, 7);
    EXPECT_EQ(colourThemes[2].offsetG, 9);
    EXPECT_EQ(colourThemes[4].offsetB, -2);
}

TEST(ColourTheme, PaletteRepeatsAccentsInEveryTheme)
{
    for (const ColourTheme& theme : colourThemes) {
        // memcmp compares the raw bytes of ThemeRgb, so palette slots 0, 1 and 5 must be exact
        // copies of accent, accentB and danger.
        EXPECT_EQ(std::memcmp(&theme.palette[0], &theme.accent, sizeof(ThemeRgb)), 0) << theme.name;
        EXPECT_EQ(std::memcmp(&theme.palette[1], &theme.accentB, sizeof(ThemeRgb)), 0) << theme.name;
        EXPECT_EQ(std::memcmp(&theme.palette[5], &theme.danger, sizeof(ThemeRgb)), 0) << theme.name;
    }
}

TEST(ColourTheme, NeutralGreysFollowTheTheme)
{
    struct Case {
        int theme, r, g, b, a;
        int er, eg, eb;
    };
    const Case cases[] = {
        {5, 0, 0, 0, 255, 246, 246, 246},        // Light inverts black
        {5, 17, 19, 23, 255, 235, 233, 230},     // the plot background in Light
        {5, 255, 255, 255, 255, 68, 68, 68},     // white becomes dark grey
        {1, 0, 0, 0, 255, 0, 0, 7},              // Night: offsets, clamped at 0
        {4, 255, 255, 255, 90, 255, 255, 253},   // Ember: clamped at 255, alpha kept
        {2, 17, 19, 23, 255, 14, 28, 36},        // Petrol offsets -3, 9, 13
        {0, 40, 42, 46, 255, 40, 42, 46},        // Tarnel unchanged
        {7, 26, 28, 31, 255, 26, 28, 31},        // out of range reads as Tarnel
        {-1, 26, 28, 31, 255, 26, 28, 31},
    };
    // Petrol's row, worked through: 17-3 = 14, 19+9 = 28, 23+13 = 36. Indices 7 and -1 both give
    // back the input unchanged, as Tarnel does.
    for (const Case& c : cases) {
        const NVGcolor colour = themeAt(c.theme).grey(c.r, c.g, c.b, c.a);
        // The failure message scales the float channels back to 0..255 so they can be read against
        // the expected integers.
        EXPECT_TRUE(sameColour(colour, rgb(c.er, c.eg, c.eb, c.a)))
            << "theme " << c.theme << " base " << c.r << "," << c.g << "," << c.b << " got " << colour.r * 255 << ","
            << colour.g * 255 << "," << colour.b * 255 << "," << colour.a * 255;
    }
}

TEST(ColourTheme, AccessorsReadTheCurrentTheme)
{
    const ColourTheme& mint = themeAt(3);
    // The alpha argument is 0..255 and replaces the colour's own alpha. themeAt(9) lies past the
    // table and yields Tarnel's bright text.
    EXPECT_TRUE(sameColour(mint.accentBColour(100), rgb(97, 214, 193, 100)));
    EXPECT_TRUE(sameColour(mint.dangerColour(255), rgb(245, 120, 105)));
    EXPECT_TRUE(sameColour(mint.brightText(), rgb(240, 245, 244)));
    EXPECT_TRUE(sameColour(mint.secondaryText(), rgb(160, 173, 177)));
    EXPECT_TRUE(sameColour(mint.dimText(), rgb(128, 142, 146)));
    EXPECT_TRUE(sameColour(mint.colour(ThemeRole::PlotBackground), rgb(19, 30, 31)));
    EXPECT_TRUE(sameColour(themeAt(9).brightText(), rgb(240, 241, 243)));
}

TEST(ColourTheme, PaletteIndicesWrap)
{
    const ColourTheme& tarnel = themeAt(0);
    // The palette has six entries and indices wrap modulo six in both directions: -1 and -7 land
    // on 5 (danger), 6 on 0 (accent), and 14 on 2.
    EXPECT_TRUE(sameColour(tarnel.paletteColour(-1), rgb(255, 110, 90)));
    EXPECT_TRUE(sameColour(tarnel.paletteColour(6), rgb(255, 183, 74)));
    EXPECT_TRUE(sameColour(tarnel.paletteColour(-7), rgb(255, 110, 90)));
    EXPECT_TRUE(sameColour(tarnel.paletteColour(14), rgb(143, 169, 255)));
}

TEST(ColourTheme, ScaleAlphaMultiplies)
{
    // Only alpha is scaled: 200 * 0.5 gives 100/255, while the colour channels keep their values.
    const NVGcolor c = scaleAlpha(rgb(10, 20, 30, 200), 0.5f);
    EXPECT_NEAR(c.a, 100.0f / 255.0f, 1e-6);
    EXPECT_NEAR(c.r, 10.0f / 255.0f, 1e-6);
}

} // namespace

namespace {

// WCAG contrast ratio of two opaque colours, from their relative luminances.
double contrastRatio(NVGcolor a, NVGcolor b)
{
    // Turns an sRGB component into linear light: a straight division below 0.04045, the 2.4 power
    // curve above it.
    const auto channel = [](float c) {
        return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](NVGcolor c) {
        // Relative luminance with the Rec. 709 weights for red, green and blue.
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter luminance goes on top, so the ratio runs from 1 (equal colours) to 21 (black
    // against white), whatever the argument order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ColourTheme, DisabledLabelsAndTheVersionTextKeepThreeToOneAgainstEveryBackgroundInEveryTheme)
{
    // The greys of the dark design that text sits on: the window panel's gradient ends, the plot
    // background, the cards and the toggles' pill.
    const int backgrounds[][3] = {{45, 47, 51}, {35, 37, 40}, {17, 19, 23}, {26, 28, 31}, {36, 38, 42}};
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        const ColourTheme& t = themeAt(theme);
        // Each background is passed through the theme's own grey(), so Light is tested against its
        // inverted panels rather than the dark values.
        for (const auto& b : backgrounds)
            EXPECT_GE(contrastRatio(t.disabledText(), t.grey(b[0], b[1], b[2])), 3.0)
                << colourThemes[static_cast<std::size_t>(theme)].name << " on " << b[0] << "," << b[1] << "," << b[2];
    }
}

TEST(ColourTheme, TheFramesMenusAndEntriesKeepTheirColoursInEveryTheme)
{
    // The colours the frame draws its popup menus, path prompt, text entries and corner resizer in.
    struct Case {
        // A pointer to member lets one case table name every ControlColours field, which is read
        // through set.*field.
        NVGcolor frame::ControlColours::*field;
        int r, g, b, a;
    };
    const Case cases[] = {
        {&frame::ControlColours::menuShadow, 0, 0, 0, 140},    {&frame::ControlColours::menuShadowFade, 0, 0, 0, 0},         {&frame::ControlColours::menuBackground, 36, 38, 42, 250},
        {&frame::ControlColours::menuBorder, 80, 83, 88, 255},      {&frame::ControlColours::menuSeparator, 70, 73, 78, 255},
        {&frame::ControlColours::menuHighlight, 14, 60, 66, 255},   {&frame::ControlColours::menuItemText, 214, 216, 220, 255},
        {&frame::ControlColours::menuHighlightedText, 62, 232, 242, 255},
        {&frame::ControlColours::menuTitleText, 140, 143, 149, 255}, {&frame::ControlColours::menuDisabledText, 100, 103, 109, 255},
        {&frame::ControlColours::entryBorder, 110, 113, 118, 255},  {&frame::ControlColours::entrySelection, 38, 110, 170, 200},
        {&frame::ControlColours::pathDim, 6, 7, 9, 190},     {&frame::ControlColours::pathPanel, 40, 42, 46, 255},
        {&frame::ControlColours::pathPanelBorder, 90, 93, 98, 255},    {&frame::ControlColours::pathPrompt, 240, 241, 243, 255},
        {&frame::ControlColours::pathHint, 150, 153, 159, 255},   {&frame::ControlColours::resizer, 120, 123, 128, 160},
        {&frame::ControlColours::resizerHover, 200, 203, 208, 230},
    };
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        // The frame's colours are rebuilt for each theme; every listed field must come out as the
        // same fixed RGBA in all of them.
        const frame::ControlColours set = frameColours(themeAt(theme));
        for (const Case& c : cases)
            EXPECT_TRUE(sameColour(set.*(c.field), rgb(c.r, c.g, c.b, c.a)))
                << "theme " << theme << " colour " << c.r << "," << c.g << "," << c.b << "," << c.a;
    }
}

TEST(ColourTheme, EveryRoleIsTheThemesGreyOrTheSameInEveryTheme)
{
    // A role either follows the theme's greys (then Tarnel, whose offsets are zero, shows the dark
    // design's value) or is one colour in every theme; the Light theme inverts the greys.
    for (int i = 0; i < themeRoleCount; ++i) {
        const auto role = static_cast<ThemeRole>(i);
        const NVGcolor tarnel = themeAt(0).colour(role);
        // Tarnel's role colour is turned back into 0..255 integers with lround so that it can be
        // fed to each theme's grey() as a base.
        const int r = static_cast<int>(std::lround(tarnel.r * 255.0f));
        const int g = static_cast<int>(std::lround(tarnel.g * 255.0f));
        const int b = static_cast<int>(std::lround(tarnel.b * 255.0f));
        const int a = static_cast<int>(std::lround(tarnel.a * 255.0f));
        // fixed stays true only while every theme equals Tarnel; themed becomes true as soon as
        // any theme matches its grey mapping of Tarnel's value.
        bool themed = false, fixed = true;
        for (int theme = 1; theme < colourThemeCount; ++theme) {
            const NVGcolor c = themeAt(theme).colour(role);
            fixed = fixed && sameColour(c, tarnel);
            themed = themed || sameColour(c, themeAt(theme).grey(r, g, b, a));
        }
        EXPECT_TRUE(fixed || themed) << "role " << i;
        // A role that differs anywhere must follow the grey mapping in every theme, not just in
        // the theme that matched.
        if (!fixed) {
            for (int theme = 1; theme < colourThemeCount; ++theme)
                EXPECT_TRUE(sameColour(themeAt(theme).colour(role), themeAt(theme).grey(r, g, b, a)))
                    << "role " << i << " theme " << theme;
        }
        // An alpha given for the role replaces its own.
        EXPECT_NEAR(themeAt(3).colour(role, 51).a, 0.2f, 1e-6) << "role " << i;
    }
    EXPECT_TRUE(sameColour(themeAt(5).colour(ThemeRole::PlotBackground), rgb(235, 233, 230)));
    EXPECT_TRUE(sameColour(themeAt(5).colour(ThemeRole::Backdrop), rgb(6, 7, 9, 205)));
    EXPECT_TRUE(sameColour(themeAt(2).colour(ThemeRole::ReadoutBox), rgb(14, 28, 36, 225)));
}

// Fine text reaches 7:1 against the panels (or the one fill given), moves no further than the bright
// text and leaves a colour that is there already as it is: the dim grey #8C8F95 on black, 6.48:1,
// needs moving, white does not.
TEST(ColourTheme, FineTextReachesSevenToOneAndMovesOnlyWhereItMust)
{
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        const ColourTheme& t = themeAt(theme);
        SCOPED_TRACE(t.name);
        // The three fills that fine text sits on; fineText without a fill must clear 7:1 against
        // each of them at once.
        const NVGcolor panels[] = {t.colour(ThemeRole::WindowPanelTop), t.colour(ThemeRole::ControlHoverFill),
                                   t.accentBDarkColour()};
        for (const NVGcolor shown : {t.dimText(), t.disabledText(), t.secondaryText(), t.accentBColour()})
            for (const NVGcolor& panel : panels)
                EXPECT_GE(contrastRatio(t.fineText(shown), panel), 7.0);
        // With a fill given, fineTextOn only has to clear 7:1 against that one fill.
        for (const ThemeRole role : {ThemeRole::ListRowFill, ThemeRole::InsetFill})
            for (const NVGcolor shown : {t.dimText(), t.disabledText(), t.accentBColour()})
                EXPECT_GE(contrastRatio(t.fineTextOn(shown, t.colour(role)), t.colour(role)), 7.0);
        // Bright text on black already clears 7:1, so fineTextOn must return its channels
        // untouched.
        const NVGcolor bright = t.brightText(), kept = t.fineTextOn(bright, nvgRGB(0, 0, 0));
        EXPECT_FLOAT_EQ(kept.r, bright.r);
        EXPECT_FLOAT_EQ(kept.g, bright.g);
        EXPECT_FLOAT_EQ(kept.b, bright.b);
    }
    const ColourTheme& tarnel = themeAt(0);
    const NVGcolor white = nvgRGB(255, 255, 255), grey = nvgRGB(140, 143, 149), black = nvgRGB(0, 0, 0);
    // The dim grey reaches only about 6.48:1 on black, so it needs moving; the moved colour must
    // be lighter (green rises) and reach 7:1.
    EXPECT_NEAR(contrastRatio(grey, black), 6.48, 0.01);
    const NVGcolor moved = tarnel.fineTextOn(grey, black);
    EXPECT_GT(moved.g, grey.g);
    EXPECT_GE(contrastRatio(moved, black), 7.0);
    // White on black is 21:1, so it stays at 1.0 in every channel.
    const NVGcolor same = tarnel.fineTextOn(white, black);
    EXPECT_FLOAT_EQ(same.r, 1.0f);
    EXPECT_FLOAT_EQ(same.g, 1.0f);
}
