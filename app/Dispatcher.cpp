#include "app/SettingsTags.h"
#include "app/StoredName.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/ChainIndex.h"

#include "app/ZoneKind.h"
#include "frame/Geometry.h"
#include "frame/Host.h"
#include "host/audio/DeviceResolution.h"
#include "app/browser/BrowserZones.h"

#include <algorithm>
#include <cstdlib>

namespace {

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


void TNPluginKelvane::handleZone(ZoneKind kind, int index, KelvaneView* source, const frame::Rect& anchor, bool doubleClick)
{
    noteUserAction();
    // The browser's own zones (and closing it) while it is open.
    if (state_->browser.state.open && handleBrowserZone(state_->browser, *this, kind, index, doubleClick)) {
        markDirty();
        return;
    }
    // Every zone kind belongs to one part of the window; the rest (PopoverBody, LegendEntry, the
    // sliders, ChainRow, PlotArea and the browser's own zones) do nothing here.
    handleHeaderZone(kind, index, source, anchor) || handlePlotControlZone(kind, index) ||
        handleChainPanelZone(kind, index, source, anchor) || handleReferencesZone(kind, index, source, doubleClick) ||
        handleAudioPanelZone(kind, source, anchor);
    markDirty();
}

bool TNPluginKelvane::handleHeaderZone(ZoneKind kind, int index, KelvaneView* source, const frame::Rect& anchor)
{
    const int panelChain = state_->openPanel == PanelKind::ChainB ? 1 : 0;
    switch (kind) {
    case ZoneKind::AudioIo:
        if (state_->openPanel == PanelKind::AudioIo) {
            state_->openPanel = PanelKind::None;
        } else {
            state_->openPanel = PanelKind::AudioIo;
            refreshAudioDevices();
        }
        return true;
    case ZoneKind::Scan:
        startScan({}, false);
        return true;
    case ZoneKind::ShowPlugin:
        for (int chain : {panelChain, 1 - panelChain}) {
            bool opened = false;
            for (std::size_t i = 0; i < chainAt(state_->chains, chain).size(); ++i)
                if (!chainAt(state_->chains, chain)[i]->hardware && chainAt(state_->chains, chain)[i]->plugin) {
                    openStageEditor(chain, static_cast<int>(i));
                    opened = true;
                    break;
                }
            if (opened)
                break;
        }
        return true;
    case ZoneKind::Settings:
        if (state_->viewHooks.showSettingsMenu)
            state_->viewHooks.showSettingsMenu(source, anchor);
        return true;
    case ZoneKind::ChainCardA:
        state_->openPanel = state_->openPanel == PanelKind::ChainA ? PanelKind::None : PanelKind::ChainA;
        state_->expandedStageRow = -1;
        return true;
    case ZoneKind::ChainCardB: {
        const PanelKind target = state_->viewMode == CompareMode::AAndReference ? PanelKind::References : PanelKind::ChainB;
        state_->openPanel = state_->openPanel == target ? PanelKind::None : target;
        state_->expandedStageRow = -1;
        return true;
    }
    case ZoneKind::PageTab:
        state_->pageKind = tarnel::pageKindOfTab(index);
        state_->preTestShown = false;
        // Live measuring is always on.
        startLive();
        return true;
    case ZoneKind::ViewMode:
        state_->viewMode = static_cast<CompareMode>(
            std::clamp(index, static_cast<int>(CompareMode::AOnly), static_cast<int>(CompareMode::AAndReference)));
        if (state_->viewMode == CompareMode::AAndReference && state_->openPanel == PanelKind::ChainB)
            state_->openPanel = PanelKind::References;
        else if (state_->viewMode != CompareMode::AAndReference && state_->openPanel == PanelKind::References)
            state_->openPanel = PanelKind::ChainB;
        if (state_->livePending && isMeasuring() && state_->measureJob->live)
            stopMeasurement();
        return true;
    case ZoneKind::Logo:
        state_->aboutOpen = true;
        return true;
    case ZoneKind::About:
        state_->aboutOpen = false;
        if (index == 1)
            if (frame::Host* host = ui())
                host->openUrl(makerWebAddress); // the address the overlay shows
        return true;
    default:
        return false;
    }
}

bool TNPluginKelvane::handlePlotControlZone(ZoneKind kind, int index)
{
    switch (kind) {
    case ZoneKind::DifferenceToggle:
        state_->showDifference = !state_->showDifference;
        return true;
    case ZoneKind::MatchLevelToggle:
        state_->matchLevel = !state_->matchLevel;
        return true;
    case ZoneKind::PhaseToggle:
        state_->showPhase = !state_->showPhase;
        return true;
    case ZoneKind::StaticCurveToggle:
        state_->showStaticCurve = !state_->showStaticCurve;
        return true;
    case ZoneKind::ImpulseView:
        state_->impulseView = static_cast<ImpulseView>(
            std::clamp(index, static_cast<int>(ImpulseView::Off), static_cast<int>(ImpulseView::Spectrogram)));
        return true;
    case ZoneKind::ResetZoom:
        resetZoom();
        return true;
    case ZoneKind::ExportCsv:
        promptExportCsv();
        return true;
    case ZoneKind::StoreReference:
        storeReference(defaultReferenceName());
        return true;
    case ZoneKind::LoadReference:
        promptLoadReferenceCsv();
        return true;
    default:
        return false;
    }
}

bool TNPluginKelvane::handleChainPanelZone(ZoneKind kind, int index, KelvaneView* source, const frame::Rect& anchor)
{
    const int panelChain = state_->openPanel == PanelKind::ChainB ? 1 : 0;
    const auto validIn = [index](std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; };
    switch (kind) {
    case ZoneKind::ClosePanel:
        if (state_->browser.state.open)
            closeBrowser(state_->browser, *this);
        else
            closePanel();
        return true;
    case ZoneKind::ChainMute:
        if (isBusy() || !validIn(chainAt(state_->chains, panelChain).size()))
            return true;
        {
            ChainStage& stage = *chainAt(state_->chains, panelChain)[static_cast<std::size_t>(index)];
            stage.muted = !stage.muted;
            if (stage.editor)
                stage.editor->setBypassed(stage.muted);
            invalidateChainResults(panelChain);
        }
        return true;
    case ZoneKind::ChainEdit:
    case ZoneKind::ChainReplace:
        if (!validIn(chainAt(state_->chains, panelChain).size()))
            return true;
        if (chainAt(state_->chains, panelChain)[static_cast<std::size_t>(index)]->hardware) {
            state_->expandedStageRow = state_->expandedStageRow == index ? -1 : index;
        } else if (kind == ZoneKind::ChainEdit) {
            openStageEditor(panelChain, index);
        } else {
            const ChainStage& stage = *chainAt(state_->chains, panelChain)[static_cast<std::size_t>(index)];
            BrowserReplacedStage replaced{stage.stageName(), stage.entry};
            openBrowser(state_->browser, *this, panelChain, index, &replaced);
        }
        return true;
    case ZoneKind::ChainAddPlugin:
        openBrowser(state_->browser, *this, panelChain, -1);
        return true;
    case ZoneKind::BrowserOpenFile: {
        const int chain = state_->browser.state.chain;
        const int slot = state_->browser.state.slot;
        closeBrowser(state_->browser, *this);
        promptVst3File(chain, slot);
        return true;
    }
    case ZoneKind::BrowserScanFolder:
        if (frame::Host* host = ui())
            host->promptForDirectory(state_->scanFolderPath,
                                     [this](const std::string& folder) { scanFolderDialogCallback(folder); });
        return true;
    case ZoneKind::ChainRemove:
        removeStage(panelChain, index);
        return true;
    case ZoneKind::ChainAddHardware:
        addHardwareInsert(panelChain);
        return true;
    case ZoneKind::InsertName:
        if (validIn(chainAt(state_->chains, panelChain).size()) && source && state_->viewHooks.beginTextEntry)
            state_->viewHooks.beginTextEntry(source, ZoneKind::InsertName, index, TextEntryKind::StageName, index,
                                     chainAt(state_->chains, panelChain)[static_cast<std::size_t>(index)]->name);
        return true;
    case ZoneKind::InsertSend:
    case ZoneKind::InsertReturn:
        if (state_->viewHooks.showChannelMenu)
            state_->viewHooks.showChannelMenu(panelChain, index, kind == ZoneKind::InsertSend, source, anchor);
        return true;
    case ZoneKind::InsertDetectLatency:
        detectInsertLatency(panelChain, index);
        return true;
    default:
        return false;
    }
}

bool TNPluginKelvane::handleReferencesZone(ZoneKind kind, int index, KelvaneView* source, bool doubleClick)
{
    const bool validRow = index >= 0 && static_cast<std::size_t>(index) < state_->references.size();
    switch (kind) {
    case ZoneKind::ReferenceLoadCsv:
        promptLoadReferenceCsv();
        return true;
    case ZoneKind::ReferenceRow:
        if (!validRow)
            return true;
        state_->selectedReference = static_cast<std::uint32_t>(index);
        if (doubleClick && source && state_->viewHooks.beginTextEntry)
            state_->viewHooks.beginTextEntry(source, ZoneKind::ReferenceRow, index, TextEntryKind::ReferenceName, index,
                                     state_->references[static_cast<std::size_t>(index)].name);
        return true;
    case ZoneKind::ReferenceRename:
        if (validRow && source && state_->viewHooks.beginTextEntry)
            state_->viewHooks.beginTextEntry(source, ZoneKind::ReferenceRow, index, TextEntryKind::ReferenceName, index,
                                     state_->references[static_cast<std::size_t>(index)].name);
        return true;
    case ZoneKind::ReferenceExport:
        promptExportReference(index);
        return true;
    case ZoneKind::ReferenceDelete:
        deleteReference(index);
        return true;
    case ZoneKind::ReferenceNameField:
        if (source && state_->viewHooks.beginTextEntry)
            state_->viewHooks.beginTextEntry(source, ZoneKind::ReferenceNameField, 0, TextEntryKind::NewReferenceName, 0,
                                     state_->pendingReferenceName.empty() ? defaultReferenceName() : state_->pendingReferenceName);
        return true;
    case ZoneKind::ReferenceStoreA:
        storeReference(state_->pendingReferenceName.empty() ? defaultReferenceName() : state_->pendingReferenceName);
        return true;
    default:
        return false;
    }
}

bool TNPluginKelvane::handleAudioPanelZone(ZoneKind kind, KelvaneView* source, const frame::Rect& anchor)
{
    switch (kind) {
    case ZoneKind::AudioDriver:
    case ZoneKind::AudioOutput:
    case ZoneKind::AudioInput:
    case ZoneKind::AudioSampleRate:
    case ZoneKind::AudioBuffer:
        if (state_->viewHooks.showAudioMenu)
            state_->viewHooks.showAudioMenu(kind, source, anchor);
        return true;
    default:
        return false;
    }
}

void TNPluginKelvane::applyTextEntry(TextEntryKind entryKind, int index, const std::string& text)
{
    noteUserAction();
    const std::string trimmed = capStoredName(trimBlanks(text));
    const int panelChain = state_->openPanel == PanelKind::ChainB ? 1 : 0;
    if (entryKind == TextEntryKind::StageName) {
        if (!trimmed.empty() && index >= 0 && static_cast<std::size_t>(index) < chainAt(state_->chains, panelChain).size())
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
    if (isJobRunning() && !(isMeasuring() && state_->measureJob->live))
        return;
    param(kInputLevel)->set(std::clamp(dB, -60.0, 0.0));
    if (!isJobRunning() && !state_->preTestShown && !state_->chains[0].empty())
        state_->livePending = true;
    markDirty();
}

double TNPluginKelvane::clampedToneHz(double hz) const
{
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
    state_->impulseView = static_cast<ImpulseView>(std::clamp(static_cast<int>(shown), static_cast<int>(ImpulseView::Off),
                                                      static_cast<int>(ImpulseView::Spectrogram)));
    markDirty();
}

void TNPluginKelvane::setShowStaticCurve(bool on)
{
    state_->showStaticCurve = on;
    markDirty();
}

void TNPluginKelvane::toggleHiddenSeries(const std::string& name)
{
    if (!state_->hiddenSeries.erase(name))
        state_->hiddenSeries.insert(name);
    markDirty();
}

void TNPluginKelvane::setBrowserFit(int rows, int filters)
{
    state_->browserRowsShown = std::max(rows, 1);
    state_->browserFiltersShown = std::max(filters, 1);
}

void TNPluginKelvane::scrollBrowserList(bool filters, int rows) { scrollBrowser(state_->browser, *this, filters, rows); }

void TNPluginKelvane::closePanel()
{
    state_->openPanel = PanelKind::None;
    state_->expandedStageRow = -1;
    markDirty();
}

void TNPluginKelvane::applyLanguage()
{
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
    if (key.vk == frame::key::Escape && state_->aboutOpen) {
        state_->aboutOpen = false;
        markDirty();
        return true;
    }
    if (state_->browser.state.open)
        return onBrowserKey(state_->browser, *this, BrowserKey{key.vk, key.utf8, key.ctrl});
    if (key.vk == frame::key::Escape && state_->openPanel != PanelKind::None) {
        closePanel();
        return true;
    }
    if (key.vk == frame::key::Escape && isMeasuring() && !state_->measureJob->live) {
        cancelMeasurement();
        return true;
    }
    return false;
}

void TNPluginKelvane::onSettingsMenu(int tag)
{
    noteUserAction();
    const int languages = static_cast<int>(SettingsTag::languageCodes.size());
    if (tag == SettingsTag::SystemLanguage ||
        (tag >= SettingsTag::FirstLanguage && tag < SettingsTag::FirstLanguage + languages)) {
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
        state_->lineWidthFactor = SettingsTag::curveWidthFactors[static_cast<std::size_t>(tag - SettingsTag::FirstCurveWidth)];
    else if (tag == SettingsTag::Tooltips)
        state_->tooltipsOn = !state_->tooltipsOn;
    writeSession();
    markDirty();
}

void TNPluginKelvane::onAudioMenu(ZoneKind rowKind, const std::vector<std::string>& values, int tag)
{
    noteUserAction();
    if (tag < 0 || static_cast<std::size_t>(tag) >= values.size())
        return;
    const std::string& value = values[static_cast<std::size_t>(tag)];
    switch (rowKind) {
    case ZoneKind::AudioDriver:
        if (value != state_->audioConfig.apiName) {
            state_->audioConfig.apiName = value;
            state_->audioConfig.outputDevice.clear();
            state_->audioConfig.inputDevice.clear();
        }
        break;
    case ZoneKind::AudioOutput:
        state_->audioConfig.outputDevice = value;
        break;
    case ZoneKind::AudioInput:
        state_->audioConfig.inputDevice = value;
        break;
    case ZoneKind::AudioSampleRate:
        state_->audioConfig.sampleRate = value == "device" ? 0u : static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    case ZoneKind::AudioBuffer:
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
    for (auto& chain : state_->chains)
        for (auto& stage : chain)
            if (stage->hardware && stage->latencyMeasured) {
                stage->latencyMeasured = false;
                unmeasured = true;
            }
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
    const tarnel::PageKind kind = state_->preTestShown ? tarnel::PageKind::PreTest : state_->pageKind;
    tarnel::SetupTable setup;
    const auto rowsA = state_->setupRows[0].find(kind);
    if (rowsA != state_->setupRows[0].end())
        appendSetupRows(setup, *shown, "A", rowsA->second);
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
    const tarnel::Page page = *shown;
    const tarnel::Language lang = state_->language;
    host->promptForFile(state_->exportFileName, state_->exportFolder, frame::FileAction::Save, "csv",
                        [this, page, setup, lang](const std::string& fileName, const std::string&) {
                            exportCsvFile(fileName, page, setup, lang);
                        });
}

std::vector<tarnel::host::PluginEntry> TNPluginKelvane::queryBrowserEntries() { return state_->catalog.queryCatalog(""); }

bool TNPluginKelvane::writeCatalog(std::string& error)
{
    const std::string path = appDataFilePath(tarnel::host::catalogFileName);
    return tarnel::host::writeCatalog(state_->catalog, path.empty() ? std::string(tarnel::host::catalogFileName) : path, error);
}

void TNPluginKelvane::promptVst3File(int chain, int slot)
{
    frame::Host* host = ui();
    if (!host)
        return;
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
        const std::size_t slash = module.find_last_of('/');
        if (slash != std::string::npos)
            state_->vst3Folder = slash == 0 ? "/" : module.substr(0, slash);
    }
    loadVst3File(fileName, state_->catalog.entries, chain, slot, *this, *this, *this);
}
