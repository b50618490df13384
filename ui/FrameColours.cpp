/*
 * Builds the frame's ControlColours from the theme by copying one ThemeRole into each field, so
 * the frame's popup menus, text entries, path prompt and corner resizer take the theme's colours.
 */
#include "ui/FrameColours.h"

frame::ControlColours frameColours(const ColourTheme& theme)
{
    frame::ControlColours set;
    set.menuShadow = theme.colour(ThemeRole::MenuShadow);
    set.menuShadowFade = theme.colour(ThemeRole::ShadowEnd);
    set.menuBackground = theme.colour(ThemeRole::MenuFill);
    set.menuBorder = theme.colour(ThemeRole::MenuBorder);
    set.menuSeparator = theme.colour(ThemeRole::MenuSeparator);
    set.menuHighlight = theme.colour(ThemeRole::MenuHighlight);
    set.menuItemText = theme.colour(ThemeRole::MenuItem);
    set.menuHighlightedText = theme.colour(ThemeRole::MenuItemHighlighted);
    set.menuTitleText = theme.colour(ThemeRole::MenuItemTitle);
    set.menuDisabledText = theme.colour(ThemeRole::MenuItemDisabled);
    set.entryBorder = theme.colour(ThemeRole::EntryBorder);
    set.entrySelection = theme.colour(ThemeRole::EntrySelection);
    // The path prompt's four parts (backdrop, panel, border and text) and its hint come from the
    // Prompt roles. The menu shadow's fade colour comes from ShadowEnd.
    set.pathDim = theme.colour(ThemeRole::PromptBackdrop);
    set.pathPanel = theme.colour(ThemeRole::PromptFill);
    set.pathPanelBorder = theme.colour(ThemeRole::PromptBorder);
    set.pathPrompt = theme.colour(ThemeRole::PromptText);
    set.pathHint = theme.colour(ThemeRole::PromptHint);
    set.resizer = theme.colour(ThemeRole::Resizer);
    set.resizerHover = theme.colour(ThemeRole::ResizerHover);
    return set;
}
