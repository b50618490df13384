#include "ui/FrameColours.h"

FrameColourSet frameColours(const ColourTheme& theme)
{
    FrameColourSet set{};
    fillFrameColours(set, theme);
    return set;
}
