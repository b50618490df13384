/*
 * Builds the ViewState snapshot that each paint reads from the application state. fillViewState
 * copies the settings, turns each chain's stages into rows with latency, precision and layout
 * texts, lists the stored references and derives the audio texts from copies of the audio
 * configuration. It then takes the page to show from comparisonPage. comparisonPage pairs chain
 * A's result with chain B's or a reference page found by comparedPage, and caches the comparison
 * under a fingerprint of its inputs. When no page exists, a note says what the user can do next;
 * when one exists, plotNoteText says why plots are empty, flat or lack a difference. A measure
 * job's progress is read under that job's mutex.
 */
#include "app/PageFingerprint.h"
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"

#include "host/audio/ChannelLabels.h"
#include "KelvaneVersion.h"
#include "host/audio/DeviceResolution.h"
#include "report/NoteRendering.h"
#include "report/ReportComparison.h"

#include <algorithm>
#include <exception>

namespace {

constexpr const char* kVersion = tarnel::kelvaneVersion;

// Rows come in chain order. Latency sums only unmuted plug-in stages, precision reads 64-bit only
// if every plug-in uses 64-bit samples, and the badges fold into one layout text: MONO, MONO gives
// MONO PLUGIN; MONO, STEREO gives MIXED MONO/STEREO.
ChainView chainView(StageList& stages, std::uint32_t rate,
                    tarnel::Language language)
{
    ChainView view;
    std::uint64_t latency = 0;
    bool anyPlugin = false, all64 = true;
    for (auto& stagePtr : stages) {
        ChainStage& stage = *stagePtr;
        StageRow row;
        row.isHardware = stage.hardware;
        row.muted = stage.muted;
        row.name = stage.stageName();
        if (stage.hardware) {
            row.sendText = pk_io::sendChannelLabel(stage.route.firstSend, stage.route.sendCount);
            row.returnText = pk_io::returnChannelLabel(stage.route.firstReturn, stage.route.returnCount);
            row.statusText = hardwareStageStatus(stage, rate, language);
            // Current only when measured at the rate now in effect: a latency measured at 44100
            // reads as stale at 48000.
            row.latencyCurrent = stage.latencyMeasured && stage.measuredRate == rate;
        } else if (stage.plugin) {
            anyPlugin = true;
            all64 = all64 && stage.plugin->uses64BitSamples();
            // A muted plug-in still sets the precision but adds no latency.
            if (!stage.muted)
                latency += stage.plugin->latencySamples();
            // Fewer than two outputs is MONO; two outputs with two or more inputs is STEREO; one
            // input feeding two or more outputs is M→S.
            if (stage.plugin->outputChannels() < 2)
                row.badge = "MONO";
            else if (stage.plugin->inputChannels() >= 2)
                row.badge = "STEREO";
            else
                row.badge = "M→S";
        }
        view.rows.push_back(std::move(row));
    }
    // An empty chain still reads "0 samples" but gets no precision or layout text.
    view.latencyText = std::to_string(latency) + " " + tarnel::translateText("samples", language);
    if (anyPlugin)
        view.precisionText = all64 ? "64-bit" : "32-bit";
    std::string common;
    bool mixed = false, anyBadge = false;
    for (const StageRow& row : view.rows) {
        if (row.badge.empty())
            continue;
        // The first badge found sets common; any later badge that differs from it marks the chain
        // mixed.
        if (!anyBadge)
            common = row.badge;
        else if (row.badge != common)
            mixed = true;
        anyBadge = true;
    }
    if (anyBadge) {
        if (mixed)
            view.layoutText = "MIXED MONO/STEREO";
        else if (common == "MONO")
            view.layoutText = "MONO PLUGIN";
        else if (common == "STEREO")
            view.layoutText = "STEREO PLUGIN";
        else
            view.layoutText = "MONO → STEREO";
    }
    return view;
}

// Notes that say why a page's plots are empty or flat: a device without a reverb tail, a device whose
// gain does not change with the level.
bool explainsEmptyPlots(const tarnel::Note& note)
{
    // Matched by substring of the untranslated note pattern, so those notes' wording must keep
    // these keys.
    static const char* const keys[] = {"No reverb tail:", "level-dependent gain change"};
    for (const char* key : keys)
        if (note.pattern.find(key) != std::string::npos)
            return true;
    return false;
}

bool hasStereoSeries(const tarnel::Page& page)
{
    // Any series on a channel other than 0 makes the page count as stereo.
    for (const tarnel::Plot& plot : page.plots)
        for (const tarnel::Series& series : plot.series)
            if (series.channel != 0)
                return true;
    return false;
}

bool hasCurve(const tarnel::Page& page)
{
    for (const tarnel::Plot& plot : page.plots)
        for (const tarnel::Series& series : plot.series)
            if (!series.auxiliary && !series.points.empty())
                return true;
    return false;
}

} // namespace

// Collects the page's own notes that explain empty plots first, then at most one reason for a
// missing difference plot, and joins them with newlines in the current language; the result is
// empty when nothing applies.
std::string TNPluginKelvane::plotNoteText(const tarnel::Page& shown) const
{
    std::vector<tarnel::Note> reasons;
    for (const tarnel::Note& note : shown.notes)
        if (explainsEmptyPlots(note))
            reasons.push_back(note);
    // A comparison asked for its difference that has none: say why.
    const bool differenceAsked = shown.comparison && state_->showDifference;
    const bool differenceShown = std::any_of(shown.plots.begin(), shown.plots.end(),
                                             [](const tarnel::Plot& plot) { return plot.difference; });
    if (differenceAsked && !differenceShown) {
        const tarnel::PageKind kind = shown.kind;
        const auto a = state_->results[0].find(kind);
        const ComparedPage compared = comparedPage(kind);
        const tarnel::Page* b = compared.page;
        const std::string& nameB = compared.name;
        // Without A's own result or a compared page, no difference reason is added.
        if (a != state_->results[0].end() && b) {
            const bool stereoA = hasStereoSeries(a->second), stereoB = hasStereoSeries(*b);
            // Checked in order, first match wins: A without a curve, B without one, every plot of
            // A side by side, waterfall or spectrogram, a stereo/mono mismatch, and otherwise no
            // common curves.
            if (!hasCurve(a->second))
                reasons.emplace_back("No difference plot: {0} has no curve on this page.", std::vector<std::string>{"A"});
            else if (!hasCurve(*b))
                reasons.emplace_back("No difference plot: {0} has no curve on this page.", std::vector<std::string>{nameB});
            else if (std::all_of(a->second.plots.begin(), a->second.plots.end(), [](const tarnel::Plot& plot) {
                         return plot.compareSideBySide || plot.waterfall || !plot.spectrogram.levels.empty();
                     }))
                reasons.emplace_back("No difference plot: this page shows {0} and {1} side by side.",
                                     std::vector<std::string>{"A", nameB});
            else if (stereoA != stereoB)
                reasons.emplace_back("No difference plot: {0} is stereo and {1} is mono, so their curves do not pair up.",
                                     stereoA ? std::vector<std::string>{"A", nameB}
                                             : std::vector<std::string>{nameB, "A"});
            else
                reasons.emplace_back("No difference plot: {0} and {1} have no curves in common.",
                                     std::vector<std::string>{"A", nameB});
        }
    }
    std::string text;
    for (const tarnel::Note& note : reasons) {
        if (!text.empty())
            text += "\n";
        text += tarnel::localizeNote(note, state_->language);
    }
    return text;
}

void TNPluginKelvane::fillViewState(ViewState& state)
{
    const tarnel::Language lang = state_->language;
    state.language = lang;
    // The "sys" setting reads as "System (name of the system language)" in the shown language; any
    // other setting shows the shown language's name.
    if (state_->languageSetting == "sys")
        state.languageName = tarnel::translateText("System", lang) + " (" +
                             tarnel::languageDisplayName(state_->systemLanguage) + ")";
    else
        state.languageName = tarnel::languageDisplayName(lang);
    state.versionText = std::string("V") + kVersion;
    state.pageKind = state_->pageKind;
    state.viewMode = state_->viewMode;
    state.showDifference = state_->showDifference;
    state.themeIndex = state_->themeIndex;
    state.curveWidthFactor = static_cast<float>(state_->lineWidthFactor);
    state.matchLevel = state_->matchLevel;
    state.showPhase = state_->showPhase;
    state.impulseView = state_->impulseView;
    const auto kindIndex = static_cast<std::size_t>(state_->pageKind);
    // A page kind outside xRanges keeps the snapshot's default window of 0 to 1.
    if (kindIndex < state_->xRanges.size()) {
        state.xLo = state_->xRanges[kindIndex].first;
        state.xHi = state_->xRanges[kindIndex].second;
    }
    state.showStaticCurve = state_->showStaticCurve;
    state.tooltipsOn = state_->tooltipsOn;
    state.hiddenSeries = state_->hiddenSeries;
    state.about.versionText = kVersion;
    state.about.buildDate = __DATE__;
    state.about.osName = "Linux";
    state.about.language = lang;
    state.aboutOpen = state_->aboutOpen;
    state.levelDbfs = inputLevel();
    state.toneHz = testFrequency();

    // Both chains, the sample-rate text and the readiness check below use this one rate, so they
    // agree on which latencies are current.
    const std::uint32_t rate = effectiveSampleRate();
    state.chainA = chainView(state_->chains[0], rate, lang);
    state.chainB = chainView(state_->chains[1], rate, lang);
    state.chainA.closed = closedStages(0);
    state.chainB.closed = closedStages(1);

    for (std::size_t i = 0; i < state_->references.size(); ++i) {
        const StoredReference& reference = state_->references[i];
        ReferenceRow row;
        row.name = reference.name;
        row.when = reference.when;
        // Page names are listed only for references with fewer than five pages; with five or more,
        // pagesText stays empty.
        if (reference.pages.size() < 5)
            for (const auto& [kind, page] : reference.pages) {
                if (!row.pagesText.empty())
                    row.pagesText += ", ";
                row.pagesText += tarnel::translateText(tarnel::pageKindName(kind), lang);
            }
        // A selectedReference past the end of the list marks no row as selected.
        row.selected = i == state_->selectedReference;
        state.references.push_back(std::move(row));
    }
    state.pendingReferenceName = state_->pendingReferenceName;

    // Audio texts from a copy, so that resolving writes nothing back.
    pk_io::AudioIoConfig copy = state_->audioConfig;
    // Resolution runs only after the devices were probed; this call fills the texts' copy, and the
    // second call, on another copy, only fetches the API and device pointers.
    state.devicesResolved =
        state_->devicesProbed && pk_io::resolveAudioDevices(state_->audioDevices, copy, nullptr, nullptr, nullptr);
    const pk_io::AudioApiInfo* api = nullptr;
    const pk_io::AudioDeviceInfo* output = nullptr;
    const pk_io::AudioDeviceInfo* input = nullptr;
    if (state.devicesResolved) {
        pk_io::AudioIoConfig again = state_->audioConfig;
        pk_io::resolveAudioDevices(state_->audioDevices, again, &api, &output, &input);
    }
    state.driverText = copy.apiName.empty() ? tarnel::translateText("(not chosen)", lang) : copy.apiName;
    state.outputText = copy.outputDevice.empty() ? tarnel::translateText("(none)", lang) : copy.outputDevice;
    state.inputText = copy.inputDevice.empty() ? tarnel::translateText("(none)", lang) : copy.inputDevice;
    state.sampleRate = static_cast<int>(rate);
    state.bufferFrames = static_cast<int>(state_->audioConfig.bufferFrames);
    // A configured sample rate of 0 means the rate follows the interface.
    state.followsInterfaceRate = state_->audioConfig.sampleRate == 0;
    // The rate in kilohertz before formatting: 48000 gives 48.
    const std::string kilohertz = tarnel::formatGeneral(static_cast<double>(rate) / 1000.0);
    // Four cases: resolved with the Audio I/O panel open shows channel counts (0 when a device
    // pointer is missing), resolved shows the resolved device line, probed but unresolved says no
    // interface was found, and not yet probed shows the configured names with "-" for empty ones.
    if (state_->devicesProbed && state.devicesResolved && state_->openPanel == PanelKind::AudioIo)
        state.audioHelpText = tarnel::localizeNote(
            tarnel::Note("{0} inputs / {1} outputs available. Changing driver, device, sample rate or buffer asks to "
                         "measure the latency of every hardware insert again.",
                         {std::to_string(input ? input->inputChannels : 0),
                          std::to_string(output ? output->outputChannels : 0)}),
            lang);
    else if (state_->devicesProbed && state.devicesResolved)
        state.audioHelpText = tarnel::localizeNote(
            tarnel::Note("Uses the interface from Audio I/O ({0}, {1}, {2} kHz). The return is aligned by the "
                         "measured latency.",
                         {copy.outputDevice, copy.apiName, kilohertz}),
            lang);
    else if (state_->devicesProbed)
        state.audioHelpText = tarnel::translateText("No audio interface found.", lang);
    else
        state.audioHelpText = tarnel::localizeNote(
            tarnel::Note("Uses the interface from Audio I/O ({0}, {1}, {2} kHz). The return is aligned by the "
                         "measured latency.",
                         {state_->audioConfig.outputDevice.empty() ? "-" : state_->audioConfig.outputDevice,
                          state_->audioConfig.apiName.empty() ? "-" : state_->audioConfig.apiName, kilohertz}),
            lang);
    std::string entries;
    // Hardware inserts of both chains, chain A first, joined with " · ", each as "A: name (send →
    // return)".
    for (int chain = 0; chain < 2; ++chain)
        for (const auto& stage : chainAt(state_->chains, chain)) {
            if (!stage->hardware)
                continue;
            if (!entries.empty())
                entries += " · ";
            entries += std::string(chain == 0 ? "A" : "B") + ": " + stage->name + " (" +
                       pk_io::sendChannelLabel(stage->route.firstSend, stage->route.sendCount) + " → " +
                       pk_io::returnChannelLabel(stage->route.firstReturn, stage->route.returnCount) + ")";
        }
    state.hardwareOverviewText = entries.empty() ? tarnel::translateText("No hardware insert in a chain yet.", lang)
                                                 : tarnel::translateText("In use:", lang) + " " + entries;

    state.openPanel = state_->openPanel;
    state.expandedStageRow = state_->expandedStageRow;

    // comparisonPage may rebuild its cached comparison here; the pointer refers to a stored
    // result, reference page or comparison and is valid only until those change.
    state.page = comparisonPage();
    if (!state.page) {
        // What the user can do to get this page: fill chain A, detect a hardware insert's latency,
        // or click a tab (its own, or any for the Pre-Test, which has none).
        const tarnel::PageKind kind = state_->preTestShown ? tarnel::PageKind::PreTest : state_->pageKind;
        const std::string pageArg = tarnel::translatableArg(tarnel::pageKindName(kind));
        const ChainStage* unready = nullptr;
        // In A-and-B mode both chains are checked, otherwise chain A only; the first unmuted
        // hardware insert whose latency is missing or was measured at another rate is named.
        for (int chain = 0; chain < (state_->viewMode == CompareMode::AAndB ? 2 : 1) && !unready; ++chain)
            for (const auto& stage : chainAt(state_->chains, chain))
                if (stage->hardware && !stage->muted && (!stage->latencyMeasured || stage->measuredRate != rate)) {
                    unready = stage.get();
                    break;
                }
        tarnel::Note note("No {0} measurement yet. Click its page tab to measure.", {pageArg});
        // Earlier cases win: every stage of A closed, A empty, an unready insert, a stored error
        // for this page, then the Pre-Test default.
        if (state_->chains[0].empty() && !keptStages_[0].empty())
            note = tarnel::Note("No {0} measurement yet. Every stage of chain A stays closed: reopen one in the "
                                "chain's panel, or add a plugin or hardware insert.",
                                {pageArg});
        else if (state_->chains[0].empty())
            note = tarnel::Note("No {0} measurement yet. Add a plugin or hardware insert to chain A, then click a page tab.",
                                {pageArg});
        else if (unready)
            note = tarnel::Note("No {0} measurement yet. First detect the latency of {1}: open its chain, Setup, Detect latency.",
                                {pageArg, unready->name});
        else if (const auto stopped = state_->pageErrors.find(kind); stopped != state_->pageErrors.end()) {
            note = stopped->second; // why its last measurement stopped, whole
            state.emptyPageStopped = true;
        }
        else if (kind == tarnel::PageKind::PreTest)
            note = tarnel::Note("No {0} measurement yet. Click a page tab to measure.", {pageArg});
        // A page that is being measured says so, not what would start its measurement.
        if (isMeasuring() && state_->measureJob->kind != MeasureJobKind::DetectLatency &&
            std::find(state_->measureJob->pages.begin(), state_->measureJob->pages.end(), kind) !=
                state_->measureJob->pages.end()) {
            note = tarnel::Note("Measuring {0}: {1}…", {state_->measureJob->measureB ? "A + B" : "A", pageArg});
            // The job's own words once it has begun: the plot says what the status line says (which chain,
            // which page), also while a job of several pages measures another one than this.
            std::lock_guard<std::mutex> lock(state_->measureJob->mutex);
            if (!state_->measureJob->progress.empty()) {
                state.emptyPageText = state_->measureJob->progress;
                note = tarnel::Note();
            }
            state.emptyPageStopped = false;
        }
        // An empty pattern here means the job's progress text already stands as the page text.
        if (!note.pattern.empty())
            state.emptyPageText = tarnel::localizeNote(note, lang);
    } else {
        state.plotNoteText = plotNoteText(*state.page);
    }

    // A live job does not make the view busy, so exporting and storing stay available while it
    // runs.
    bool liveJob = false;
    if (isMeasuring()) {
        std::lock_guard<std::mutex> lock(state_->measureJob->mutex);
        state.progressText = state_->measureJob->progress;
        state.detectingLatency = state_->measureJob->kind == MeasureJobKind::DetectLatency;
        liveJob = state_->measureJob->live;
    }
    state.statusText = tarnel::localizeNote(state_->status, lang);
    state.busy = isScanning() || (isMeasuring() && !liveJob);
    state.canExport = !state.busy && state.page != nullptr;
    state.canStore = !state.busy;
    // True when either chain has a non-hardware stage holding a plug-in.
    for (const auto& chain : state_->chains)
        for (const auto& stage : chain)
            state.hasPluginStage = state.hasPluginStage || (!stage->hardware && stage->plugin);
    state.preTestShown = state_->preTestShown;
    state.browser = state_->browser.state;
    // Live measuring waits while the Pre-Test is shown: the lamp says so.
    state.liveActive = state_->livePending && !state_->preTestShown;
    if (isScanning()) {
        const std::uint64_t total = state_->scanJob->total;
        // The scan's done fraction, for example 30 of 120 gives 0.25; a total of 0 reads as 0
        // instead of dividing by zero.
        state.scanFraction = total == 0 ? 0.0f
                                        : static_cast<float>(static_cast<double>(state_->scanJob->doneCount.load()) /
                                                             static_cast<double>(total));
    }
}

// A-and-B mode compares with chain B's result for kind; A-and-reference mode with the selected
// reference's page, named "Ref: name" in the current language. A-only mode, a selection past the
// end or a missing page leaves the page null, and only the reference branch sets a name.
TNPluginKelvane::ComparedPage TNPluginKelvane::comparedPage(tarnel::PageKind kind) const
{
    ComparedPage compared;
    if (state_->viewMode == CompareMode::AAndB) {
        const auto found = state_->results[1].find(kind);
        if (found != state_->results[1].end())
            compared.page = &found->second;
    } else if (state_->viewMode == CompareMode::AAndReference &&
               state_->selectedReference < state_->references.size()) {
        const StoredReference& reference = state_->references[state_->selectedReference];
        const auto found = reference.pages.find(kind);
        if (found != reference.pages.end()) {
            compared.page = &found->second;
            compared.name = tarnel::translateText("Ref", state_->language) + ": " + reference.name;
        }
    }
    return compared;
}

// Returns null when A has no result, A's page alone when there is nothing to compare, and
// otherwise the comparison, or A's page when building it threw.
const tarnel::Page* TNPluginKelvane::comparisonPage()
{
    const tarnel::PageKind kind = state_->preTestShown ? tarnel::PageKind::PreTest : state_->pageKind;
    const auto a = state_->results[0].find(kind);
    if (a == state_->results[0].end()) {
        // The key is cleared together with the comparison, so a later comparison is always built
        // instead of matched against an old key.
        state_->shownComparison.reset();
        comparisonKey_.reset();
        return nullptr;
    }
    const ComparedPage compared = comparedPage(kind);
    const tarnel::Page* b = compared.page;
    const std::string& nameB = compared.name;
    if (!b) {
        state_->shownComparison.reset();
        comparisonKey_.reset();
        return &a->second;
    }

    // The comparison is rebuilt only when one of its inputs changed: the two pages (by their content),
    // the names and the options. Every paint asks for it.
    std::uint64_t key = mixFingerprint(pageFingerprint(a->second), pageFingerprint(*b));
    key = mixFingerprint(key, (state_->showDifference ? 1u : 0u) | (state_->matchLevel ? 2u : 0u));
    for (const char c : nameB)
        key = mixFingerprint(key, static_cast<unsigned char>(c));
    if (comparisonKey_ && *comparisonKey_ == key)
        return state_->shownComparison ? &*state_->shownComparison : &a->second;

    comparisonKey_ = key;
    // Counts each rebuild; a cache hit above leaves the count unchanged.
    ++state_->comparisonBuilds;
    state_->shownComparison.reset();
    tarnel::CompareOptions options;
    options.nameA = "A";
    options.nameB = nameB;
    options.difference = state_->showDifference;
    options.levelMatch = state_->matchLevel;
    // Level matching uses the band from 200 to 5000 Hz.
    options.matchLowHz = 200.0;
    options.matchHighHz = 5000.0;
    // As the headline measures it: no difference drawn where neither side stands above its floor.
    options.floorLimitedDifference = true;
    // If compareReports throws, the key stays set, so the same inputs return A's page without a
    // new attempt.
    try {
        state_->shownComparison = tarnel::compareReports(a->second, *b, options);
        return &*state_->shownComparison;
    } catch (const std::exception&) {
        state_->shownComparison.reset();
    }
    return &a->second;
}
