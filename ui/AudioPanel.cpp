/*
 * Draws the Audio I/O popover under the audio button. It stacks five rows of caption and drop-down
 * 32 px apart, each registering a zone of its own kind, then draws the wrapped help text and the
 * panel footer. While the state reports busy, the drop-downs lose their hover look and their zones
 * are registered disabled.
 */
#include "ui/AudioPanel.h"

#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/PaintContext.h"
#include "ui/PopoverFrame.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

float drawAudioPanelRow(const PaintContext& pc, const UiRect& P, float y, const std::string& caption,
                        const std::string& value, ZoneKind kind)
{
    // A null state counts as not busy, so the rows stay enabled.
    const bool busy = pc.state && pc.state->busy;
    drawSpacedText(pc.vg, P.x + 14.0f, y + 13.0f, upperCaseUtf8(pc.tr(caption)), 7.0f, pc.theme.smallDimText(), 1.2f,
                   AlignLeft, fontMichroma);
    const UiRect box{P.x + 130.0f, y, P.w - 140.0f, 26.0f};
    drawDropDownBox(pc.vg, pc.theme, box, value, !busy && pc.hovered(box.x, box.y, box.w, box.h), !busy);
    // The zone is registered even while busy, with its enabled flag off, so the hit list keeps the
    // same shape in both cases.
    pc.addZone(box.x, box.y, box.w, box.h, kind, 0, !busy);
    return y + 32.0f;
}

void paintAudioPanel(const PaintContext& pc)
{
    // A null state falls back to a default ViewState, so every text and number reads as its
    // default instead of dereferencing null.
    const ViewState empty;
    const ViewState& s = pc.state ? *pc.state : empty;
    const UiRect P = drawPopover(pc, pc.record.audioButtonRect.right(), true, 480.0f, 278.0f,
                                 pc.record.audioButtonRect.bottom() + 6.0f);
    drawPanelHeader(pc, P, pc.tr("Audio I/O"), pc.tr("interface for hardware inserts"));
    float y = P.y + 40.0f;
    y = drawAudioPanelRow(pc, P, y, "Driver", s.driverText, ZoneKind::AudioDriver);
    y = drawAudioPanelRow(pc, P, y, "Output", s.outputText, ZoneKind::AudioOutput);
    y = drawAudioPanelRow(pc, P, y, "Input", s.inputText, ZoneKind::AudioInput);
    std::string rate = std::to_string(s.sampleRate) + " Hz";
    if (s.followsInterfaceRate)
        rate += " \xC2\xB7 " + pc.tr("interface rate");
    y = drawAudioPanelRow(pc, P, y, "Sample rate", rate, ZoneKind::AudioSampleRate);
    y = drawAudioPanelRow(pc, P, y, "Buffer", std::to_string(s.bufferFrames) + " " + pc.tr("samples"),
                          ZoneKind::AudioBuffer);
    nvgSave(pc.vg);
    setFont(pc.vg, fontSaira, 8.5f);
    nvgTextLineHeight(pc.vg, 1.2f);
    nvgTextAlign(pc.vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(pc.vg, pc.theme.dimText());
    // nvgTextBox wraps the help text inside the panel with 14 px margins. The footer below sits at
    // a fixed 42 px under the last row, whatever height the wrapped text takes.
    nvgTextBox(pc.vg, P.x + 14.0f, y + 2.0f, P.w - 28.0f, s.audioHelpText.data(),
               s.audioHelpText.data() + s.audioHelpText.size());
    nvgRestore(pc.vg);
    drawPanelFooter(pc, P, y + 42.0f, s.hardwareOverviewText);
}
