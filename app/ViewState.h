#pragma once

#include <set>
#include <string>

// The per-frame snapshot of the application that the view paints. Only the fields the drawing kit
// reads so far; the application fills the rest of it.
struct ViewState {
    int language = 0; // tarnel::Language
    int pageKind = 0; // tarnel::PageKind
    bool showPhase = false;
    int impulseView = 0; // 0 off, 1 waterfall, 2 spectrogram
    double xLo = 0.0, xHi = 1.0;
    bool showStaticCurve = false;
    std::set<std::string> hiddenSeries;
    float hoverX = -1.0f, hoverY = -1.0f; // pointer position; -1, -1 when outside the window
};
