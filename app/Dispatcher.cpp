/*
 * Turns user input from the views into changes of the application's state: zone clicks, text
 * entry, keys, the settings, audio and channel menus, plot controls, and the file dialogs for CSV
 * export and VST3 loading. Most handlers start with noteUserAction and end with markDirty.
 * Settings-menu changes are written to the session at once. Audio and channel changes clear
 * measured results and mark hardware latency as unmeasured; level and frequency changes are
 * refused while a non-live job runs.
 */
#include "app/SettingsTags.h"
#include "app/StoredName.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/ChainIndex.h"

#include "app/ZoneKinds.h"
#include "frame/Geometry.h"
#include "frame/Host.h"
#include "host/audio/DeviceResolution.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Strips spaces and tabs from both ends only; an all-blank text gives an empty string, and inner
// blanks stay.
std::string trimBlanks(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::size_t begin = 0;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    return text.substr(begin, end - begin);
}

} // namespace


void TNPluginKelvane::handleZone(ZoneKind kind, int index, KelvaneView* source, const frame::Rect& anchor,
                                 bool doubleClick)
{
    noteUserAction();
    // Each zone kind has a row with an application action and, optionally, a browser action.
    const ZoneKindRow& row = zoneKindRow(kind);
    const ZoneClick click{index, source, anchor, doubleClick};
    // While the browser is open, its own zones (and closing it) are its; the rest is the application's.
    const bool browserTook = state_->browser.state.open && row.browserAction &&
                             row.browserAction(state_->browser, *this, click);
    // The application's action runs only when the browser is closed, has no action for the zone,
    // or its action returns false.
    if (!browserTook && row.action)
        row.action(*this, click);
    markDirty();
}

void TNPluginKelvane::applyTextEntry(TextEntryKind entryKind, int index, const std::string& text)
{
    noteUserAction();
    const std::string trimmed = capStoredName(trimBlanks(text));
    // Stage names go to the chain of the open panel: B only when Chain B's panel is open,
    // otherwise A.
    const int panelChain = state_->openPanel == PanelKind::ChainB ? 1 : 0;
    if (entryKind == TextEntryKind::StageName) {
        // A name that is empty after trimming is ignored for stages and references, while a new
        // reference name is stored even when empty.
        if (!trimmed.empty() && index >= 0 &&
            static_cast<std::size_t>(index) < chainAt(state_->chains, panelChain).size())
            chainAt(state_->chains, panelChain)[static_cast<std::size_t>(index)]->name = trimmed;
    } else if (entryKind == TextEntryKind::ReferenceName) {
        if (!trimmed.empty() && index >= 0 && static_cast<std::size_t>(index) < state_->references.size()) {
            state_->references[static_cast<std::size_t>(index)].name = trimmed;
            keepReference(state_->references[static_cast<std::size_t>(index)]);
        }
    } else if (entryKind == TextEntryKind::NewReferenceName) {
        state_->pendingReferenceName = trimmed;
    }
    markDirty();
}

void TNPluginKelvane::setInputLevel(double dB)
{
    noteUserAction();
    // While a job runs, only a live measurement accepts a new level; otherwise the change is
    // dropped.
    if (isJobRunning() && !(isMeasuring() && state_->measureJob->live))
        return;
    param(kInputLevel)->set(std::clamp(dB, -60.0, 0.0));
    // Live measuring is requested only when idle, with no Pre-Test shown and with chain A holding
    // a stage.
    if (!isJobRunning() && !state_->preTestShown && !state_->chains[0].empty())
        state_->livePending = true;
    markDirty();
}

double TNPluginKelvane::clampedToneHz(double hz) const
{
    // The upper bound is 45% of the effective rate, capped at 20 kHz: 44100 Hz gives 19845 Hz,
    // 96000 Hz gives 20000 Hz.
    const double upper = std::min(0.45 * static_cast<double>(effectiveSampleRate()), 20000.0);
    // The upper bound wins when the two cross.
    return std::min(std::max(hz, 20.0), upper);
}

void TNPluginKelvane::setTestFrequency(double hz)
{
    noteUserAction();
    if (isJobRunning() && !(isMeasuring() && state_->measureJob->live))
        return;
    param(kTestFrequency)->set(clampedToneHz(hz));
    if (!isJobRunning() && !state_->preTestShown && !state_->chains[0].empty())
        state_->livePending = true;
    markDirty();
}

void TNPluginKelvane::resetZoom()
{
    // Each page kind keeps its own x window; this resets the current one to {0, 1}, and a kind
    // outside xRanges is ignored.
    const auto kind = static_cast<std::size_t>(state_->pageKind);
    if (kind < state_->xRanges.size())
        state_->xRanges[kind] = {0.0, 1.0};
    markDirty();
}

void TNPluginKelvane::setXWindow(double lo, double hi)
{
    const auto kind = static_cast<std::size_t>(state_->pageKind);
    if (kind < state_->xRanges.size())
        state_->xRanges[kind] = {lo, hi};
    markDirty();
}

void TNPluginKelvane::setShowDifference(bool on)
{
    state_->showDifference = on;
    markDirty();
}

void TNPluginKelvane::setMatchLevel(bool on)
{
    state_->matchLevel = on;
    markDirty();
}

void TNPluginKelvane::setShowPhase(bool on)
{
    state_->showPhase = on;
    markDirty();
}

void TNPluginKelvane::setImpulseView(ImpulseView shown)
{
    // An out-of-range value is clamped to Off..Spectrogram.
    state_->impulseView = static_cast<ImpulseView>(std::clamp(
        static_cast<int>(shown), static_cast<int>(ImpulseView::Off), static_cast<int>(ImpulseView::Spectrogram)));
    markDirty();
}

void TNPluginKelvane::setShowStaticCurve(bool on)
{
    state_->showStaticCurve = on;
    markDirty();
}

void TNPluginKelvane::toggleHiddenSeries(const std::string& name)
{
    // erase returns 0 for a name that was not hidden, so one call toggles the name either way.
    if (!state_->hiddenSeries.erase(name))
        state_->hiddenSeries.insert(name);
    markDirty();
}

void TNPluginKelvane::setBrowserFit(int rows, int filters)
{
    // Both counts stay at least 1, whatever the last paint reported.
    state_->browserRowsShown = std::max(rows, 1);
    state_->browserFiltersShown = std::max(filters, 1);
}

void TNPluginKelvane::scrollBrowserList(bool filters, int rows)
{
    scrollBrowser(state_->browser, *this, filters, rows);
}

void TNPluginKelvane::closePanel()
{
    state_->openPanel = PanelKind::None;
    state_->expandedStageRow = -1;
    markDirty();
}

void TNPluginKelvane::applyLanguage()
{
    // "sys" follows the system language; a name parseLanguageName rejects falls back to English.
    if (state_->languageSetting == "sys")
        state_->language = state_->systemLanguage;
    else if (!tarnel::parseLanguageName(state_->languageSetting, state_->language))
        state_->language = tarnel::Language::English;
    markDirty();
}

bool TNPluginKelvane::onKey(const frame::KeyPress& key, bool isUp)
{
    if (isUp)
        return false;
    noteUserAction();
    // Escape closes the About box before the browser or a panel sees the key.
    if (key.vk == frame::key::Escape && state_->aboutOpen) {
        state_->aboutOpen = false;
        markDirty();
        return true;
    }
    // While the browser is open, every other key goes to the browser.
    if (state_->browser.state.open)
        return onBrowserKey(state_->browser, *this, BrowserKey{key.vk, key.utf8, key.ctrl});
    if (key.vk == frame::key::Escape && state_->openPanel != PanelKind::None) {
        closePanel();
        return true;
    }
    // Escape cancels only a non-live measurement; a live one keeps running.
    if (key.vk == frame::key::Escape && isMeasuring() && !state_->measureJob->live) {
        cancelMeasurement();
        return true;
    }
    return false;
}

void TNPluginKelvane::onSettingsMenu(int tag)
{
    noteUserAction();
    // Every tag at or above FirstReopen reopens a closed stage at index tag - FirstReopen; this
    // test comes first so such tags never reach the other ranges.
    if (tag >= SettingsTag::FirstReopen) {
        reopenClosedStage(tag - SettingsTag::FirstReopen);
        return;
    }
    if (tag == SettingsTag::ReopenAll) {
        reopenAllClosedStages();
        return;
    }
    const int languages = static_cast<int>(SettingsTag::languageCodes.size());
    if (tag == SettingsTag::SystemLanguage ||
        (tag >= SettingsTag::FirstLanguage && tag < SettingsTag::FirstLanguage + languages)) {
        // SystemLanguage stores "sys"; any other language tag stores the code at tag -
        // FirstLanguage.
        state_->languageSetting = tag == SettingsTag::SystemLanguage
                              ? "sys"
                              : SettingsTag::languageCodes[static_cast<std::size_t>(tag - SettingsTag::FirstLanguage)];
        applyLanguage();
        writeSession();
        return;
    }
    const int widths = static_cast<int>(SettingsTag::curveWidthFactors.size());
    if (tag >= SettingsTag::FirstTheme && tag < SettingsTag::FirstTheme + SettingsTag::ThemeCount)
        state_->themeIndex = tag - SettingsTag::FirstTheme;
    else if (tag >= SettingsTag::FirstCurveWidth && tag < SettingsTag::FirstCurveWidth + widths)
        state_->lineWidthFactor =
            SettingsTag::curveWidthFactors[static_cast<std::size_t>(tag - SettingsTag::FirstCurveWidth)];
    else if (tag == SettingsTag::Tooltips)
        state_->tooltipsOn = !state_->tooltipsOn;
    // Theme, curve width, tooltips, and any tag matching no range all write the session.
    writeSession();
    markDirty();
}

void TNPluginKelvane::onAudioMenu(AudioSetting row, const std::vector<std::string>& values, int tag)
{
    noteUserAction();
    // tag indexes the values the menu was built from; anything outside is ignored.
    if (tag < 0 || static_cast<std::size_t>(tag) >= values.size())
        return;
    const std::string& value = values[static_cast<std::size_t>(tag)];
    switch (row) {
    case AudioSetting::Driver:
        // Choosing another driver clears both device names, so resolving picks devices of the new
        // API.
        if (value != state_->audioConfig.apiName) {
            state_->audioConfig.apiName = value;
            state_->audioConfig.outputDevice.clear();
            state_->audioConfig.inputDevice.clear();
        }
        break;
    case AudioSetting::Output:
        state_->audioConfig.outputDevice = value;
        break;
    case AudioSetting::Input:
        state_->audioConfig.inputDevice = value;
        break;
    case AudioSetting::SampleRate:
        state_->audioConfig.sampleRate =
            value == "device" ? 0u : static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    case AudioSetting::Buffer:
        state_->audioConfig.bufferFrames = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    default:
        return;
    }
    // Only the user's choice is stored: resolving the other names into the configuration would
    // silently replace a missing device by another one, with a stale latency.
    for (int chain = 0; chain < 2; ++chain) {
        chainAt(state_->results, chain).clear();
        chainAt(state_->setupRows, chain).clear();
    }
    bool unmeasured = false;
    // Every hardware insert's latency is marked unmeasured, since it was measured through the old
    // interface settings.
    for (auto& chain : state_->chains)
        for (auto& stage : chain)
            if (stage->hardware && stage->latencyMeasured) {
                stage->latencyMeasured = false;
                unmeasured = true;
            }
    // invalidateChainResults runs once for each chain holding a hardware stage.
    for (int chain = 0; chain < 2; ++chain)
        for (const auto& stage : chainAt(state_->chains, chain))
            if (stage->hardware) {
                invalidateChainResults(chain);
                break;
            }
    if (unmeasured)
        postStatus(tarnel::Note("Audio I/O changed: detect the latency of every hardware insert again.", {}));
    markDirty();
}

void TNPluginKelvane::channelMenuCallback(int chain, int index, bool send, const std::vector<ChannelChoice>& options,
                                          int tag)
{
    noteUserAction();
    if (tag < 0 || static_cast<std::size_t>(tag) >= options.size() || (chain != 0 && chain != 1) || index < 0 ||
        static_cast<std::size_t>(index) >= chainAt(state_->chains, chain).size())
        return;
    ChainStage& stage = *chainAt(state_->chains, chain)[static_cast<std::size_t>(index)];
    const ChannelChoice& choice = options[static_cast<std::size_t>(tag)];
    if (send) {
        stage.route.firstSend = choice.first;
        stage.route.sendCount = choice.count;
    } else {
        stage.route.firstReturn = choice.first;
        stage.route.returnCount = choice.count;
    }
    // New channels invalidate this insert's measured latency.
    stage.latencyMeasured = false;
    invalidateChainResults(chain);
}

void TNPluginKelvane::appendSetupRows(tarnel::SetupTable& table, const tarnel::Page& page, const std::string& side,
                                      const tarnel::SetupTable& rows) const
{
    tarnel::appendSetupRows(table, page, side, rows);
}

void TNPluginKelvane::exportCsvFile(const std::string& path, const tarnel::Page& page, const tarnel::SetupTable& setup,
                                    tarnel::Language lang)
{
    if (path.empty())
        return;
    postStatus(tarnel::exportReportCsvFile(path, page, setup, lang));
}

void TNPluginKelvane::promptExportCsv()
{
    if (isBusy())
        return;
    const tarnel::Page* shown = comparisonPage();
    frame::Host* host = ui();
    if (!shown || !host)
        return;
    // While the Pre-Test is shown, it is the page exported.
    const tarnel::PageKind kind = state_->preTestShown ? tarnel::PageKind::PreTest : state_->pageKind;
    tarnel::SetupTable setup;
    const auto rowsA = state_->setupRows[0].find(kind);
    if (rowsA != state_->setupRows[0].end())
        appendSetupRows(setup, *shown, "A", rowsA->second);
    // B's setup rows are added only in A + B mode; in other modes with a selected reference, a row
    // naming the reference and its time is added.
    if (shown->comparison) {
        if (state_->viewMode == CompareMode::AAndB) {
            const auto rowsB = state_->setupRows[1].find(kind);
            if (rowsB != state_->setupRows[1].end())
                appendSetupRows(setup, *shown, "B", rowsB->second);
        } else if (state_->selectedReference < state_->references.size()) {
            const StoredReference& reference = state_->references[state_->selectedReference];
            setup.emplace_back("Reference", reference.name + " (" + reference.when + ")");
        }
    }
    state_->exportFileName = "PluginKelvane-" + tarnel::pageKindName(kind) + ".csv";
    // The page, setup and language are captured by value, so the export writes what was shown when
    // the dialog opened, even if the state changes while it runs.
    const tarnel::Page page = *shown;
    const tarnel::Language lang = state_->language;
    host->promptForFile(state_->exportFileName, state_->exportFolder, frame::FileAction::Save, "csv",
                        [this, page, setup, lang](const std::string& fileName, const std::string&) {
                            exportCsvFile(fileName, page, setup, lang);
                        });
}

std::vector<tarnel::host::PluginEntry> TNPluginKelvane::queryBrowserEntries()
{
    return state_->catalog.queryCatalog("");
}

bool TNPluginKelvane::writeCatalog(std::string& error)
{
    const std::string path = appDataFilePath(tarnel::host::catalogFileName);
    // Falls back to the bare catalog file name when appDataFilePath gives an empty path.
    return tarnel::host::writeCatalog(state_->catalog, path.empty() ? std::string(tarnel::host::catalogFileName) : path,
                                      error);
}

void TNPluginKelvane::promptVst3File(int chain, int slot)
{
    frame::Host* host = ui();
    if (!host)
        return;
    // The file name is cleared so the dialog starts without one; the folder is kept.
    state_->vst3FileName.clear();
    host->promptForFile(state_->vst3FileName, state_->vst3Folder, frame::FileAction::OpenBundle, "vst3",
                        [this, chain, slot](const std::string& fileName, const std::string&) {
                            openVst3DialogCallback(fileName, chain, slot);
                        });
}

void TNPluginKelvane::openVst3DialogCallback(const std::string& fileName, int chain, int slot)
{
    // The next dialog starts beside the bundle, not inside it.
    const std::string module = moduleBundleOf(fileName);
    if (!module.empty() && module != fileName) {
        // The folder becomes the bundle's parent: "/x/y/Foo.vst3" gives "/x/y", and "/Foo.vst3"
        // gives "/". Nothing changes when the bundle is empty or equals the chosen file name.
        const std::size_t slash = module.find_last_of('/');
        if (slash != std::string::npos)
            state_->vst3Folder = slash == 0 ? "/" : module.substr(0, slash);
    }
    loadVst3File(fileName, state_->catalog.entries, chain, slot, *this, *this, *this);
}
