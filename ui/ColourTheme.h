#pragma once

#include "nanovg.h"

#include <array>
#include <cstdint>
#include <initializer_list>

// One colour of a theme table: 8-bit red, green, blue.
struct ThemeRgb {
    std::uint8_t r, g, b;
};

// What a colour is for. Most roles are greys of the dark design that every theme turns into its own
// grey (ColourTheme::grey); the shadows, the backdrop and a few fixed colours are the same in every
// theme. The accents, texts and the curve palette come from the theme table itself.
enum class ThemeRole : int {
    // The window.
    WindowBackground,  // behind the rounded window frame
    WindowPanelTop,    // the window frame's and the popovers' gradient, top
    WindowPanelBottom, // ... and bottom
    WindowPanelBorder, // the window frame's and the modal card's outline
    SeparatorDark,     // the upper line of a separator
    SeparatorLight,    // the lower line of a separator
    Backdrop,          // dims the window under the About card
    BrowserBackdrop,   // dims the window under the plug-in browser
    // Controls.
    ControlFill,       // buttons, drop-down boxes, text fields, chain cards, the progress bar
    ControlHoverFill,  // the same under the pointer, hovered segments and list rows
    ControlBorder,     // their outline
    PrimaryButtonBase, // what the primary button's face mixes with the accent
    FieldBorder,       // small buttons and text fields
    TextOnAccent,      // letters on an accent fill (badges, the accent small button)
    InactiveMark,      // a control without effect: the off live dot, the unzoomed icon, a busy knob
    DangerButtonFill,  // the danger button's face
    SegmentedFill,     // the track of a segmented control
    SegmentedBorder,   // its outline
    SegmentDivider,    // the line between two segments
    ToggleFill,        // a toggle's pill when off
    ToggleBorder,      // its outline
    ToggleHoverBorder, // its outline under the pointer
    ToggleKnob,        // its knob when off
    LabelBackdrop,     // behind the labels of point markers
    SmallButtonFill,   // a small button that is not the accent one (clear)
    // Panels, cards and lists.
    InsetFill,        // notes box, insert setup box, browser lists, the legend box
    InsetBorder,      // their outline, the zoom panel's divider, list rules
    ScrollTrack,      // the track of a scrollbar
    ModalPanelBottom, // the About card's gradient, bottom
    ListRowFill,      // chain and reference rows
    ListRowBorder,    // their outline
    MonoBadgeBorder,  // the MONO badge of a chain row
    BrowserRowStripe, // every other row of the browser's list
    TooltipFill,      // a tooltip's box
    AboutRule,        // the rules across the About card
    // Shadows (their outer end is ShadowEnd).
    ModalShadow,
    PopoverShadow,
    TooltipShadow,
    PlotInnerShadow,
    ShadowEnd,
    // Sliders.
    SliderTrack,
    SliderOutline,
    SliderTick,
    SliderTrackInactive,
    SliderOutlineInactive,
    SliderTickInactive,
    SliderFillInactiveBase, // what an inactive slider's fill mixes with the second accent
    // Plots.
    PlotBackground,  // the data rectangle, the heat ramp's floor, what curve tints fade into
    PlotFrameTop,    // the framed plot area's gradient, top
    PlotFrameBottom, // ... and bottom
    PlotFrameBorder, // its outline
    PlotFrameShadow, // the light edge under it
    GridLine,        // the grid of a curve plot
    ImageGrid,       // the grid over a spectrogram image and the spectrogram view (faded)
    ReadoutBox,      // behind the read-out text
    WaterfallAxis,   // the waterfall's axes
    WaterfallGrid,   // the waterfall's grid
    // Text.
    DisabledText,      // disabled labels in the dark themes
    DisabledTextLight, // disabled labels in the Light theme
    // The frame's text entry as the view opens it.
    EntryText,
    EntryBackground,
    EntryEditText,
    // The frame's own drawing: popup menus, the path prompt, text entries and the corner resizer.
    MenuShadow,
    MenuFill,
    MenuBorder,
    MenuSeparator,
    MenuHighlight,
    MenuItem,
    MenuItemHighlighted,
    MenuItemTitle,
    MenuItemDisabled,
    EntryBorder,
    EntrySelection,
    PromptBackdrop,
    PromptFill,
    PromptBorder,
    PromptText,
    PromptHint,
    Resizer,
    ResizerHover,
    Count
};

constexpr int themeRoleCount = static_cast<int>(ThemeRole::Count);

// One entry of the constant theme table and the colours it resolves.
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

    // A neutral grey of the dark design turned into this theme's grey.
    ThemeRgb greyRgb(int r, int g, int b) const;
    NVGcolor grey(int r, int g, int b, int a = 255) const;
    // The colour of a role at its own alpha, or at the given one.
    NVGcolor colour(ThemeRole role) const;
    NVGcolor colour(ThemeRole role, int alpha) const;

    NVGcolor accentColour(int alpha = 255) const;
    NVGcolor accentBColour(int alpha = 255) const;
    NVGcolor accentBDimColour(int alpha = 255) const;
    NVGcolor accentBDarkColour(int alpha = 255) const;
    NVGcolor dangerColour(int alpha = 255) const;
    NVGcolor brightText() const;
    NVGcolor normalText() const;
    NVGcolor secondaryText() const;
    NVGcolor dimText() const;
    // The grey of disabled labels (also of hints and of values without effect, such as an unzoomed
    // factor).
    NVGcolor disabledText() const;
    // Text under 10 px: its strokes are thinner than a pixel and never reach their colour on screen,
    // so it starts from 4.5:1 against the panels it lies on. smallText moves a colour towards the
    // bright text as far as that needs (no change when it is there already); smallDimText is the dim
    // text so moved.
    NVGcolor smallText(NVGcolor shown) const;
    NVGcolor smallDimText() const;
    // Captions, badges and labels under 8 px (and the small buttons' labels): single strokes narrower
    // than a pixel, which antialiasing leaves at two thirds of their contrast or less depending on where
    // they fall on the pixel grid. Their colour starts from 7:1 so that what the screen shows still
    // reaches 4.5:1; fineDimText is the dim text so moved.
    NVGcolor fineText(NVGcolor shown) const;
    NVGcolor fineDimText() const;
    // The same on one known background only (a list row, a list's inset): text that stays further
    // from the bright text where its background is darker than the panels.
    NVGcolor fineTextOn(NVGcolor shown, NVGcolor background) const;
    // The accent of captions and values of a control that does not act on the page shown (the test
    // frequency outside Harmonics and Aliasing): fainter than the accent, still 3:1 on the panels.
    NVGcolor dimmedAccentText() const;
    // The curve palette; the index wraps.
    NVGcolor paletteColour(int index) const;

private:
    // The colour moved towards the bright text until it reaches the ratio against every background.
    NVGcolor textReaching(NVGcolor shown, double ratio, std::initializer_list<NVGcolor> backgrounds) const;
};

constexpr int colourThemeCount = 6;
extern const std::array<ColourTheme, colourThemeCount> colourThemes;

// The entry of the table at the index ("Tarnel" when the index is out of range).
const ColourTheme& themeAt(int index);
// The index of the entry in the table (0 when it is not one of the table's).
int themeIndexOf(const ColourTheme& theme);

NVGcolor rgbColour(ThemeRgb colour, int alpha = 255);
NVGcolor scaleAlpha(NVGcolor colour, float factor);
