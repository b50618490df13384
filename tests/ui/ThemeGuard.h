/*
 * A ThemeGuard captures the current theme index and curve width factor when built and writes both
 * back when destroyed; rgb builds an NVGcolor from 0–255 integers.
 */
#pragma once

#include "ui/ColourTheme.h"

// Restores the theme globals after a test changes them.
struct ThemeGuard {
    int theme = currentThemeIndex;
    float width = curveWidthFactor;
    ~ThemeGuard()
    {
        currentThemeIndex = theme;
        curveWidthFactor = width;
    }
};

inline NVGcolor rgb(int r, int g, int b, int a = 255)
{
    return nvgRGBA(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
                   static_cast<unsigned char>(a));
}
