// A short explanation of the control under the pointer.
#include "ui/Tooltips.h"

#include "app/ZoneKind.h"
#include "report/PageKinds.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

#include <algorithm>

const char* tooltipText(ZoneKind kind, int index)
{
    static const char* const modes[3] = {
        "Show only chain A.",
        "Measure A and B with the same signal and draw both.",
        "Compare A with a stored reference curve.",
    };
    switch (kind) {
    case ZoneKind::AudioIo:
        return "Choose the audio interface and its inputs and outputs for hardware inserts.";
    case ZoneKind::Scan:
        return "Search the plugin folders for VST3 plugins.";
    case ZoneKind::ShowPlugin:
        return "Open the window of the plugin in the chain.";
    case ZoneKind::Settings:
        return "Settings: language, tooltips, colours, curve width.";
    case ZoneKind::ChainCardA:
        return "Chain A: up to 8 plugins or hardware inserts in series. Click to edit.";
    case ZoneKind::ChainCardB:
        return "Chain B or the reference curve to compare with A.";
    case ZoneKind::PageTab:
        return index >= 0 && index < tarnel::pageTabCount()
                   ? tarnel::pageKindInfo(tarnel::pageKindOfTab(index)).tabTooltip
                   : nullptr;
    case ZoneKind::ViewMode:
        return index >= 0 && index < 3 ? modes[index] : nullptr;
    case ZoneKind::DifferenceToggle:
        return "Show the difference A \xE2\x88\x92 B in its own panel below.";
    case ZoneKind::MatchLevelToggle:
        return "Shift B so its level matches A (200 Hz \xE2\x80\x93 5 kHz), to compare the shape only.";
    case ZoneKind::PhaseToggle:
        return "Draw the phase behind the magnitude, with its own degree scale on the right.";
    case ZoneKind::ImpulseView:
        return "Third view of the impulse: off, waterfall (decay per frequency) or spectrogram.";
    case ZoneKind::ResetZoom:
        return "Back to the whole range. Zoom: mouse wheel over the plot, drag to move, double-click to reset.";
    case ZoneKind::StaticCurveToggle:
        return "Show the static curve: output level over input level.";
    case ZoneKind::LevelSlider:
        return "Level of the test signal in dBFS. Cmd-click (Windows: Ctrl-click): \xE2\x88\x92"
               "18 dBFS.";
    case ZoneKind::ToneSlider:
        return "Frequency of the sine for Harmonics and Aliasing. Cmd-click (Windows: Ctrl-click): 1 kHz.";
    case ZoneKind::ExportCsv:
        return "Save the curves and notes of this page as a CSV file.";
    case ZoneKind::StoreReference:
        return "Keep the current curves of A as a named reference.";
    case ZoneKind::LoadReference:
        return "Load a CSV file as a reference curve.";
    default:
        return nullptr;
    }
}

void drawTooltip(const PaintContext& pc, float W, float H)
{
    if (!pc.state)
        return;
    const float px = pc.state->hoverX, py = pc.state->hoverY;
    const HitZone* zone = nullptr;
    for (auto it = pc.record.hitZones.rbegin(); it != pc.record.hitZones.rend(); ++it)
        if (it->contains(px, py)) {
            zone = &*it;
            break;
        }
    if (!zone)
        return;
    const char* english = tooltipText(zone->kind, zone->index);
    if (!english)
        return;
    const std::string text = pc.tr(english);

    const float bw = std::min(W - 32.0f, 340.0f);
    const float bh = textBlockHeight(pc.vg, text, bw - 20.0f, 13.0f, 1.3f) + 16.0f;
    const float x = std::min(std::max(px + 14.0f, 12.0f), W - bw - 12.0f);
    // Below the zone, unless the box would end below the window's bottom margin, or reach into the
    // footer while its status line shows a message (the user reads it there while measuring): then
    // above the zone.
    const float bottom = pc.state->statusText.empty() ? H - 12.0f : H - 50.0f;
    float y = zone->y + zone->h + 8.0f;
    if (y + bh > bottom)
        y = zone->y - 8.0f - bh;

    pc.record.tooltipBox = {x - 12.0f, y - 8.0f, bw + 24.0f, bh + 24.0f};
    pc.record.tooltipDrawn = true;
    if (!pc.inClip(pc.record.tooltipBox))
        return;
    nvgBeginPath(pc.vg);
    nvgRect(pc.vg, x - 12.0f, y - 8.0f, bw + 24.0f, bh + 24.0f);
    nvgFillPaint(pc.vg,
                 nvgBoxGradient(pc.vg, x, y + 4.0f, bw, bh, 6.0f, 14.0f, pc.theme.colour(ThemeRole::TooltipShadow),
                                pc.theme.colour(ThemeRole::ShadowEnd)));
    nvgFill(pc.vg);
    fillRoundedRect(pc.vg, {x, y, bw, bh}, 6.0f, pc.theme.colour(ThemeRole::TooltipFill));
    strokeRoundedRect(pc.vg, {x + 0.5f, y + 0.5f, bw - 1.0f, bh - 1.0f}, 6.0f, pc.theme.accentBDimColour(), 1.0f);
    drawTextBlock(pc.vg, {x + 10.0f, y + 8.0f, bw - 20.0f, 0.0f}, text, 13.0f, pc.theme.normalText(), 1.3f);
}
