// The Audio I/O popover: driver, devices, sample rate and buffer, the help text and the overview.
#include "app/ZoneKind.h"
#include "ui/ColourTheme.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

float ViewPainter::drawAudioPanelRow(const UiRect& P, float y, const std::string& caption, const std::string& value, ZoneKind kind)
{
    const bool busy = state && state->busy;
    drawSpacedText(vg, P.x + 14.0f, y + 13.0f, upperCaseUtf8(tr(caption)), 7.0f, theme().dimText(), 1.2f, AlignLeft,
                   fontMichroma);
    const UiRect box{P.x + 130.0f, y, P.w - 140.0f, 26.0f};
    drawDropDownBox(vg, theme(), box, value, !busy && hovered(box.x, box.y, box.w, box.h), !busy);
    addZone(box.x, box.y, box.w, box.h, kind, 0, !busy);
    return y + 32.0f;
}

void ViewPainter::paintAudioPanel()
{
    const ViewState empty;
    const ViewState& s = state ? *state : empty;
    const UiRect P = drawPopover(audioButtonRect.right(), true, 480.0f, 278.0f, audioButtonRect.bottom() + 6.0f);
    drawPanelHeader(P, "Audio I/O", tr("interface for hardware inserts"));
    float y = P.y + 40.0f;
    y = drawAudioPanelRow(P, y, "Driver", s.driverText, ZoneKind::AudioDriver);
    y = drawAudioPanelRow(P, y, "Output", s.outputText, ZoneKind::AudioOutput);
    y = drawAudioPanelRow(P, y, "Input", s.inputText, ZoneKind::AudioInput);
    std::string rate = std::to_string(s.sampleRate) + " Hz";
    if (s.followsInterfaceRate)
        rate += " \xC2\xB7 " + tr("interface rate");
    y = drawAudioPanelRow(P, y, "Sample rate", rate, ZoneKind::AudioSampleRate);
    y = drawAudioPanelRow(P, y, "Buffer", std::to_string(s.bufferFrames) + " " + tr("samples"), ZoneKind::AudioBuffer);
    nvgSave(vg);
    setFont(vg, fontSaira, 8.5f);
    nvgTextLineHeight(vg, 1.2f);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, theme().dimText());
    nvgTextBox(vg, P.x + 14.0f, y + 2.0f, P.w - 28.0f, s.audioHelpText.data(), s.audioHelpText.data() + s.audioHelpText.size());
    nvgRestore(vg);
    drawPanelFooter(P, y + 42.0f, s.hardwareOverviewText);
}
