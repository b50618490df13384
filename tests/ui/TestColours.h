#pragma once

#include "ui/ColourTheme.h"

// An opaque or translucent colour from 8-bit channels.

inline NVGcolor rgb(int r, int g, int b, int a = 255)
{
    return nvgRGBA(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                   static_cast<unsigned char>(a));
}
