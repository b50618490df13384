// The main window's zones, panels and texts, painted into a recording NanoVG context (no window).
#include "FakeCanvas.h"
#include "FakeViewHandler.h"

#include "app/ZoneKind.h"
#include "ui/AboutOverlay.h"
#include "ui/ChainCards.h"
#include "ui/KelvaneView.h"
#include "ui/LevelToneControls.h"
#include "ui/PaintContext.h"
#include "ui/Tooltips.h"
#include "ui/ViewPainter.h"

#include "report/ReportModel.h"
#include "report/Texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Z = ZoneKind;

// Paints a ViewState through ViewPainter into the recording canvas. Each paint rebuilds
// painter.hitZones in paint order, so a later position means the zone lies on top. The helpers
// search that list: all by kind, one by kind and index (first match, or null), and position by
// kind and index.
struct Painter : ::testing::Test {
    FakeCanvas canvas;
    ViewPainter painter;
    ViewState state;
    void paint(float w = 1440, float h = 960)
    {
        canvas.beginFrame(w, h);
        painter.paintMainWindow(canvas.ctx, w, h, state);
        canvas.endFrame();
    }
    // The context of a paint of the state into the canvas, recording into the painter.
    PaintContext context() { return PaintContext(canvas.ctx, state, painter); }
    std::vector<const HitZone*> all(ZoneKind kind) const
    {
        std::vector<const HitZone*> list;
        for (const HitZone& z : painter.hitZones)
            if (z.kind == kind)
                list.push_back(&z);
        return list;
    }
    const HitZone* one(ZoneKind kind, int index = 0) const
    {
        for (const HitZone& z : painter.hitZones)
            if (z.kind == kind && z.index == index)
                return &z;
        return nullptr;
    }
    std::size_t position(ZoneKind kind, int index = 0) const
    {
        for (std::size_t i = 0; i < painter.hitZones.size(); ++i)
            if (painter.hitZones[i].kind == kind && painter.hitZones[i].index == index)
                return i;
        // Returning the size when no zone matches lets a test assert presence with position(...) <
        // hitZones.size(), and makes an ordering check against a missing zone fail.
        return painter.hitZones.size();
    }
};

// A plug-in stage row; the badge defaults to STEREO.
StageRow plugin(const std::string& name, bool muted = false, const std::string& badge = "STEREO")
{
    StageRow r;
    r.name = name;
    r.muted = muted;
    r.badge = badge;
    return r;
}

// A hardware insert row with fixed send and return texts.
StageRow insert(const std::string& name)
{
    StageRow r;
    r.name = name;
    r.isHardware = true;
    r.sendText = "Out 1/2";
    r.returnText = "In 1/2";
    return r;
}

TEST_F(Painter, ChainTextsForCardsAndHeadlines)
{
    // Registers the UI texts so that translations resolve. The chain texts are built through a
    // PaintContext over the painter, which is why painter.state is set.
    tarnel::addUiTextsToHash();
    painter.state = &state;
    // An empty chain reads "Empty" and "0 plugins", and the noun follows the count, so one stage
    // reads "1 plugin".
    EXPECT_EQ(chainTitle(context(), {}), "Empty");
    EXPECT_EQ(chainSummary(context(), {}), "0 plugins");
    EXPECT_EQ(chainSummary(context(), {plugin("EQ")}), "1 plugin");
    // Muted stages add a second part after a middle dot.
    EXPECT_EQ(chainSummary(context(), {plugin("EQ"), plugin("Comp", true)}), "2 plugins \xC2\xB7 1 muted");
    // Stages are joined by an arrow, and a hardware insert is prefixed with HW.
    EXPECT_EQ(chainTitle(context(), {plugin("EQ"), insert("Desk")}), "EQ \xE2\x86\x92 HW: Desk");
    ChainView chain;
    chain.rows = {plugin("EQ"), insert("Desk")};
    chain.latencyText = "64 samples";
    chain.precisionText = "64-bit";
    chain.layoutText = "STEREO PLUGIN";
    // The headline shows the stage count against the limit of 8 and upper-cases the latency,
    // precision and layout texts. Empty parts are left out together with their separators.
    EXPECT_EQ(chainHeadline(context(), "A", chain), "A: 2 / 8 \xC2\xB7 LATENCY 64 SAMPLES \xC2\xB7 64-BIT \xC2\xB7 STEREO PLUGIN");
    chain.precisionText.clear();
    chain.layoutText.clear();
    EXPECT_EQ(chainHeadline(context(), "B", chain), "B: 2 / 8 \xC2\xB7 LATENCY 64 SAMPLES");
    state.language = tarnel::Language::German;
    EXPECT_EQ(chainTitle(context(), {}), tarnel::translateText("Empty", tarnel::Language::German));
    // The muted count agrees in number where the language inflects the word.
    const std::vector<StageRow> oneMuted = {plugin("EQ"), plugin("Comp", true)};
    const std::vector<StageRow> twoMuted = {plugin("EQ", true), plugin("Comp", true)};
    struct Case {
        tarnel::Language language;
        const char* one;
        const char* two;
    };
    for (const Case& c : {Case{tarnel::Language::Italian, "1 silenziato", "2 silenziati"},
                          Case{tarnel::Language::Spanish, "1 silenciado", "2 silenciados"},
                          Case{tarnel::Language::German, "1 stumm", "2 stumm"},
                          Case{tarnel::Language::English, "1 muted", "2 muted"}}) {
        // Only the part after the dot is searched for, so the check holds however each language
        // words the plug-in count.
        state.language = c.language;
        EXPECT_NE(chainSummary(context(), oneMuted).find(std::string("\xC2\xB7 ") + c.one), std::string::npos)
            << chainSummary(context(), oneMuted);
        EXPECT_NE(chainSummary(context(), twoMuted).find(std::string("\xC2\xB7 ") + c.two), std::string::npos)
            << chainSummary(context(), twoMuted);
    }
}

TEST_F(Painter, NarrowWindowMovesTheTogglesToASecondRow)
{
    // At 1180 wide the toggles drop to a second row at y 220, and the plot starts 55 px lower at
    // 275, with a height of 800 - 331 - 220 = 249.
    paint(1180, 800);
    ASSERT_NE(one(Z::DifferenceToggle), nullptr);
    EXPECT_EQ(one(Z::DifferenceToggle)->x, 24.0f);
    EXPECT_EQ(one(Z::DifferenceToggle)->y, 220.0f);
    EXPECT_EQ(painter.plotRect.y, 275.0f);
    EXPECT_EQ(painter.plotRect.h, 800.0f - 331.0f - 220.0f);
    // At 2600 wide the toggles stay on the upper row at y 165, right of the third view-mode
    // button, and the plot starts at 220.
    paint(2600, 960);
    EXPECT_EQ(one(Z::DifferenceToggle)->y, 165.0f);
    EXPECT_GT(one(Z::DifferenceToggle)->x, one(Z::ViewMode, 2)->x + one(Z::ViewMode, 2)->w);
    EXPECT_EQ(painter.plotRect.y, 220.0f);
    EXPECT_EQ(one(Z::PlotArea)->y, 220.0f);
}

TEST_F(Painter, EnablingRulesOfTheWindow)
{
    // An A-only view on the Harmonics page with no plug-in, export or store: those buttons and the
    // comparison toggles are off, while loading a reference and card B stay enabled.
    state.viewMode = CompareMode::AOnly;
    state.pageKind = tarnel::PageKind::Harmonics;
    paint();
    EXPECT_FALSE(one(Z::ShowPlugin)->enabled);
    EXPECT_FALSE(one(Z::ExportCsv)->enabled);
    EXPECT_FALSE(one(Z::StoreReference)->enabled);
    EXPECT_TRUE(one(Z::LoadReference)->enabled);
    EXPECT_FALSE(one(Z::DifferenceToggle)->enabled); // "A only"
    EXPECT_FALSE(one(Z::MatchLevelToggle)->enabled);
    EXPECT_FALSE(one(Z::PhaseToggle)->enabled); // not the Frequency page
    EXPECT_TRUE(one(Z::ChainCardB)->enabled);   // faded, still clickable

    state.viewMode = CompareMode::AAndB;
    state.pageKind = tarnel::PageKind::Frequency;
    state.hasPluginStage = true;
    state.canExport = state.canStore = true;
    paint();
    EXPECT_TRUE(one(Z::ShowPlugin)->enabled);
    EXPECT_TRUE(one(Z::ExportCsv)->enabled);
    EXPECT_TRUE(one(Z::DifferenceToggle)->enabled);
    EXPECT_TRUE(one(Z::PhaseToggle)->enabled);

    state.preTestShown = true; // the automatic Pre-Test: no tab selected, Phase disabled
    paint();
    EXPECT_FALSE(one(Z::PhaseToggle)->enabled);

    // Busy with a scan running: the controls that start or change a measurement are disabled,
    // while the page tabs stay usable.
    state.busy = true;
    state.scanFraction = 0.5f;
    paint();
    EXPECT_FALSE(one(Z::Scan)->enabled); // the progress bar swallows clicks
    EXPECT_FALSE(one(Z::AudioIo)->enabled);
    EXPECT_FALSE(one(Z::ViewMode, 1)->enabled);
    EXPECT_FALSE(one(Z::LoadReference)->enabled);
    EXPECT_FALSE(one(Z::ChainCardA)->enabled);
    EXPECT_FALSE(one(Z::LevelSlider)->enabled);
    EXPECT_FALSE(one(Z::ToneSlider)->enabled);
    EXPECT_TRUE(one(Z::PageTab, 0)->enabled);
}

TEST_F(Painter, ThirdControlByPage)
{
    state.pageKind = tarnel::PageKind::Impulse;
    // On the Impulse page the third control is three impulse-view buttons, painted just before the
    // plot zone, and no Phase toggle is painted.
    paint();
    EXPECT_EQ(all(Z::ImpulseView).size(), 3u);
    EXPECT_EQ(one(Z::PhaseToggle), nullptr);
    EXPECT_EQ(position(Z::ImpulseView, 2) + 1, position(Z::PlotArea));
    state.preTestShown = true; // Pre-Test shown from the Impulse tab: the Phase toggle, disabled
    paint();
    EXPECT_TRUE(all(Z::ImpulseView).empty());
    ASSERT_NE(one(Z::PhaseToggle), nullptr);
    EXPECT_FALSE(one(Z::PhaseToggle)->enabled);
    state.preTestShown = false;
    // On the Dynamics page the third control is the static-curve toggle, enabled.
    state.pageKind = tarnel::PageKind::Dynamics;
    paint();
    ASSERT_NE(one(Z::StaticCurveToggle), nullptr);
    EXPECT_TRUE(one(Z::StaticCurveToggle)->enabled);
}

TEST_F(Painter, ZoomResetIsEnabledOnlyWhenZoomed)
{
    paint();
    EXPECT_FALSE(one(Z::ResetZoom)->enabled);
    // Any window other than 0..1 counts as zoomed; here only xLo moves.
    state.xLo = 0.1;
    paint();
    EXPECT_TRUE(one(Z::ResetZoom)->enabled);
}

// A Frequency page with one plot of two flat series, A at +1 and B at -1, over 101 log-spaced
// points from 20 to 20 000 Hz, and forty long note lines.
tarnel::Page flatPage()
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Frequency;
    tarnel::Plot plot("Magnitude", "Frequency / Hz", "Magnitude / dB", true);
    plot.xMin = 20;
    plot.xMax = 20000;
    for (const char* name : {"A", "B"}) {
        tarnel::Series series;
        series.name = name;
        for (int i = 0; i <= 100; ++i)
            series.points.push_back({20.0 * std::pow(1000.0, i / 100.0), name[0] == 'A' ? 1.0 : -1.0});
        plot.series.push_back(series);
    }
    page.plots.push_back(plot);
    for (int i = 0; i < 40; ++i)
        page.notes.push_back(tarnel::Note("A note line that is long enough to wrap around the notes box of the main window.", {}));
    return page;
}

TEST_F(Painter, LegendZonesLieBetweenThePlotAndTheZoomReset)
{
    const tarnel::Page page = flatPage();
    state.page = &page;
    paint();
    const auto legend = all(Z::LegendEntry);
    ASSERT_EQ(legend.size(), painter.legendZones.size());
    ASSERT_EQ(legend.size(), 2u);
    // The legend zones come right after the plot, so they lie over it, and the reset-zoom zone
    // comes right after them.
    EXPECT_EQ(position(Z::PlotArea) + 1, position(Z::LegendEntry, 0));
    EXPECT_EQ(position(Z::LegendEntry, 1) + 1, position(Z::ResetZoom));
    EXPECT_EQ(legend[1]->x, painter.legendZones[1].x);
    // Forty note lines overflow the notes box.
    EXPECT_GT(painter.notesMaxScroll, 0.0f);
    // Without a page the notes cannot overflow and no legend zones are made.
    state.page = nullptr;
    paint();
    EXPECT_EQ(painter.notesMaxScroll, 0.0f);
    EXPECT_TRUE(all(Z::LegendEntry).empty());
}

TEST_F(Painter, EmptyChainPanel)
{
    state.openPanel = PanelKind::ChainA;
    paint();
    const HitZone* body = one(Z::PopoverBody);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->x, 24.0f);
    EXPECT_EQ(body->y, 141.0f);
    EXPECT_EQ(body->w, 560.0f);
    EXPECT_EQ(body->h, 158.0f);
    // The panel's zone comes after LoadReference, so the panel lies over the window's controls.
    EXPECT_GT(position(Z::PopoverBody), position(Z::LoadReference));
    EXPECT_TRUE(one(Z::ChainAddPlugin)->enabled);
}

TEST_F(Painter, ChainPanelRowsButtonsAndSetupBox)
{
    state.openPanel = PanelKind::ChainB;
    state.chainB.rows = {plugin("EQ"), insert("Desk"), plugin("Comp", true, "MONO")};
    state.expandedStageRow = 1;
    paint();
    const HitZone* body = one(Z::PopoverBody);
    ASSERT_NE(body, nullptr);
    // Three rows of 38 px, plus the expanded row's 122 px setup box, plus 124.
    EXPECT_EQ(body->h, 3 * 38.0f + 122.0f + 124.0f);
    // Card B starts at half the width plus 6 and is half the width less 30 wide, so the panel's
    // right edge is at 1416, 24 px inside the window.
    EXPECT_EQ(body->x + body->w, 1440.0f / 2 + 6 + 1440.0f / 2 - 30); // right-aligned at card B's right edge
    // Each row: the row zone first, then Remove, Edit/Setup, Replace (plug-ins only), Mute.
    std::vector<ZoneKind> kinds;
    for (std::size_t i = position(Z::PopoverBody) + 1; i < painter.hitZones.size(); ++i)
        kinds.push_back(painter.hitZones[i].kind);
    // The insert row has no Replace, and its setup fields follow its Mute. The panel's zones both
    // start and end with a ClosePanel zone.
    const std::vector<ZoneKind> expected{Z::ClosePanel, Z::ChainRow, Z::ChainRemove, Z::ChainEdit, Z::ChainReplace, Z::ChainMute,
                                    Z::ChainRow, Z::ChainRemove, Z::ChainEdit, Z::ChainMute, Z::InsertName, Z::InsertSend,
                                    Z::InsertReturn, Z::InsertDetectLatency, Z::ChainRow, Z::ChainRemove, Z::ChainEdit,
                                    Z::ChainReplace, Z::ChainMute, Z::ChainAddPlugin, Z::ChainAddHardware, Z::ClosePanel};
    EXPECT_EQ(kinds, expected);
    const HitZone* row2 = one(Z::ChainRow, 2);
    EXPECT_EQ(row2->y, one(Z::ChainRow, 1)->y + 38.0f + 122.0f); // the setup box below row 1
    EXPECT_EQ(one(Z::InsertSend, 1)->w, 130.0f);
    EXPECT_EQ(one(Z::InsertName, 1)->y, one(Z::ChainRow, 1)->y + 38.0f + 6.0f);
    // Buttons end 8 px inside the row, 6 px apart.
    const HitZone* remove = one(Z::ChainRemove, 0);
    EXPECT_NEAR(remove->x + remove->w, row2->x + row2->w - 8.0f, 0.01);
    EXPECT_NEAR(one(Z::ChainEdit, 0)->x + one(Z::ChainEdit, 0)->w, remove->x - 6.0f, 0.01);
    // The add buttons: 170 and 190 wide, 8 px apart.
    EXPECT_EQ(one(Z::ChainAddPlugin)->w, 170.0f);
    EXPECT_EQ(one(Z::ChainAddHardware)->x, one(Z::ChainAddPlugin)->x + 178.0f);
}

TEST_F(Painter, ChainPanelWhileBusyAndWhenFull)
{
    state.openPanel = PanelKind::ChainA;
    state.chainA.rows = {plugin("EQ"), insert("Desk")};
    state.busy = true;
    paint();
    // While busy only a plug-in's Edit stays enabled; the other stage actions and adding are
    // refused.
    EXPECT_TRUE(one(Z::ChainEdit, 0)->enabled);  // a plug-in's editor still opens
    EXPECT_FALSE(one(Z::ChainEdit, 1)->enabled); // an insert's setup does not
    EXPECT_FALSE(one(Z::ChainMute, 0)->enabled);
    EXPECT_FALSE(one(Z::ChainReplace, 0)->enabled);
    EXPECT_FALSE(one(Z::ChainRemove, 1)->enabled);
    EXPECT_FALSE(one(Z::ChainRow, 0)->enabled);
    EXPECT_FALSE(one(Z::ChainAddPlugin)->enabled);

    state.busy = false;
    // Seven stages still leave room; the eighth reaches the limit and disables both add buttons.
    state.chainA.rows.assign(7, plugin("EQ"));
    paint();
    EXPECT_TRUE(one(Z::ChainAddPlugin)->enabled);
    EXPECT_TRUE(one(Z::ChainAddHardware)->enabled);
    state.chainA.rows.assign(8, plugin("EQ"));
    paint();
    EXPECT_FALSE(one(Z::ChainAddPlugin)->enabled);
    EXPECT_FALSE(one(Z::ChainAddHardware)->enabled);
}

TEST_F(Painter, ReferencesPanelHeightsOrderAndBusyRules)
{
    state.viewMode = CompareMode::AAndReference;
    state.openPanel = PanelKind::References;
    paint();
    // With no references the panel is 196 high, and the name field, Store A and Load CSV zones are
    // present.
    EXPECT_EQ(one(Z::PopoverBody)->h, 196.0f);
    ASSERT_NE(one(Z::ReferenceNameField), nullptr);
    ASSERT_NE(one(Z::ReferenceStoreA), nullptr);
    ASSERT_NE(one(Z::ReferenceLoadCsv), nullptr);

    state.references = {{"One", "2026-12-01 10:00", "Frequency", false},
                         {"Two", "2026-12-02 10:00", "", true},
                         {"Three", "2026-12-03 10:00", "", false}};
    // While busy, selecting and exporting a reference and typing a name stay possible; renaming,
    // deleting, storing and loading are refused.
    state.busy = true;
    paint();
    EXPECT_EQ(one(Z::PopoverBody)->h, 276.0f);
    EXPECT_EQ(one(Z::PopoverBody)->x + one(Z::PopoverBody)->w, painter.chainCardBRect.right());
    const std::size_t row = position(Z::ReferenceRow, 1);
    EXPECT_EQ(painter.hitZones[row + 1].kind, Z::ReferenceDelete);
    EXPECT_EQ(painter.hitZones[row + 2].kind, Z::ReferenceExport);
    EXPECT_EQ(painter.hitZones[row + 3].kind, Z::ReferenceRename);
    EXPECT_TRUE(one(Z::ReferenceRow, 1)->enabled);
    EXPECT_TRUE(one(Z::ReferenceExport, 1)->enabled);
    EXPECT_FALSE(one(Z::ReferenceRename, 1)->enabled);
    EXPECT_FALSE(one(Z::ReferenceDelete, 1)->enabled);
    EXPECT_FALSE(one(Z::ReferenceStoreA)->enabled);
    EXPECT_FALSE(one(Z::ReferenceLoadCsv)->enabled);
    EXPECT_TRUE(one(Z::ReferenceNameField)->enabled);
    // The row zone ends left of the date, which ends 10 px left of Rename.
    EXPECT_LT(one(Z::ReferenceRow, 1)->x + one(Z::ReferenceRow, 1)->w, one(Z::ReferenceRename, 1)->x - 10.0f);
}

TEST_F(Painter, CardBShowsTheSelectedReference)
{
    tarnel::addUiTextsToHash();
    painter.state = &state;
    state.viewMode = CompareMode::AAndReference;
    state.references = {{"Tape", "2026-12-01 10:00", "", true}};
    paint();
    // The card's zone covers the card whatever it shows.
    EXPECT_EQ(one(Z::ChainCardB)->x, 1440.0f / 2 + 6);
}

TEST_F(Painter, AudioPanelRowsUnderTheButton)
{
    // The audio panel hangs from the audio button with its right edge aligned to the button's; its
    // five setting rows are 32 px apart and start 130 px in.
    state.openPanel = PanelKind::AudioIo;
    paint();
    const HitZone* body = one(Z::PopoverBody);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->w, 480.0f);
    EXPECT_EQ(body->h, 278.0f);
    EXPECT_EQ(body->x + body->w, painter.audioButtonRect.right());
    EXPECT_EQ(body->y, 22.0f + 44.0f + 6.0f);
    int k = 0;
    for (ZoneKind kind : {Z::AudioDriver, Z::AudioOutput, Z::AudioInput, Z::AudioSampleRate, Z::AudioBuffer}) {
        const HitZone* row = one(kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->x, body->x + 130.0f);
        EXPECT_EQ(row->y, body->y + 40.0f + 32.0f * static_cast<float>(k++));
        EXPECT_EQ(row->w, 340.0f);
        EXPECT_TRUE(row->enabled);
    }
    state.busy = true;
    paint();
    for (ZoneKind kind : {Z::AudioDriver, Z::AudioOutput, Z::AudioInput, Z::AudioSampleRate, Z::AudioBuffer})
        EXPECT_FALSE(one(kind)->enabled);
}

TEST_F(Painter, AboutOverlayZonesAndScale)
{
    // At 1440 x 960 the scale is 960 x 0.94 / 790 = 1.14; at 700 x 500 it is 0.6.
    EXPECT_NEAR(aboutScale(1440, 960), 960 * 0.94 / 790, 1e-5);
    EXPECT_NEAR(aboutScale(700, 500), 0.6, 1e-6);
    state.aboutOpen = true;
    paint(700, 500);
    // The overlay's zones are painted last: the whole-window zone with index 0, then the link with
    // index 1 on top of it.
    ASSERT_GE(painter.hitZones.size(), 2u);
    const HitZone& link = painter.hitZones.back();
    EXPECT_EQ(link.kind, Z::About);
    EXPECT_EQ(link.index, 1);
    // Logical 1166.7 x 833.3: card 900 wide from x round(133.3) = 133, y round(166.7) = 167.
    EXPECT_NEAR(link.x, 0.6 * (133 + 40), 1e-3);
    EXPECT_NEAR(link.y, 0.6 * (167 + 160), 1e-3);
    EXPECT_NEAR(link.w, 0.6 * 340, 1e-3);
    const HitZone& whole = painter.hitZones[painter.hitZones.size() - 2];
    EXPECT_EQ(whole.index, 0);
    EXPECT_EQ(whole.w, 700.0f);
    EXPECT_EQ(whole.h, 500.0f);
    // The card is laid out in logical units, about 1261 x 840 here, and keeps its 900 x 500 size
    // in them.
    const UiRect card = aboutPanelRect(1440 / aboutScale(1440, 960), 960 / aboutScale(1440, 960));
    EXPECT_EQ(card.w, 900.0f);
    EXPECT_EQ(card.h, 500.0f);
}

TEST(LevelToneTexts, ValuesAndTrackPositions)
{
    // Level texts use one decimal and the language's decimal mark; -75 is written as it is, but
    // its track position clamps to the left end.
    EXPECT_EQ(levelValueText(-18.0, tarnel::Language::English), "-18.0 dBFS");
    EXPECT_EQ(levelValueText(-18.0, tarnel::Language::German), "-18,0 dBFS");
    EXPECT_EQ(levelValueText(-75.0, tarnel::Language::English), "-75.0 dBFS");
    // The inverse of the slider mapping: (-18 + 60) / 60 = 0.7.
    EXPECT_NEAR(levelTrackPosition(-18.0), 0.7, 1e-12);
    EXPECT_EQ(levelTrackPosition(-75.0), 0.0);
    EXPECT_EQ(levelTrackPosition(6.0), 1.0);
    // Tone texts switch to kHz with two decimals from 1000 Hz up, and use whole hertz below that.
    EXPECT_EQ(toneValueText(1000.0, tarnel::Language::English), "1.00 kHz");
    EXPECT_EQ(toneValueText(1000.0, tarnel::Language::French), "1,00 kHz");
    EXPECT_EQ(toneValueText(999.0, tarnel::Language::English), "999 Hz");
    EXPECT_EQ(toneValueText(20000.0, tarnel::Language::English), "20.00 kHz");
    EXPECT_EQ(toneTrackPosition(20.0), 0.0);
    EXPECT_NEAR(toneTrackPosition(20000.0), 1.0, 1e-12);
    // The 1 kHz tick sits at ln(50) / ln(1000) = 0.566 of the track (not in its middle).
    EXPECT_NEAR(toneTrackPosition(1000.0), std::log(50.0) / std::log(1000.0), 1e-12);
    // Frequencies at or below 20 Hz, zero included, give position 0.
    EXPECT_EQ(toneTrackPosition(5.0), 0.0);
    EXPECT_EQ(toneTrackPosition(0.0), 0.0);
}

TEST_F(Painter, NarrowControlsKeepTheirTracksFortyPixelsWide)
{
    // A narrow paint runs first, then both controls are drawn alone at 50 px wide. Each zone still
    // spans 56 px: a 40 px track plus 8 px at either end.
    paint(1180, 800);
    canvas.beginFrame(1440, 960);
    // Cleared so that only the two controls' zones remain in the list.
    painter.hitZones.clear();
    drawLevelControl(context(), 24, 100, 50, 36);
    drawToneControl(context(), 24, 200, 50, 36, false);
    canvas.endFrame();
    ASSERT_EQ(painter.hitZones.size(), 2u);
    EXPECT_EQ(painter.hitZones[0].w, 56.0f);
    EXPECT_EQ(painter.hitZones[1].w, 56.0f);
    EXPECT_EQ(painter.hitZones[1].kind, Z::ToneSlider);
}

TEST(TooltipTexts, ByKindAndIndex)
{
    // Looked up by kind and index. An index outside the kind's range, or a kind without a tooltip
    // such as the plot or the legend, gives null.
    EXPECT_STREQ(tooltipText(Z::Scan, 0), "Search the plugin folders for VST3 plugins.");
    EXPECT_STREQ(tooltipText(Z::PageTab, 5), "Reverb: energy decay and reverb time per octave.");
    EXPECT_EQ(tooltipText(Z::PageTab, 6), nullptr);
    EXPECT_EQ(tooltipText(Z::PageTab, -1), nullptr);
    EXPECT_STREQ(tooltipText(Z::ViewMode, 0), "Show only chain A.");
    EXPECT_EQ(tooltipText(Z::ViewMode, 3), nullptr);
    EXPECT_EQ(tooltipText(Z::PlotArea, 0), nullptr);
    EXPECT_EQ(tooltipText(Z::LegendEntry, 0), nullptr);
    EXPECT_STREQ(tooltipText(Z::DifferenceToggle, 0), "Show the difference A \xE2\x88\x92 B in its own panel below.");
    EXPECT_STREQ(tooltipText(Z::LevelSlider, 0),
                 "Level of the test signal in dBFS. Cmd-click (Windows: Ctrl-click): \xE2\x88\x92" "18 dBFS.");
}

TEST_F(Painter, TooltipOnlyWithoutPanelsAndOverTheTopmostZone)
{
    // Over the level slider (disabled while busy): the tooltip still shows. The box is drawn with a
    // text batch; count the text batches with and without it.
    state.busy = true;
    paint();
    ASSERT_NE(one(Z::LevelSlider), nullptr);
    const HitZone level = *one(Z::LevelSlider); // a copy: every paint rebuilds the zones
    // The busy paint with the pointer over no zone gives the baseline count of text batches.
    const auto textsWithout = canvas.texts.size();
    canvas.clear();
    state.hoverX = level.x + 20;
    state.hoverY = level.y + 10;
    paint();
    const auto textsWith = canvas.texts.size();
    EXPECT_GT(textsWith, textsWithout);

    canvas.clear();
    // With a panel open no tooltip is drawn, even over the level slider's zone; the baseline here
    // is the same panel painted with the pointer over nothing.
    state.openPanel = PanelKind::AudioIo;
    state.hoverX = 10;
    state.hoverY = 10; // outside the panel, over nothing
    paint();
    const auto panelOnly = canvas.texts.size();
    canvas.clear();
    state.hoverX = level.x + 20;
    state.hoverY = level.y + 10;
    paint();
    EXPECT_EQ(canvas.texts.size(), panelOnly) << "no tooltip while a panel is open";

    // The same point with a popup menu open (the menu itself is the window's overlay).
    state.openPanel = PanelKind::None;
    state.hoverX = level.x + 20;
    state.hoverY = level.y + 10;
    // An open popup menu suppresses the tooltip too, so the count falls back to the first
    // baseline.
    state.popupMenuOpen = true;
    canvas.clear();
    paint();
    EXPECT_EQ(canvas.texts.size(), textsWithout) << "no tooltip under an open popup menu";
}

TEST_F(Painter, TooltipBoxStaysInsideTheWindow)
{
    // drawTooltip is called on its own for one zone near the bottom-right corner, with the hover
    // point inside that zone.
    painter.state = &state;
    HitZone z;
    z.x = 1300;
    z.y = 900;
    z.w = 100;
    z.h = 40;
    z.kind = Z::LoadReference;
    painter.hitZones = {z};
    state.hoverX = 1390;
    state.hoverY = 920;
    canvas.beginFrame(1440, 960);
    canvas.clear();
    drawTooltip(context(), 1440, 960);
    canvas.endFrame();
    // The body is the filled rounded rectangle after the shadow: 340 wide, ending 12 px inside the
    // right edge, flipped above the zone.
    ASSERT_GE(canvas.fills.size(), 2u);
    const RecordedFill& body = canvas.fills[1];
    // 1440 - 12 - 340 = 1088 on the left, 1428 on the right, and the bottom 8 px above the zone's
    // top at 900.
    EXPECT_NEAR(body.bounds[0], 1440 - 12 - 340, 0.6);
    EXPECT_NEAR(body.bounds[2], 1440 - 12, 0.6);
    EXPECT_NEAR(body.bounds[3], 900 - 8, 0.6);
}

// The footer's status line (text baseline H - 27, the footer from H - 46 down) stays readable under a
// tooltip while it shows a message, such as the Escape hint during Store as Reference: a box that
// would reach into the footer flips above its zone. With an empty status line only the window's bottom
// margin (H - 12) counts. The zone is placed so that the box just fits above that margin below it.
TEST_F(Painter, ATooltipNeverCoversTheStatusLineWhileItShowsAMessage)
{
    painter.state = &state;
    // Paints only the tooltip for one zone, hovered 30,10 inside it, and returns the body's bounds
    // as left, top, right, bottom; fills[0] is the shadow.
    const auto bodyOfTooltip = [&](const HitZone& zone) {
        painter.hitZones = {zone};
        state.hoverX = zone.x + 30;
        state.hoverY = zone.y + 10;
        canvas.beginFrame(1440, 960);
        canvas.clear();
        drawTooltip(context(), 1440, 960);
        canvas.endFrame();
        EXPECT_GE(canvas.fills.size(), 2u);
        const RecordedFill& body = canvas.fills.at(1);
        return std::array<float, 4>{body.bounds[0], body.bounds[1], body.bounds[2], body.bounds[3]};
    };
    for (const ZoneKind kind : {Z::StoreReference, Z::ExportCsv, Z::LoadReference}) {
        HitZone zone;
        zone.x = 300;
        zone.y = 100;
        zone.w = 220;
        zone.h = 36;
        zone.kind = kind;
        state.statusText.clear();
        const auto probe = bodyOfTooltip(zone);
        // The probe gives the box height, which depends on each kind's tooltip text.
        const float bh = probe[3] - probe[1];
        zone.y = 960 - 12 - 2 - bh - 8 - zone.h; // the box below the zone ends 2 px above the margin

        state.statusText = "Measuring\xE2\x80\xA6 Escape cancels between audio blocks.";
        const auto flipped = bodyOfTooltip(zone);
        // With a status message the box must not reach into the footer, which starts at 960 - 46 =
        // 914, so it flips to end 8 px above the zone.
        EXPECT_LE(flipped[3], 960 - 46) << static_cast<int>(kind);
        EXPECT_NEAR(flipped[3], zone.y - 8, 0.6) << static_cast<int>(kind);

        state.statusText.clear();
        // With an empty status line only the bottom margin counts, so the same zone keeps its box
        // below, reaching past 914.
        const auto below = bodyOfTooltip(zone);
        EXPECT_NEAR(below[1], zone.y + zone.h + 8, 0.6) << static_cast<int>(kind);
        EXPECT_GT(below[3], 960 - 46) << static_cast<int>(kind) << ": the case reaches into the footer";
    }
}

TEST_F(Painter, TextsWithStrayOrTruncatedUtf8ArePaintedWithinTheirBytes)
{
    // Names from plug-ins and files: a truncated arrow, a stray continuation byte, a lone lead byte at
    // the end. Measuring, fitting and upper-casing them must stay inside each text (the sanitizer
    // builds catch a read past the end).
    const std::vector<std::string> names{"EQ \xE2\x86", "\x80\x80 Comp", "Tape \xC3", "\xF0\x9F", "\xE2"};
    for (const std::string& name : names) {
        // Reset for each name, so no state from the previous name carries over.
        state = ViewState();
        state.chainA.rows = {plugin(name, true, name), insert(name)};
        state.chainA.latencyText = name;
        state.chainA.layoutText = name;
        state.expandedStageRow = 1;
        state.openPanel = PanelKind::ChainA;
        state.statusText = name;
        state.progressText = name;
        state.emptyPageText = name;
        state.references = {{name, name, name, true}};
        state.viewMode = CompareMode::AAndReference;
        paint();
        ASSERT_NE(one(Z::ChainRow, 1), nullptr);
        state.openPanel = PanelKind::References;
        state.pendingReferenceName = name;
        paint();
        ASSERT_NE(one(Z::ReferenceRow, 0), nullptr);
        state.openPanel = PanelKind::AudioIo;
        state.driverText = state.outputText = state.inputText = state.audioHelpText = state.hardwareOverviewText = name;
        paint();
        ASSERT_NE(one(Z::AudioBuffer), nullptr);
        painter.state = &state;
        // The headline must stay within its fixed parts plus the name twice, once for the latency
        // text and once for the layout text.
        EXPECT_LE(chainHeadline(context(), "A", state.chainA).size(), 64u + name.size() * 2);
    }
}

TEST_F(Painter, TheBrowserLiesOverThePanelAndUnderTheAboutOverlay)
{
    state.openPanel = PanelKind::ChainA;
    state.browser.open = true;
    // A browser with one row and one filter over an open chain panel, painted while busy.
    state.browser.rows = {{"Pro-Q 3", "FabFilter", "EQ", 0, {}}};
    state.browser.filters = {{"All", 1}};
    state.busy = true;
    paint();
    const std::size_t panel = position(Z::ChainAddPlugin);
    const std::size_t browserRow = position(Z::BrowserRow, 0);
    ASSERT_LT(browserRow, painter.hitZones.size());
    // The browser's zones come after the panel's, so they lie over it, and the about overlay's
    // come after all of them.
    EXPECT_GT(browserRow, panel);
    ASSERT_NE(one(Z::BrowserLoad), nullptr);
    EXPECT_FALSE(one(Z::BrowserLoad)->enabled); // loading is refused while busy
    state.aboutOpen = true;
    paint();
    EXPECT_EQ(painter.hitZones.back().kind, Z::About);
    EXPECT_GT(position(Z::About), position(Z::BrowserRow, 0));
}

} // namespace

// The view tells the application how many browser rows and filter entries its paint found room for.
// At 1440 x 960 the browser popover spans y 141..900, its lists y 225..854: rows of 28 from y 259 and
// filter entries of 26 from y 269 give 21 and 22; at 1180 x 800 (lists down to y 694) 15 and 16.
// A paint without the browser says nothing.
TEST(ViewBrowserFit, EachPaintOfTheOpenBrowserReportsWhatFits)
{
    struct Case {
        float w, h;
        bool open;
        std::vector<std::string> calls;
    };
    // At 1440 x 960 there is room for (854 - 259) / 28 = 21.25 rows and (854 - 269) / 26 = 22.5
    // filters, both rounded down. At 1180 x 800 it is (694 - 259) / 28 = 15.5 and (694 - 269) / 26
    // = 16.3.
    const Case cases[] = {{1440, 960, true, {"fit 21 22"}}, {1180, 800, true, {"fit 15 16"}}, {1440, 960, false, {}}};
    for (const Case& c : cases) {
        FakeViewHandler app;
        // The view asks the handler for its state on each paint, so setting browser.open here is
        // all the setup the case needs.
        app.fill = [&c](ViewState& s) { s.browser.open = c.open; };
        KelvaneView view(&app, frame::Rect{0, 0, c.w, c.h});
        FakeCanvas canvas;
        canvas.beginFrame(c.w, c.h);
        view.paint(canvas.ctx, c.w, c.h);
        canvas.endFrame();
        EXPECT_EQ(app.calls, c.calls) << c.w << " x " << c.h;
    }
}

// A stage kept closed stands at its place on the card, marked, counted in the summary, and has its own
// row in the panel with Reopen and Remove (the index being its place among all closed stages).
TEST_F(Painter, AClosedStageIsShownOnItsCardAndInItsPanel)
{
    tarnel::addUiTextsToHash();
    painter.state = &state;
    const std::vector<StageRow> open = {plugin("EQ"), plugin("EQ")};
    // The second field is the stage's place among the open stages: 1 puts it between the two EQs,
    // and 5, past the end, puts it last.
    const std::vector<ClosedStageRow> closed = {{"TNPK Crash State", 1, 0}};
    EXPECT_EQ(chainTitle(context(), open, closed), "EQ \xE2\x86\x92 TNPK Crash State (closed) \xE2\x86\x92 EQ");
    EXPECT_EQ(chainSummary(context(), open, closed), "2 plugins \xC2\xB7 1 closed");
    EXPECT_EQ(chainTitle(context(), {}, closed), "TNPK Crash State (closed)");
    EXPECT_EQ(chainTitle(context(), open, {{"Last", 5, 0}}), "EQ \xE2\x86\x92 EQ \xE2\x86\x92 Last (closed)");

    state.chainA.rows = open;
    state.chainA.closed = closed;
    state.openPanel = PanelKind::ChainA;
    paint();
    // Reopen and Remove carry the index 0, the stage's place among all the closed stages.
    ASSERT_NE(one(ZoneKind::ClosedStageReopen, 0), nullptr);
    ASSERT_NE(one(ZoneKind::ClosedStageRemove, 0), nullptr);
    EXPECT_TRUE(one(ZoneKind::ClosedStageReopen, 0)->enabled);
    // Below the open stages' rows.
    for (const HitZone* row : all(ZoneKind::ChainRow))
        EXPECT_GT(one(ZoneKind::ClosedStageReopen, 0)->y, row->y);
}
