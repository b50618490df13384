#pragma once

#include "ui/ColourTheme.h"

#include "nanovg.h"

// The colours the frame draws its own parts in (popup menus, the path prompt, text entries and the
// corner resizer), as the frame's colour set names them.
struct FrameColourSet {
    NVGcolor menuShadow, menuFill, menuBorder, menuSeparator, menuHighlight;
    NVGcolor menuItem, menuItemHighlighted, menuItemTitle, menuItemDisabled;
    NVGcolor entryBorder, entrySelection;
    NVGcolor promptBackdrop, promptFill, promptBorder, promptText, promptHint;
    NVGcolor resizer, resizerHover;
};

// Fills a colour set with those fields (FrameColourSet, or the frame's own) from the theme's roles.
template <typename ColourSet>
void fillFrameColours(ColourSet& set, const ColourTheme& theme)
{
    set.menuShadow = theme.colour(ThemeRole::MenuShadow);
    set.menuFill = theme.colour(ThemeRole::MenuFill);
    set.menuBorder = theme.colour(ThemeRole::MenuBorder);
    set.menuSeparator = theme.colour(ThemeRole::MenuSeparator);
    set.menuHighlight = theme.colour(ThemeRole::MenuHighlight);
    set.menuItem = theme.colour(ThemeRole::MenuItem);
    set.menuItemHighlighted = theme.colour(ThemeRole::MenuItemHighlighted);
    set.menuItemTitle = theme.colour(ThemeRole::MenuItemTitle);
    set.menuItemDisabled = theme.colour(ThemeRole::MenuItemDisabled);
    set.entryBorder = theme.colour(ThemeRole::EntryBorder);
    set.entrySelection = theme.colour(ThemeRole::EntrySelection);
    set.promptBackdrop = theme.colour(ThemeRole::PromptBackdrop);
    set.promptFill = theme.colour(ThemeRole::PromptFill);
    set.promptBorder = theme.colour(ThemeRole::PromptBorder);
    set.promptText = theme.colour(ThemeRole::PromptText);
    set.promptHint = theme.colour(ThemeRole::PromptHint);
    set.resizer = theme.colour(ThemeRole::Resizer);
    set.resizerHover = theme.colour(ThemeRole::ResizerHover);
}

FrameColourSet frameColours(const ColourTheme& theme);
