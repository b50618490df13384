// The input level and test frequency sliders of the bottom bar.
#include "ui/LevelToneControls.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include "report/NoteRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Maps NaN to 0 because std::clamp would pass NaN through, so a NaN level or frequency puts the
// knob at the left end instead of at an undefined spot.
double clamp01(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// Formats one double into a 64-byte buffer, and snprintf truncates any longer output, so the
// number is localized afterwards as plain text.
std::string printed(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

struct SliderColours {
    NVGcolor caption, trackFill, trackOutline, tick, fill, knob, value;
};

// x0 is the track's left edge, tw its width and c its vertical centre; the draw functions use x0
// and tw to place the slider's hit zone.
struct SliderTrack {
    float x0, tw, c;
};

// Caption, track, ticks, fill, knob and value text; returns the track.
SliderTrack drawSlider(NVGcontext* vg, float x, float y, float w, float h, const std::string& caption, float reserve,
                       const double* ticks, int tickCount, double p, const std::string& value,
                       const SliderColours& colours)
{
    const float c = y + h / 2.0f;
    const float cw = spacedTextWidth(vg, caption, 17.0f, 1.4f, fontMichroma);
    drawSpacedText(vg, x, c + 0.5f, caption, 17.0f, colours.caption, 1.4f, AlignLeft, fontMichroma);
    const float x0 = x + cw + 14.0f;
    // The track gets what remains after the caption, a 14 px gap, the reserve for the value text
    // and a 6 px margin, but never less than 40 px; e.g. w 500, caption 120, reserve 124 gives 500
    // - 120 - 14 - 124 - 6 = 236.
    const float tw = std::max(w - cw - 14.0f - reserve - 6.0f, 40.0f);
    fillRoundedRect(vg, {x0, c - 3.0f, tw, 6.0f}, 3.0f, colours.trackFill);
    strokeRoundedRect(vg, {x0, c - 3.0f, tw, 6.0f}, 3.0f, colours.trackOutline, 1.0f);
    for (int i = 0; i < tickCount; ++i)
        fillRect(vg, x0 + tw * static_cast<float>(ticks[i]) - 0.5f, c - 6.0f, 1.0f, 12.0f, colours.tick);
    // The position is clamped again here, so the fill and knob stay on the track; at 0 the fill is
    // skipped and only the knob is drawn.
    const float pf = static_cast<float>(clamp01(p));
    if (pf > 0.0f)
        fillRoundedRect(vg, {x0, c - 3.0f, tw * pf, 6.0f}, 3.0f, colours.fill);
    nvgBeginPath(vg);
    nvgCircle(vg, x0 + tw * pf, c, 6.0f);
    nvgFillColor(vg, colours.knob);
    nvgFill(vg);
    // The value text starts 10 px past the track's end, inside the reserved width.
    drawSpacedText(vg, x0 + tw + 10.0f, c + 0.5f, value, 19.0f, colours.value, 0.2f, AlignLeft, fontRajdhani);
    return {x0, tw, c};
}

} // namespace

double levelTrackPosition(double dB)
{
    // -60 dB maps to 0 and 0 dB to 1, e.g. -18 dB gives 42 / 60 = 0.7; anything outside the range
    // is clamped.
    return clamp01((dB + 60.0) / 60.0);
}

double toneTrackPosition(double hz)
{
    // Zero, negative and NaN frequencies return 0 before the log, which would otherwise give -inf
    // or NaN.
    if (!(hz > 0.0))
        return 0.0;
    // ln(1000) spans three decades, so 20 Hz maps to 0, 200 Hz to 1/3, 2 kHz to 2/3 and 20 kHz to
    // 1.
    return clamp01(std::log(hz / 20.0) / std::log(1000.0));
}

std::string levelValueText(double dB, tarnel::Language language)
{
    return tarnel::localizeNumber(printed("%.1f", dB), language) + " dBFS";
}

std::string toneValueText(double hz, tarnel::Language lang)
{
    // E.g. 440 gives "440 Hz", while 1000 gives "1.00 kHz" and 12500 gives "12.50 kHz".
    if (hz < 1000.0)
        return tarnel::localizeNumber(printed("%.0f", hz), lang) + " Hz";
    return tarnel::localizeNumber(printed("%.2f", hz / 1000.0), lang) + " kHz";
}

void drawLevelControl(const PaintContext& pc, float x, float y, float w, float h)
{
    // A default ViewState stands in when the context has no state, so the slider still paints with
    // default values.
    const ViewState empty;
    const ViewState& s = pc.state ? *pc.state : empty;
    SliderColours colours;
    colours.caption = pc.theme.accentColour();
    colours.trackFill = pc.theme.colour(ThemeRole::SliderTrack);
    colours.trackOutline = pc.theme.colour(ThemeRole::SliderOutline);
    colours.tick = pc.theme.colour(ThemeRole::SliderTick);
    colours.fill = pc.theme.accentBColour(200);
    colours.knob = s.busy ? pc.theme.colour(ThemeRole::InactiveMark) : pc.theme.accentBColour();
    colours.value = pc.theme.accentColour();
    // The ticks sit at -48, -36, -24 and -12 dB, since (dB + 60) / 60 gives 12/60 for -48 dB.
    static const double ticks[4] = {12.0 / 60.0, 24.0 / 60.0, 36.0 / 60.0, 48.0 / 60.0};
    const SliderTrack track =
        drawSlider(pc.vg, x, y, w, h, upperCaseUtf8(pc.tr("Input Level")), 124.0f, ticks, 4,
                   levelTrackPosition(s.levelDbfs), levelValueText(s.levelDbfs, s.language), colours);
    // The zone reaches 8 px past each end of the track, which matches the 8 px that sliderPosition
    // treats as outside the track, so both ends can be hit; it is disabled while busy.
    pc.addZone(track.x0 - 8.0f, y, track.tw + 16.0f, h, ZoneKind::LevelSlider, 0, !s.busy);
}

void drawToneControl(const PaintContext& pc, float x, float y, float w, float h, bool active)
{
    const ViewState empty;
    const ViewState& s = pc.state ? *pc.state : empty;
    SliderColours colours;
    if (active) {
        colours.caption = pc.theme.accentColour();
        colours.trackFill = pc.theme.colour(ThemeRole::SliderTrack);
        colours.trackOutline = pc.theme.colour(ThemeRole::SliderOutline);
        colours.tick = pc.theme.colour(ThemeRole::SliderTick);
        colours.fill = pc.theme.accentBColour(200);
        colours.knob = s.busy ? pc.theme.colour(ThemeRole::InactiveMark) : pc.theme.accentBColour();
        colours.value = pc.theme.accentColour();
    } else {
        colours.caption = pc.theme.dimmedAccentText();
        colours.trackFill = pc.theme.colour(ThemeRole::SliderTrackInactive);
        colours.trackOutline = pc.theme.colour(ThemeRole::SliderOutlineInactive);
        colours.tick = pc.theme.colour(ThemeRole::SliderTickInactive);
        // The inactive fill is the base colour moved 40% toward accent B, so it stays faintly
        // tinted.
        colours.fill = nvgLerpRGBA(pc.theme.colour(ThemeRole::SliderFillInactiveBase), pc.theme.accentBColour(), 0.4f);
        colours.knob = pc.theme.colour(ThemeRole::InactiveMark);
        colours.value = colours.caption;
    }
    // These are computed once, on first call: 100 Hz, 1 kHz and 10 kHz give about 0.233, 0.566 and
    // 0.900.
    static const double ticks[3] = {toneTrackPosition(100.0), toneTrackPosition(1000.0), toneTrackPosition(10000.0)};
    const SliderTrack track = drawSlider(pc.vg, x, y, w, h, upperCaseUtf8(pc.tr("Test Frequency")), 128.0f, ticks, 3,
                                         toneTrackPosition(s.toneHz), toneValueText(s.toneHz, s.language), colours);
    // Only busy disables the zone; an inactive (faded) tone slider can still be dragged.
    pc.addZone(track.x0 - 8.0f, y, track.tw + 16.0f, h, ZoneKind::ToneSlider, 0, !s.busy);
}
void paintLevelToneRow(const PaintContext& pc, float W, float H)
{
    // Unlike the draw functions, this dereferences pc.state directly, so the caller must set it.
    const ViewState& s = *pc.state;
    // 13. Level and tone row.
    if (pc.inClip({0.0f, H - 156.0f, W, 52.0f})) {
        // Two equal sliders share the width left after 24 px margins and a 40 px gap; e.g. W 1200
        // gives w 556, with the tone slider starting at 556 + 64 = 620.
        const float w = (W - 88.0f) / 2.0f;
        drawLevelControl(pc, 24.0f, H - 148.0f, w, 36.0f);
        // The tone slider is active only on the Harmonics and Aliasing pages, and not while the
        // pre-test is shown.
        const bool toneActive =
            !s.preTestShown && (s.pageKind == tarnel::PageKind::Harmonics || s.pageKind == tarnel::PageKind::Aliasing);
        drawToneControl(pc, w + 64.0f, H - 148.0f, w, 36.0f, toneActive);
    }
}
