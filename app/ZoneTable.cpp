// The zone table: every kind of clickable zone with how the view takes its input, its tooltip and
// what a click on it does in the application.
#include "app/ZoneKinds.h"

#include "app/AppState.h"
#include "app/AudioMenuSource.h"
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"
#include "app/browser/BrowserActions.h"
#include "frame/Host.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The actions of the zones that take more than a line, and the table. A friend of the application:
// the actions are its operations on its own state.
struct ZoneTable {
    using App = TNPluginKelvane;
    using Click = ZoneClick;

    // The chain whose panel is open (A unless chain B's).
    static int panelChain(const App& app) { return app.state_->openPanel == PanelKind::ChainB ? 1 : 0; }
    static bool validStage(const App& app, int index)
    {
        // The index is compared with the size of the chain whose panel is open, never the other
        // chain. The `>= 0` test comes first so that a negative index such as -1 is rejected
        // before the cast to `std::size_t`, where it would wrap to a huge value.
        return index >= 0 && static_cast<std::size_t>(index) < chainAt(app.state_->chains, panelChain(app)).size();
    }
    static bool validReference(const App& app, int index)
    {
        // Same check as `validStage`, against the stored references: a negative index is rejected
        // before the unsigned cast.
        return index >= 0 && static_cast<std::size_t>(index) < app.state_->references.size();
    }

    // ---- header
    static void audioIo(App& app, const Click&)
    {
        // Clicking the Audio I/O button toggles its panel. Only when the panel opens is the device
        // list refreshed, so each opening shows the devices as they are then.
        if (app.state_->openPanel == PanelKind::AudioIo) {
            app.state_->openPanel = PanelKind::None;
        } else {
            app.state_->openPanel = PanelKind::AudioIo;
            app.refreshAudioDevices();
        }
    }
    // Opens the window of the first plug-in of the open panel's chain, else of the other chain.
    static void showPlugin(App& app, const Click&)
    {
        // The open panel's chain is searched first, then the other one. Example: with chain B's
        // panel open, first is 1 and the loop visits chain 1 and then chain 0. Any other panel, or
        // none, gives A then B.
        const int first = panelChain(app);
        for (int chain : {first, 1 - first}) {
            const StageList& stages = chainAt(app.state_->chains, chain);
            // Hardware stages and stages without a plugin are skipped. The first match opens its
            // editor and returns; when neither chain has one, the click does nothing.
            for (std::size_t i = 0; i < stages.size(); ++i)
                if (!stages[i]->hardware && stages[i]->plugin) {
                    app.openStageEditor(chain, static_cast<int>(i));
                    return;
                }
        }
    }
    static void settings(App& app, const Click& click)
    {
        // The menu appears only when the view has registered this hook. It opens at the zone's
        // rectangle in the view that was clicked.
        if (app.state_->viewHooks.showSettingsMenu)
            app.state_->viewHooks.showSettingsMenu(click.source, click.anchor);
    }
    static void chainCardA(App& app, const Click&)
    {
        AppState& s = *app.state_;
        // A second click on the card closes the panel.
        s.openPanel = s.openPanel == PanelKind::ChainA ? PanelKind::None : PanelKind::ChainA;
        // The expanded setup row is an index into the previously shown chain, so it is cleared
        // whenever the panel changes.
        s.expandedStageRow = -1;
    }
    // Chain B's card opens the References panel while A is compared with a reference.
    static void chainCardB(App& app, const Click&)
    {
        AppState& s = *app.state_;
        // In A-and-reference mode the B card stands for the references, so its click toggles the
        // References panel instead of chain B's panel. Clicking the card again while that target
        // is open closes it.
        const PanelKind target = s.viewMode == CompareMode::AAndReference ? PanelKind::References : PanelKind::ChainB;
        s.openPanel = s.openPanel == target ? PanelKind::None : target;
        s.expandedStageRow = -1;
    }
    static void pageTab(App& app, const Click& click)
    {
        // The tab index is mapped to a page kind. The pre-test flag is cleared so the new page
        // starts without it, and live measuring is started for it.
        app.state_->pageKind = tarnel::pageKindOfTab(click.index);
        app.state_->preTestShown = false;
        app.startLive(); // live measuring is always on
    }
    static void viewMode(App& app, const Click& click)
    {
        AppState& s = *app.state_;
        // The zone index is clamped into the range of compare modes, so an index past either end
        // selects the nearest mode instead of an invalid enum value.
        s.viewMode = static_cast<CompareMode>(
            std::clamp(click.index, static_cast<int>(CompareMode::AOnly),
                       static_cast<int>(CompareMode::AAndReference)));
        // The open panel follows the meaning of the B card. Entering A-and-reference mode turns an
        // open chain-B panel into the References panel, and leaving that mode turns References
        // back into chain B. Any other panel is left alone.
        if (s.viewMode == CompareMode::AAndReference && s.openPanel == PanelKind::ChainB)
            s.openPanel = PanelKind::References;
        else if (s.viewMode != CompareMode::AAndReference && s.openPanel == PanelKind::References)
            s.openPanel = PanelKind::ChainB;
        // A running live job is stopped when `livePending` is set. `measureJob` is dereferenced
        // only after `isMeasuring()` has returned true.
        if (s.livePending && app.isMeasuring() && s.measureJob->live)
            app.stopMeasurement();
    }
    static void impulseView(App& app, const Click& click)
    {
        // The index is clamped between Off and Spectrogram, the way the view mode's index is.
        app.state_->impulseView = static_cast<ImpulseView>(
            std::clamp(click.index, static_cast<int>(ImpulseView::Off), static_cast<int>(ImpulseView::Spectrogram)));
    }
    // Index 1 is the maker's address the overlay shows.
    static void about(App& app, const Click& click)
    {
        // Any click on the overlay closes it. Only index 1 additionally opens the address, and
        // only when the application has a UI host.
        app.state_->aboutOpen = false;
        if (click.index == 1)
            if (frame::Host* host = app.ui())
                host->openUrl(makerWebAddress);
    }

    // ---- chain panel
    static void chainMute(App& app, const Click& click)
    {
        // Nothing happens while the application is busy or when the row index is outside the open
        // panel's chain.
        if (app.isBusy() || !validStage(app, click.index))
            return;
        const int chain = panelChain(app);
        ChainStage& stage = *chainAt(app.state_->chains, chain)[static_cast<std::size_t>(click.index)];
        // Muting toggles the stage's flag. An open editor gets the same state as its bypass, and
        // the chain's results are invalidated so that no stale curve is shown for the changed
        // chain.
        stage.muted = !stage.muted;
        if (stage.editor)
            stage.editor->setBypassed(stage.muted);
        app.invalidateChainResults(chain);
    }
    // A hardware stage's Edit and Replace show or hide its setup row; a plug-in's Edit opens its window
    // and Replace opens the browser in its place.
    static void chainEditOrReplace(App& app, const Click& click, bool edit)
    {
        // Out-of-range rows are ignored for both Edit and Replace.
        if (!validStage(app, click.index))
            return;
        const int chain = panelChain(app);
        const ChainStage& stage = *chainAt(app.state_->chains, chain)[static_cast<std::size_t>(click.index)];
        if (stage.hardware) {
            int& expanded = app.state_->expandedStageRow;
            // Clicking the expanded row's button again collapses it to -1. A different row takes
            // over the expansion, so at most one setup row is open at a time.
            expanded = expanded == click.index ? -1 : click.index;
        } else if (edit) {
            app.openStageEditor(chain, click.index);
        } else {
            // The browser is given the replaced stage's name and entry, together with the chain
            // and slot, so that a load puts the new plugin in that slot.
            BrowserReplacedStage replaced{stage.stageName(), stage.entry};
            openBrowser(app.state_->browser, app, chain, click.index, &replaced);
        }
    }
    static void browserOpenFile(App& app, const Click&)
    {
        // The browser's target chain and slot are read before `closeBrowser`, so the file prompt
        // receives them whatever closing does to the browser's state. A slot of -1 comes from Add
        // Plugin.
        const int chain = app.state_->browser.state.chain;
        const int slot = app.state_->browser.state.slot;
        closeBrowser(app.state_->browser, app);
        app.promptVst3File(chain, slot);
    }
    static void browserScanFolder(App& app, const Click&)
    {
        // The folder dialog starts at the last scan folder. The callback captures the application
        // by reference and hands the chosen folder to the application. Without a UI host the click
        // does nothing.
        if (frame::Host* host = app.ui())
            host->promptForDirectory(app.state_->scanFolderPath,
                                     [&app](const std::string& folder) { app.scanFolderDialogCallback(folder); });
    }
    static void insertName(App& app, const Click& click)
    {
        // The text entry needs a valid row, the view that was clicked and the registered hook. It
        // is keyed by the zone kind and row, and it starts with the stage's current name.
        if (validStage(app, click.index) && click.source && app.state_->viewHooks.beginTextEntry)
            app.state_->viewHooks.beginTextEntry(
                click.source, ZoneKind::InsertName, click.index, TextEntryKind::StageName, click.index,
                chainAt(app.state_->chains, panelChain(app))[static_cast<std::size_t>(click.index)]->name);
    }
    // The same menu serves the send and the return of a hardware insert; `send` says which of the
    // two the click was on.
    static void channelMenu(App& app, const Click& click, bool send)
    {
        if (app.state_->viewHooks.showChannelMenu)
            app.state_->viewHooks.showChannelMenu(panelChain(app), click.index, send, click.source, click.anchor);
    }

    // ---- references panel
    // Opens the text entry that renames the reference of the row.
    static void renameReference(App& app, const Click& click)
    {
        // The reference index is not checked here. Both callers, the row's double click and the
        // Rename button, run `validReference` first, and any new caller must do the same before
        // the name is read.
        if (click.source && app.state_->viewHooks.beginTextEntry)
            app.state_->viewHooks.beginTextEntry(click.source, ZoneKind::ReferenceRow, click.index,
                                                 TextEntryKind::ReferenceName, click.index,
                                                 app.state_->references[static_cast<std::size_t>(click.index)].name);
    }
    // Selects the row; a double click renames it.
    static void referenceRow(App& app, const Click& click)
    {
        // Clicks on rows past the list's end are ignored.
        if (!validReference(app, click.index))
            return;
        // A double click on a row still selects it before the rename entry opens.
        app.state_->selectedReference = static_cast<std::uint32_t>(click.index);
        if (click.doubleClick)
            renameReference(app, click);
    }
    static std::string newReferenceName(const App& app)
    {
        // A name typed into the name field wins. While the field is empty, the application's
        // default name is used, both as the field's starting text and when storing.
        const std::string& pending = app.state_->pendingReferenceName;
        return pending.empty() ? app.defaultReferenceName() : pending;
    }
    static void referenceNameField(App& app, const Click& click)
    {
        // The new-reference field is a single zone, so index 0 is passed both as its zone index
        // and as its entry index.
        if (click.source && app.state_->viewHooks.beginTextEntry)
            app.state_->viewHooks.beginTextEntry(click.source, ZoneKind::ReferenceNameField, 0,
                                                 TextEntryKind::NewReferenceName, 0, newReferenceName(app));
    }

    // ---- Audio I/O panel
    template <AudioSetting setting>
    static void audioMenu(App& app, const Click& click)
    {
        // Each `AudioSetting` yields its own instantiation. That gives every Audio I/O row a plain
        // function pointer that still knows which setting's menu to open.
        if (app.state_->viewHooks.showAudioMenu)
            app.state_->viewHooks.showAudioMenu(setting, click.source, click.anchor);
    }

    // ---- plug-in browser (while it is open)
    static bool closeOpenBrowser(PluginBrowser& browser, BrowserHost& host, const Click&)
    {
        // When the browser is closed the function returns false, so the Close button falls through
        // to the row's application action, `closePanel`.
        if (!browser.state.open)
            return false;
        closeBrowser(browser, host);
        return true;
    }
    // Zones of the browser that take no click of their own (the search field, the lists' empty space).
    static bool browserRepaint(PluginBrowser&, BrowserHost& host, const Click&)
    {
        // The search field and the lists' empty space consume the click but only request a
        // repaint. Returning true keeps the click from reaching the application.
        host.markDirty();
        return true;
    }

    // ---- tooltips that depend on the zone's index
    static const char* pageTabTooltip(int tab)
    {
        // Tabs outside `0 .. pageTabCount()-1` have no tooltip. Valid ones use their page's tab
        // tooltip.
        return tab >= 0 && tab < tarnel::pageTabCount() ? tarnel::pageKindInfo(tarnel::pageKindOfTab(tab)).tabTooltip
                                                        : nullptr;
    }
    static const char* viewModeTooltip(int mode)
    {
        static const char* const modes[3] = {
            "Show only chain A.",
            "Measure A and B with the same signal and draw both.",
            "Compare A with a stored reference curve.",
        };
        // Indexes outside 0 .. 2 get no tooltip, matching the three entries of the table.
        return mode >= 0 && mode < 3 ? modes[mode] : nullptr;
    }

    // The table is built in a constexpr static member, so it can name the private helpers and the
    // friend's state. It is defined after the class, once all those helpers are complete.
    static constexpr std::array<ZoneKindRow, zoneKindCount> rows();
};

// Every row names its kind; the rest is what the kind has. In the order of app/ZoneKind.h.
constexpr std::array<ZoneKindRow, zoneKindCount> ZoneTable::rows()
{
    using Z = ZoneKind;
    using In = ZoneInput;
    using Set = ZoneSetting;
    using Wheel = ZoneWheel;
    // Designated initializers must follow the member order of `ZoneKindRow`. Every field a row
    // leaves out keeps its default: Click input, no setting, no wheel, no tooltip, no action. The
    // lambdas capture nothing, which is what lets them convert to the plain function pointers the
    // row holds.
    return {{
        // A panel's body: keeps a press from the zones below it.
        {.kind = Z::PopoverBody},
        // ---- header
        {.kind = Z::AudioIo,
         .tooltip = "Choose the audio interface and its inputs and outputs for hardware inserts.",
         .action = &audioIo},
        {.kind = Z::Scan,
         .tooltip = "Search the plugin folders for VST3 plugins.",
         .action = [](App& app, const Click&) { app.startScan({}, false); }},
        {.kind = Z::ShowPlugin,
         .tooltip = "Open the window of the plugin in the chain.",
         .action = &showPlugin},
        {.kind = Z::Settings,
         .tooltip = "Settings: language, tooltips, colours, curve width.",
         .action = &settings},
        {.kind = Z::ChainCardA,
         .tooltip = "Chain A: up to 8 plugins or hardware inserts in series. Click to edit.",
         .action = &chainCardA},
        {.kind = Z::ChainCardB,
         .tooltip = "Chain B or the reference curve to compare with A.",
         .action = &chainCardB},
        {.kind = Z::PageTab, .tooltipOf = &pageTabTooltip, .action = &pageTab},
        {.kind = Z::ViewMode, .tooltipOf = &viewModeTooltip, .action = &viewMode},
        // ---- control row
        {.kind = Z::DifferenceToggle,
         .input = In::Setting,
         .setting = Set::ShowDifference,
         .tooltip = "Show the difference A \xE2\x88\x92 B in its own panel below.",
         .action = [](App& app, const Click&) { app.state_->showDifference = !app.state_->showDifference; }},
        {.kind = Z::MatchLevelToggle,
         .input = In::Setting,
         .setting = Set::MatchLevel,
         .tooltip = "Shift B so its level matches A (200 Hz \xE2\x80\x93 5 kHz), to compare the shape only.",
         .action = [](App& app, const Click&) { app.state_->matchLevel = !app.state_->matchLevel; }},
        {.kind = Z::PhaseToggle,
         .input = In::Setting,
         .setting = Set::ShowPhase,
         .tooltip = "Draw the phase behind the magnitude, with its own degree scale on the right.",
         .action = [](App& app, const Click&) { app.state_->showPhase = !app.state_->showPhase; }},
        {.kind = Z::ImpulseView,
         .input = In::Setting,
         .setting = Set::ImpulseView,
         .tooltip = "Third view of the impulse: off, waterfall (decay per frequency) or spectrogram.",
         .action = &impulseView},
        {.kind = Z::ResetZoom,
         .input = In::Setting,
         .setting = Set::XWindow,
         .tooltip = "Back to the whole range. Zoom: mouse wheel over the plot, drag to move, double-click to reset.",
         .action = [](App& app, const Click&) { app.resetZoom(); }},
        {.kind = Z::StaticCurveToggle,
         .input = In::Setting,
         .setting = Set::StaticCurve,
         .tooltip = "Show the static curve: output level over input level.",
         .action = [](App& app, const Click&) { app.state_->showStaticCurve = !app.state_->showStaticCurve; }},
        {.kind = Z::LegendEntry, .input = In::Legend},
        // ---- bottom row
        {.kind = Z::LevelSlider,
         .input = In::Slider,
         .setting = Set::InputLevel,
         .tooltip = "Level of the test signal in dBFS. Cmd-click (Windows: Ctrl-click): \xE2\x88\x92"
                    "18 dBFS."},
        {.kind = Z::ToneSlider,
         .input = In::Slider,
         .setting = Set::TestFrequency,
         .tooltip = "Frequency of the sine for Harmonics and Aliasing. Cmd-click (Windows: Ctrl-click): 1 kHz."},
        {.kind = Z::ExportCsv,
         .tooltip = "Save the curves and notes of this page as a CSV file.",
         .action = [](App& app, const Click&) { app.promptExportCsv(); }},
        {.kind = Z::StoreReference,
         .tooltip = "Keep the current curves of A as a named reference.",
         .action = [](App& app, const Click&) { app.storeReference(app.defaultReferenceName()); }},
        {.kind = Z::LoadReference,
         .tooltip = "Load a CSV file as a reference curve.",
         .action = [](App& app, const Click&) { app.promptLoadReferenceCsv(); }},
        // ---- panels
        {.kind = Z::ClosePanel,
         .action = [](App& app, const Click&) { app.closePanel(); },
         .browserAction = &closeOpenBrowser},
        // ---- chain panel
        {.kind = Z::ChainRow, .input = In::StageRow},
        {.kind = Z::ChainMute, .action = &chainMute},
        {.kind = Z::ChainEdit,
         .action = [](App& app, const Click& click) { chainEditOrReplace(app, click, true); }},
        {.kind = Z::ChainRemove,
         .action = [](App& app, const Click& click) { app.removeStage(panelChain(app), click.index); }},
        {.kind = Z::ChainReplace,
         .action = [](App& app, const Click& click) { chainEditOrReplace(app, click, false); }},
        {.kind = Z::ChainAddPlugin,
         .action = [](App& app, const Click&) { openBrowser(app.state_->browser, app, panelChain(app), -1); }},
        {.kind = Z::ChainAddHardware,
         .action = [](App& app, const Click&) { app.addHardwareInsert(panelChain(app)); }},
        {.kind = Z::InsertName, .action = &insertName},
        {.kind = Z::InsertSend, .action = [](App& app, const Click& click) { channelMenu(app, click, true); }},
        {.kind = Z::InsertReturn,
         .action = [](App& app, const Click& click) { channelMenu(app, click, false); }},
        {.kind = Z::InsertDetectLatency,
         .action = [](App& app, const Click& click) { app.detectInsertLatency(panelChain(app), click.index); }},
        // ---- references panel
        {.kind = Z::ReferenceRow, .input = In::ClickTwice, .action = &referenceRow},
        {.kind = Z::ReferenceRename,
         .action =
             [](App& app, const Click& click) {
                 // A rename on a row past the end does nothing, because `renameReference` reads
                 // the name without checking the index itself.
                 if (validReference(app, click.index))
                     renameReference(app, click);
             }},
        {.kind = Z::ReferenceExport,
         .action = [](App& app, const Click& click) { app.promptExportReference(click.index); }},
        {.kind = Z::ReferenceDelete, .action = [](App& app, const Click& click) { app.deleteReference(click.index); }},
        {.kind = Z::ReferenceNameField, .action = &referenceNameField},
        {.kind = Z::ReferenceStoreA,
         .action = [](App& app, const Click&) { app.storeReference(newReferenceName(app)); }},
        {.kind = Z::ReferenceLoadCsv, .action = [](App& app, const Click&) { app.promptLoadReferenceCsv(); }},
        // ---- Audio I/O panel
        {.kind = Z::AudioDriver, .action = &audioMenu<AudioSetting::Driver>},
        {.kind = Z::AudioOutput, .action = &audioMenu<AudioSetting::Output>},
        {.kind = Z::AudioInput, .action = &audioMenu<AudioSetting::Input>},
        {.kind = Z::AudioSampleRate, .action = &audioMenu<AudioSetting::SampleRate>},
        {.kind = Z::AudioBuffer, .action = &audioMenu<AudioSetting::Buffer>},
        // ---- plug-in browser
        {.kind = Z::BrowserSearch, .browserAction = &browserRepaint},
        {.kind = Z::BrowserGrouping,
         .browserAction =
             [](PluginBrowser& browser, BrowserHost& host, const Click& click) {
                 // Every click on the grouping control is handled by the browser, so it never
                 // reaches the application.
                 browserGroupingClicked(browser, host, click.index);
                 return true;
             }},
        {.kind = Z::BrowserFilter,
         .wheel = Wheel::BrowserFilters,
         .browserAction =
             [](PluginBrowser& browser, BrowserHost& host, const Click& click) {
                 // The filter click is consumed the same way. The wheel over this zone scrolls the
                 // filter list, not the rows.
                 browserFilterClicked(browser, host, click.index);
                 return true;
             }},
        // A double click loads the row.
        {.kind = Z::BrowserRow,
         .input = In::ClickTwice,
         .wheel = Wheel::BrowserRows,
         .browserAction =
             [](PluginBrowser& browser, BrowserHost& host, const Click& click) {
                 // The double-click flag is passed on, so the browser can load the row on a double
                 // click. `ClickTwice` input is what makes the view send that second,
                 // double-marked click.
                 browserRowClicked(browser, host, click.index, click.doubleClick);
                 return true;
             }},
        {.kind = Z::BrowserLoad,
         .browserAction =
             [](PluginBrowser& browser, BrowserHost& host, const Click&) {
                 // The Load button loads whichever row is selected at that moment and repaints.
                 loadBrowserRow(browser, host, browser.state.selectedRow);
                 host.markDirty();
                 return true;
             }},
        // "Open .vst3 file…" and "Scan a folder…" need the host's dialogs: the application's.
        {.kind = Z::BrowserOpenFile, .action = &browserOpenFile},
        {.kind = Z::BrowserScanFolder, .action = &browserScanFolder},
        {.kind = Z::BrowserRowList, .wheel = Wheel::BrowserRows, .browserAction = &browserRepaint},
        {.kind = Z::BrowserFilterList, .wheel = Wheel::BrowserFilters, .browserAction = &browserRepaint},
        // ---- plot, About
        {.kind = Z::PlotArea, .input = In::Plot, .setting = Set::XWindow, .wheel = Wheel::Zoom},
        {.kind = Z::Logo, .action = [](App& app, const Click&) { app.state_->aboutOpen = true; }},
        {.kind = Z::About, .action = &about},
        // ---- closed stages in the chain panel
        {.kind = Z::ClosedStageReopen,
         .tooltip = "Open the plugin again at its place, with its settings.",
         .action = [](App& app, const Click& click) { app.reopenClosedStage(click.index); }},
        {.kind = Z::ClosedStageRemove,
         .tooltip = "Remove the closed plugin and its settings from the chain.",
         .action = [](App& app, const Click& click) { app.removeClosedStage(click.index); }},
    }};
}

namespace {

// The table is built at compile time. The order check and the value lookup below both read this
// one array.
constexpr std::array<ZoneKindRow, zoneKindCount> kZoneRows = ZoneTable::rows();

// Every kind of the list has its row, at its place.
constexpr bool rowsFollowTheList()
{
    // The rows are compared with the list position by position. If a row were missing, the array's
    // last element would be default-built with kind `PopoverBody`, unequal to `ClosedStageRemove`.
    // An extra row already fails as too many initializers.
    for (std::size_t i = 0; i < zoneKindCount; ++i)
        if (kZoneRows[i].kind != zoneKindList[i])
            return false;
    return true;
}
// The build fails unless every kind has its row at its place in the list.
static_assert(rowsFollowTheList(), "every zone kind of app/ZoneKind.h has its row, in the same order");

} // namespace

// Rows are stored in list order, but callers look them up by value, and the values skip numbers
// such as 5, 6 and 8.
const ZoneKindRow& zoneKindRow(ZoneKind kind)
{
    // The values have gaps: a table from value to row, built once.
    static const auto byValue = [] {
        // There are 256 slots, all starting null; the largest value in the list is 66. `at()`
        // throws instead of writing past the end if a value of 256 or more were added. The lambda
        // runs once, on the first call.
        std::array<const ZoneKindRow*, 256> rows{};
        for (const ZoneKindRow& row : kZoneRows)
            rows.at(static_cast<std::size_t>(row.kind)) = &row;
        return rows;
    }();
    // An unlisted kind, such as a cast from an integer with no row, gets this empty row: Click
    // input, no tooltip and no action, so a click on it does nothing.
    static constexpr ZoneKindRow none{.kind = ZoneKind::PopoverBody};
    const auto value = static_cast<std::size_t>(kind);
    // A value past the table or without a row falls back to the empty row, so every call returns a
    // usable reference.
    return value < byValue.size() && byValue[value] ? *byValue[value] : none;
}
