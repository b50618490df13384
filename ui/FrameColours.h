#pragma once

#include "frame/ControlColours.h"
#include "ui/ColourTheme.h"

// The colours the frame draws its own parts in (popup menus, the path prompt, text entries and the
// corner resizer), from the theme's roles.
frame::ControlColours frameColours(const ColourTheme& theme);
