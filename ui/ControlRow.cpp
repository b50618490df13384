/*
 * Paints the control row: the page tabs, the comparison-mode segmented control, and then the
 * page's toggles (Difference, Match level and one page-specific control), and returns the y of the
 * toggles' row. The toggles stay beside the modes when they fit the window, and otherwise wrap to
 * a second row at 220. When a partial repaint's clip misses the band between y 160 and the plot's
 * top, nothing is painted and the row's position is derived from the recorded plot rectangle.
 */
#include "ui/ControlRow.h"

#include "ui/ColourTheme.h"
#include "ui/PageTabs.h"
#include "ui/PaintContext.h"
#include "ui/TextDrawing.h"
#include "ui/ViewPainter.h"
#include "ui/WidgetKit.h"

float paintControlRow(const PaintContext& pc, float W)
{
    const ViewState& s = *pc.state;
    // A partial paint knows the row's place from the plot's.
    float T = 165.0f;
    // Painting happens when there is no record of an earlier layout, or when the clip touches the
    // band from y 160 down to 2 px above the recorded plot top.
    if (!pc.keepsRecord() || pc.inClip({0.0f, 160.0f, W, pc.record.plotRect.y - 2.0f - 160.0f})) {
        const float tabsRight = paintPageTabs(pc, 24.0f, 165.0f, 45.0f);
        const std::vector<std::string> modes{pc.trLabel("A only"), "A + B", pc.trLabel("A + Reference")};
        const float modesRight = drawSegmented(pc, tabsRight + 14.0f, 165.0f, 45.0f, modes,
                                               static_cast<int>(s.viewMode), ZoneKind::ViewMode, !s.busy);

        const bool impulsePage = s.pageKind == tarnel::PageKind::Impulse && !s.preTestShown;
        const bool dynamicsPage = s.pageKind == tarnel::PageKind::Dynamics;
        const std::vector<std::string> impulseLabels{pc.trLabel("Off"), pc.trLabel("Waterfall"),
                                                     pc.trLabel("Spectrogram")};
        const std::string differenceLabel = pc.trLabel("Difference");
        const std::string matchLabel = pc.trLabel("Match level");
        float thirdWidth = 0.0f;
        if (impulsePage)
            thirdWidth = segmentedWidth(pc, impulseLabels, 45.0f);
        else if (dynamicsPage)
            thirdWidth = toggleWidth(pc, pc.trLabel("Static curve"), 45.0f);
        else
            thirdWidth = toggleWidth(pc, pc.trLabel("Phase"), 45.0f);
        // Total width of the toggle group: Difference plus Match level plus the page's third
        // control, plus 36 px for the two 18-px gaps that follow the first two toggles.
        const float togglesTotal =
            toggleWidth(pc, differenceLabel, 45.0f) + toggleWidth(pc, matchLabel, 45.0f) + 36.0f + thirdWidth;
        float tx = modesRight + 20.0f;
        // Example: modesRight 500 and togglesTotal 400 in a window 900 wide give 500 + 20 + 400 =
        // 920 > 876, so the toggles move to x 24 on the row at 220.
        if (modesRight + 20.0f + togglesTotal > W - 24.0f) {
            tx = 24.0f;
            T = 220.0f;
        }
        // Difference and Match level are enabled only in a comparison mode, never in A only.
        const bool compares = s.viewMode != CompareMode::AOnly;
        tx = drawToggle(pc, tx, T, 45.0f, differenceLabel, s.showDifference, ZoneKind::DifferenceToggle, compares) +
             18.0f;
        tx = drawToggle(pc, tx, T, 45.0f, matchLabel, s.matchLevel, ZoneKind::MatchLevelToggle, compares) + 18.0f;
        if (impulsePage)
            drawSegmented(pc, tx, T, 45.0f, impulseLabels, static_cast<int>(s.impulseView), ZoneKind::ImpulseView,
                          true);
        else if (dynamicsPage)
            drawToggle(pc, tx, T, 45.0f, pc.trLabel("Static curve"), s.showStaticCurve, ZoneKind::StaticCurveToggle,
                       true);
        else
            drawToggle(pc, tx, T, 45.0f, pc.trLabel("Phase"), s.showPhase, ZoneKind::PhaseToggle,
                       s.pageKind == tarnel::PageKind::Frequency && !s.preTestShown);
    } else {
        // Nothing is painted on this path; the toggles' row top is taken as 55 px above the
        // recorded plot rectangle.
        T = pc.record.plotRect.y - 55.0f;
    }
    return T;
}
