#include "app/SettingsTags.h"
#include "app/StoredName.h"
#include "app/TNPluginKelvane.h"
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
    if (browser.state.open && handleBrowserZone(browser, *this, kind, index, doubleClick)) {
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
    const int panelChain = openPanel == PanelKind::ChainB ? 1 : 0;
    switch (kind) {
    case ZoneKind::AudioIo:
        if (openPanel == PanelKind::AudioIo) {
            openPanel = PanelKind::None;
        } else {
            openPanel = PanelKind::AudioIo;
            refreshAudioDevices();
        }
        return true;
    case ZoneKind::Scan:
        startScan({}, false);
        return true;
    case ZoneKind::ShowPlugin:
        for (int chain : {panelChain, 1 - panelChain}) {
            bool opened = false;
            for (std::size_t i = 0; i < chainAt(chains, chain).size(); ++i)
                if (!chainAt(chains, chain)[i]->hardware && chainAt(chains, chain)[i]->plugin) {
                    openStageEditor(chain, static_cast<int>(i));
                    opened = true;
                    break;
                }
            if (opened)
                break;
        }
        return true;
    case ZoneKind::Settings:
        if (viewHooks.showSettingsMenu)
            viewHooks.showSettingsMenu(source, anchor);
        return true;
    case ZoneKind::ChainCardA:
        openPanel = openPanel == PanelKind::ChainA ? PanelKind::None : PanelKind::ChainA;
        expandedStageRow = -1;
        return true;
    case ZoneKind::ChainCardB: {
        const PanelKind target = viewMode == CompareMode::AAndReference ? PanelKind::References : PanelKind::ChainB;
        openPanel = openPanel == target ? PanelKind::None : target;
        expandedStageRow = -1;
        return true;
    }
    case ZoneKind::PageTab:
        pageKind = tarnel::pageKindOfTab(index);
        preTestShown = false;
        // Live measuring is always on.
        startLive();
        return true;
    case ZoneKind::ViewMode:
        viewMode = static_cast<CompareMode>(
            std::clamp(index, static_cast<int>(CompareMode::AOnly), static_cast<int>(CompareMode::AAndReference)));
        if (viewMode == CompareMode::AAndReference && openPanel == PanelKind::ChainB)
            openPanel = PanelKind::References;
        else if (viewMode != CompareMode::AAndReference && openPanel == PanelKind::References)
            openPanel = PanelKind::ChainB;
        if (livePending && isMeasuring() && measureJob->live)
            stopMeasurement();
        return true;
    case ZoneKind::Logo:
        aboutOpen = true;
        return true;
    case ZoneKind::About:
        aboutOpen = false;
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
        showDifference = !showDifference;
        return true;
    case ZoneKind::MatchLevelToggle:
        matchLevel = !matchLevel;
        return true;
    case ZoneKind::PhaseToggle:
        showPhase = !showPhase;
        return true;
    case ZoneKind::StaticCurveToggle:
        showStaticCurve = !showStaticCurve;
        return true;
    case ZoneKind::ImpulseView:
        impulseView = static_cast<ImpulseView>(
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
    const int panelChain = openPanel == PanelKind::ChainB ? 1 : 0;
    const auto validIn = [index](std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; };
    switch (kind) {
    case ZoneKind::ClosePanel:
        if (browser.state.open)
            closeBrowser(browser, *this);
        else
            closePanel();
        return true;
    case ZoneKind::ChainMute:
        if (isBusy() || !validIn(chainAt(chains, panelChain).size()))
            return true;
        {
            ChainStage& stage = *chainAt(chains, panelChain)[static_cast<std::size_t>(index)];
            stage.muted = !stage.muted;
            if (stage.editor)
                stage.editor->setBypassed(stage.muted);
            invalidateChainResults(panelChain);
        }
        return true;
    case ZoneKind::ChainEdit:
    case ZoneKind::ChainReplace:
        if (!validIn(chainAt(chains, panelChain).size()))
            return true;
        if (chainAt(chains, panelChain)[static_cast<std::size_t>(index)]->hardware) {
            expandedStageRow = expandedStageRow == index ? -1 : index;
        } else if (kind == ZoneKind::ChainEdit) {
            openStageEditor(panelChain, index);
        } else {
            const ChainStage& stage = *chainAt(chains, panelChain)[static_cast<std::size_t>(index)];
            BrowserReplacedStage replaced{stage.stageName(), stage.entry};
            openBrowser(browser, *this, panelChain, index, &replaced);
        }
        return true;
    case ZoneKind::ChainAddPlugin:
        openBrowser(browser, *this, panelChain, -1);
        return true;
    case ZoneKind::BrowserOpenFile: {
        const int chain = browser.state.chain;
        const int slot = browser.state.slot;
        closeBrowser(browser, *this);
        promptVst3File(chain, slot);
        return true;
    }
    case ZoneKind::BrowserScanFolder:
        if (frame::Host* host = ui())
            host->promptForDirectory(scanFolderPath,
                                     [this](const std::string& folder) { scanFolderDialogCallback(folder); });
        return true;
    case ZoneKind::ChainRemove:
        removeStage(panelChain, index);
        return true;
    case ZoneKind::ChainAddHardware:
        addHardwareInsert(panelChain);
        return true;
    case ZoneKind::InsertName:
        if (validIn(chainAt(chains, panelChain).size()) && source && viewHooks.beginTextEntry)
            viewHooks.beginTextEntry(source, ZoneKind::InsertName, index, TextEntryKind::StageName, index,
                                     chainAt(chains, panelChain)[static_cast<std::size_t>(index)]->name);
        return true;
    case ZoneKind::InsertSend:
    case ZoneKind::InsertReturn:
        if (viewHooks.showChannelMenu)
            viewHooks.showChannelMenu(panelChain, index, kind == ZoneKind::InsertSend, source, anchor);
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
    const bool validRow = index >= 0 && static_cast<std::size_t>(index) < references.size();
    switch (kind) {
    case ZoneKind::ReferenceLoadCsv:
        promptLoadReferenceCsv();
        return true;
    case ZoneKind::ReferenceRow:
        if (!validRow)
            return true;
        selectedReference = static_cast<std::uint32_t>(index);
        if (doubleClick && source && viewHooks.beginTextEntry)
            viewHooks.beginTextEntry(source, ZoneKind::ReferenceRow, index, TextEntryKind::ReferenceName, index,
                                     references[static_cast<std::size_t>(index)].name);
        return true;
    case ZoneKind::ReferenceRename:
        if (validRow && source && viewHooks.beginTextEntry)
            viewHooks.beginTextEntry(source, ZoneKind::ReferenceRow, index, TextEntryKind::ReferenceName, index,
                                     references[static_cast<std::size_t>(index)].name);
        return true;
    case ZoneKind::ReferenceExport:
        promptExportReference(index);
        return true;
    case ZoneKind::ReferenceDelete:
        deleteReference(index);
        return true;
    case ZoneKind::ReferenceNameField:
        if (source && viewHooks.beginTextEntry)
            viewHooks.beginTextEntry(source, ZoneKind::ReferenceNameField, 0, TextEntryKind::NewReferenceName, 0,
                                     pendingReferenceName.empty() ? defaultReferenceName() : pendingReferenceName);
        return true;
    case ZoneKind::ReferenceStoreA:
        storeReference(pendingReferenceName.empty() ? defaultReferenceName() : pendingReferenceName);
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
        if (viewHooks.showAudioMenu)
            viewHooks.showAudioMenu(kind, source, anchor);
        return true;
    default:
        return false;
    }
}

void TNPluginKelvane::applyTextEntry(TextEntryKind entryKind, int index, const std::string& text)
{
    noteUserAction();
    const std::string trimmed = capStoredName(trimBlanks(text));
    const int panelChain = openPanel == PanelKind::ChainB ? 1 : 0;
    if (entryKind == TextEntryKind::StageName) {
        if (!trimmed.empty() && index >= 0 && static_cast<std::size_t>(index) < chainAt(chains, panelChain).size())
            chainAt(chains, panelChain)[static_cast<std::size_t>(index)]->name = trimmed;
    } else if (entryKind == TextEntryKind::ReferenceName) {
        if (!trimmed.empty() && index >= 0 && static_cast<std::size_t>(index) < references.size()) {
            references[static_cast<std::size_t>(index)].name = trimmed;
            keepReference(references[static_cast<std::size_t>(index)]);
        }
    } else if (entryKind == TextEntryKind::NewReferenceName) {
        pendingReferenceName = trimmed;
    }
    markDirty();
}

void TNPluginKelvane::setInputLevel(double dB)
{
    noteUserAction();
    if (isJobRunning() && !(isMeasuring() && measureJob->live))
        return;
    param(kInputLevel)->set(std::clamp(dB, -60.0, 0.0));
    if (!isJobRunning() && !preTestShown && !chains[0].empty())
        livePending = true;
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
    if (isJobRunning() && !(isMeasuring() && measureJob->live))
        return;
    param(kTestFrequency)->set(clampedToneHz(hz));
    if (!isJobRunning() && !preTestShown && !chains[0].empty())
        livePending = true;
    markDirty();
}

void TNPluginKelvane::resetZoom()
{
    const auto kind = static_cast<std::size_t>(pageKind);
    if (kind < xRanges.size())
        xRanges[kind] = {0.0, 1.0};
    markDirty();
}

void TNPluginKelvane::setXWindow(double lo, double hi)
{
    const auto kind = static_cast<std::size_t>(pageKind);
    if (kind < xRanges.size())
        xRanges[kind] = {lo, hi};
    markDirty();
}

void TNPluginKelvane::setShowDifference(bool on)
{
    showDifference = on;
    markDirty();
}

void TNPluginKelvane::setMatchLevel(bool on)
{
    matchLevel = on;
    markDirty();
}

void TNPluginKelvane::setShowPhase(bool on)
{
    showPhase = on;
    markDirty();
}

void TNPluginKelvane::setImpulseView(ImpulseView shown)
{
    impulseView = static_cast<ImpulseView>(std::clamp(static_cast<int>(shown), static_cast<int>(ImpulseView::Off),
                                                      static_cast<int>(ImpulseView::Spectrogram)));
    markDirty();
}

void TNPluginKelvane::setShowStaticCurve(bool on)
{
    showStaticCurve = on;
    markDirty();
}

void TNPluginKelvane::toggleHiddenSeries(const std::string& name)
{
    if (!hiddenSeries.erase(name))
        hiddenSeries.insert(name);
    markDirty();
}

void TNPluginKelvane::setBrowserFit(int rows, int filters)
{
    browserRowsShown = std::max(rows, 1);
    browserFiltersShown = std::max(filters, 1);
}

void TNPluginKelvane::scrollBrowserList(bool filters, int rows) { scrollBrowser(browser, *this, filters, rows); }

void TNPluginKelvane::closePanel()
{
    openPanel = PanelKind::None;
    expandedStageRow = -1;
    markDirty();
}

void TNPluginKelvane::applyLanguage()
{
    if (languageSetting == "sys")
        language = systemLanguage;
    else if (!tarnel::parseLanguageName(languageSetting, language))
        language = tarnel::Language::English;
    markDirty();
}

bool TNPluginKelvane::onKey(const frame::KeyPress& key, bool isUp)
{
    if (isUp)
        return false;
    noteUserAction();
    if (key.vk == frame::key::Escape && aboutOpen) {
        aboutOpen = false;
        markDirty();
        return true;
    }
    if (browser.state.open)
        return onBrowserKey(browser, *this, BrowserKey{key.vk, key.utf8, key.ctrl});
    if (key.vk == frame::key::Escape && openPanel != PanelKind::None) {
        closePanel();
        return true;
    }
    if (key.vk == frame::key::Escape && isMeasuring() && !measureJob->live) {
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
        languageSetting = tag == SettingsTag::SystemLanguage
                              ? "sys"
                              : SettingsTag::languageCodes[static_cast<std::size_t>(tag - SettingsTag::FirstLanguage)];
        applyLanguage();
        writeSession();
        return;
    }
    const int widths = static_cast<int>(SettingsTag::curveWidthFactors.size());
    if (tag >= SettingsTag::FirstTheme && tag < SettingsTag::FirstTheme + SettingsTag::ThemeCount)
        themeIndex = tag - SettingsTag::FirstTheme;
    else if (tag >= SettingsTag::FirstCurveWidth && tag < SettingsTag::FirstCurveWidth + widths)
        lineWidthFactor = SettingsTag::curveWidthFactors[static_cast<std::size_t>(tag - SettingsTag::FirstCurveWidth)];
    else if (tag == SettingsTag::Tooltips)
        tooltipsOn = !tooltipsOn;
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
        if (value != audioConfig.apiName) {
            audioConfig.apiName = value;
            audioConfig.outputDevice.clear();
            audioConfig.inputDevice.clear();
        }
        break;
    case ZoneKind::AudioOutput:
        audioConfig.outputDevice = value;
        break;
    case ZoneKind::AudioInput:
        audioConfig.inputDevice = value;
        break;
    case ZoneKind::AudioSampleRate:
        audioConfig.sampleRate = value == "device" ? 0u : static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    case ZoneKind::AudioBuffer:
        audioConfig.bufferFrames = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        break;
    default:
        return;
    }
    // Only the user's choice is stored: resolving the other names into the configuration would
    // silently replace a missing device by another one, with a stale latency.
    for (int chain = 0; chain < 2; ++chain) {
        chainAt(results, chain).clear();
        chainAt(setupRows, chain).clear();
    }
    bool unmeasured = false;
    for (auto& chain : chains)
        for (auto& stage : chain)
            if (stage->hardware && stage->latencyMeasured) {
                stage->latencyMeasured = false;
                unmeasured = true;
            }
    for (int chain = 0; chain < 2; ++chain)
        for (const auto& stage : chainAt(chains, chain))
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
        static_cast<std::size_t>(index) >= chainAt(chains, chain).size())
        return;
    ChainStage& stage = *chainAt(chains, chain)[static_cast<std::size_t>(index)];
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
    const tarnel::PageKind kind = preTestShown ? tarnel::PageKind::PreTest : pageKind;
    tarnel::SetupTable setup;
    const auto rowsA = setupRows[0].find(kind);
    if (rowsA != setupRows[0].end())
        appendSetupRows(setup, *shown, "A", rowsA->second);
    if (shown->comparison) {
        if (viewMode == CompareMode::AAndB) {
            const auto rowsB = setupRows[1].find(kind);
            if (rowsB != setupRows[1].end())
                appendSetupRows(setup, *shown, "B", rowsB->second);
        } else if (selectedReference < references.size()) {
            const StoredReference& reference = references[selectedReference];
            setup.emplace_back("Reference", reference.name + " (" + reference.when + ")");
        }
    }
    exportFileName = "PluginKelvane-" + tarnel::pageKindName(kind) + ".csv";
    const tarnel::Page page = *shown;
    const tarnel::Language lang = language;
    host->promptForFile(exportFileName, exportFolder, frame::FileAction::Save, "csv",
                        [this, page, setup, lang](const std::string& fileName, const std::string&) {
                            exportCsvFile(fileName, page, setup, lang);
                        });
}

std::vector<tarnel::host::PluginEntry> TNPluginKelvane::queryBrowserEntries() { return catalog.queryCatalog(""); }

bool TNPluginKelvane::writeCatalog(std::string& error)
{
    const std::string path = appDataFilePath(tarnel::host::catalogFileName);
    return tarnel::host::writeCatalog(catalog, path.empty() ? std::string(tarnel::host::catalogFileName) : path, error);
}

void TNPluginKelvane::promptVst3File(int chain, int slot)
{
    frame::Host* host = ui();
    if (!host)
        return;
    vst3FileName.clear();
    host->promptForFile(vst3FileName, vst3Folder, frame::FileAction::OpenBundle, "vst3",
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
            vst3Folder = slash == 0 ? "/" : module.substr(0, slash);
    }
    loadVst3File(fileName, catalog.entries, chain, slot, *this, *this, *this);
}
