/*
 * Edits chains A and B: loading VST3 plug-ins, adding hardware inserts, removing and moving
 * stages, and opening a stage's editor window. Every edit that changes what a chain would measure
 * ends in invalidateChainResults, which stops a live measurement, clears that chain's results and
 * setup rows and all page errors, and asks for live or Pre-Test measuring again. The catalog load,
 * hardware add, remove and move return without change while isBusy(). It also refreshes the device
 * list and turns the stored audio configuration into the effective rate and config used for I/O.
 */
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"
#include "app/ChainIndex.h"
#include "app/SessionFile.h"

#include "host/audio/DeviceResolution.h"
#include "host/audio/RtDuplex.h"
#include "report/Texts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::string chainLetter(int chain) { return chain == 0 ? "A" : "B"; }

bool validChain(int chain) { return chain == 0 || chain == 1; }

} // namespace

const StageList& TNPluginKelvane::chainStages(int chain) const
{
    // Any number other than 1 reads chain A, so a bad chain number never indexes out of range.
    return state_->chains[chain == 1 ? 1 : 0];
}

std::optional<pk_io::ChannelRoute> TNPluginKelvane::stageRoute(int chain, int index) const
{
    // Gives nothing for a bad chain or index; for a valid index it returns the stage's route field
    // even when the stage is a plug-in.
    if ((chain != 0 && chain != 1) || index < 0 ||
        static_cast<std::size_t>(index) >= chainAt(state_->chains, chain).size())
        return std::nullopt;
    return chainAt(state_->chains, chain)[static_cast<std::size_t>(index)]->route;
}

bool TNPluginKelvane::loadPluginIntoChain(int chain, const tarnel::host::PluginEntry& entry,
                                          const std::optional<std::string>& state, bool muted, int slot)
{
    if (!validChain(chain))
        return false;
    auto& stages = chainAt(state_->chains, chain);
    // A slot past the end is treated as -1, which means append.
    if (slot >= static_cast<int>(stages.size()))
        slot = -1;
    // Only appending is limited by kMaxStages; replacing an existing slot leaves the count
    // unchanged.
    if (slot < 0 && stages.size() >= kMaxStages) {
        postStatus(tarnel::Note("A chain holds at most eight stages", {}));
        return false;
    }

    // The run record names the module while it is being opened and its state restored: a crash inside
    // the plug-in (or anywhere while it opens) leaves it behind. Then the run's own line stands again.
    writeRunRecord(crashMarkerLine("opening", entry.modulePath, entry.classId, entry.name));
    auto removeMarker = [this] { writeRunRecord(runRecordText()); };
    tarnel::host::PluginOptions pluginOptions;
    pluginOptions.offline = false;
    // Plug-in work that must run on the main thread goes through the application's executor.
    pluginOptions.runOnMain = mainThreadExecutor();
    std::string error;
    std::unique_ptr<tarnel::host::Vst3Plugin> plugin = tarnel::host::openVst3Plugin(entry, error, pluginOptions);
    if (!plugin) {
        removeMarker();
        postStatus(tarnel::Note("Could not load {0}: {1}",
                                {entry.name.empty() ? entry.modulePath : entry.name, error}));
        return false;
    }

    auto stage = makeChainStage();
    stage->entry = plugin->entry();
    stage->muted = muted;
    // A failed restore keeps the plug-in loaded but leaves lastState empty and skips the load
    // status below, so the restore warning stays the shown status.
    bool restored = true;
    if (state && !state->empty()) {
        std::string restoreError;
        if (!plugin->restoreState(*state, restoreError)) {
            postStatus(tarnel::Note("Plugin loaded; previous settings not restored: {0}", {restoreError}));
            restored = false;
        } else {
            stage->lastState = *state;
        }
    }
    // The marker is removed only after the state is restored, since a crash during the restore
    // must also leave it behind.
    removeMarker();
    if (restored) {
        if (slot < 0)
            postStatus(tarnel::Note("Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.",
                                    {stage->entry.displayName(), chainLetter(chain)}));
        else
            postStatus(tarnel::Note("Replaced {0} with {1} in chain {2}.",
                                    {stages[static_cast<std::size_t>(slot)]->stageName(),
                                     stage->entry.displayName(), chainLetter(chain)}));
    }
    stage->plugin = std::move(plugin);
    if (slot < 0) {
        stages.push_back(std::move(stage));
    } else {
        // A replacement takes over the old stage's mute, overriding the muted argument.
        stage->muted = stages[static_cast<std::size_t>(slot)]->muted;
        stages[static_cast<std::size_t>(slot)] = std::move(stage); // the old stage closes its editor and plug-in
    }
    invalidateChainResults(chain);
    // A plug-in the user adds is pre-tested at once: in chain A, and in chain B while both are shown.
    if (!state && (chain == 0 || (state_->viewMode == CompareMode::AAndB && !state_->chains[0].empty())))
        state_->autoPreTestPending = true;
    return true;
}

void TNPluginKelvane::loadCatalogEntry(int chain, int slot, const tarnel::host::PluginEntry& entry)
{
    if (!validChain(chain) || isBusy())
        return;
    // The slot is normalised here as well, so the editor opened below is the appended last row or
    // the replaced slot, matching where loadPluginIntoChain put the stage.
    if (slot >= static_cast<int>(chainAt(state_->chains, chain).size()))
        slot = -1;
    if (!loadPluginIntoChain(chain, entry, std::nullopt, false, slot))
        return;
    dropKeptStages(chain);
    openStageEditor(chain, slot < 0 ? static_cast<int>(chainAt(state_->chains, chain).size()) - 1 : slot);
    markDirty();
}

void TNPluginKelvane::addHardwareInsert(int chain)
{
    if (!validChain(chain) || isBusy() || chainAt(state_->chains, chain).size() >= kMaxStages)
        return;
    // n counts hardware stages in both chains; it numbers the new stage's name and picks its
    // channels.
    std::uint32_t n = 0;
    for (const auto& stages : state_->chains)
        for (const auto& stage : stages)
            if (stage->hardware)
                ++n;
    auto stage = makeChainStage();
    stage->hardware = true;
    stage->name = tarnel::translateText("Hardware", state_->language) + " " + std::to_string(n + 1);
    // First channels cycle in pairs from channel 2: n=0 gives 2, n=1 gives 4, n=3 gives 8, n=4
    // wraps back to 2. Send and return start on the same channel, with a two-channel send.
    const std::uint32_t first = (n % 4) * 2 + 2;
    stage->route.firstSend = first;
    stage->route.sendCount = 2;
    stage->route.firstReturn = first;
    chainAt(state_->chains, chain).push_back(std::move(stage));
    dropKeptStages(chain);
    // The new stage's row is expanded so its settings show at once.
    state_->expandedStageRow = static_cast<std::int32_t>(chainAt(state_->chains, chain).size()) - 1;
    refreshAudioDevices();
    invalidateChainResults(chain);
}

void TNPluginKelvane::removeStage(int chain, int index)
{
    if (!validChain(chain) || isBusy() || index < 0)
        return;
    auto& stages = chainAt(state_->chains, chain);
    if (index >= static_cast<int>(stages.size()))
        return;
    postStatus(tarnel::Note("Removed {0} from chain {1}.",
                            {stages[static_cast<std::size_t>(index)]->stageName(), chainLetter(chain)}));
    // Erasing destroys the stage; its destructor closes the editor window before releasing the
    // plug-in.
    stages.erase(stages.begin() + index);
    dropKeptStages(chain);
    state_->expandedStageRow = -1;
    invalidateChainResults(chain);
}

void TNPluginKelvane::moveStage(int chain, int from, int to)
{
    if (!validChain(chain) || isBusy())
        return;
    auto& stages = chainAt(state_->chains, chain);
    const int size = static_cast<int>(stages.size());
    if (from < 0 || to < 0 || from >= size || to >= size || from == to)
        return;
    // The stage is taken out through pointer(), then inserted at to in the shortened list, so it
    // ends at index to: moving 0 to 2 in [a, b, c] gives [b, c, a].
    std::unique_ptr<ChainStage> stage = std::move(stages[static_cast<std::size_t>(from)].pointer());
    stages.erase(stages.begin() + from);
    // The name is read before the stage is handed to the list.
    const std::string name = stage->stageName();
    stages.insert(stages.begin() + to, std::move(stage));
    dropKeptStages(chain);
    state_->expandedStageRow = -1;
    postStatus(tarnel::Note("Moved {0} to position {1} in chain {2}.",
                            {name, std::to_string(to + 1), chainLetter(chain)}));
    invalidateChainResults(chain);
}

void TNPluginKelvane::openStageEditor(int chain, int index)
{
    if (!validChain(chain) || index < 0 || index >= static_cast<int>(chainAt(state_->chains, chain).size()))
        return;
    ChainStage& stage = *chainAt(state_->chains, chain)[static_cast<std::size_t>(index)];
    // Hardware stages have no plug-in and therefore no editor.
    if (!stage.plugin)
        return;
    if (stage.editor) {
        stage.editor->show();
        return;
    }
    const std::string title = chainLetter(chain) + std::to_string(index + 1) + ": " + stage.entry.name;
    // The callback keeps the stage's address, not its index, so a later move cannot point it at
    // another stage; editorBypassCallback looks the address up before using it.
    const ChainStage* identity = &stage;
    EditorBypassCallback onBypass = [this, chain, identity](bool bypassed) {
        editorBypassCallback(chain, identity, bypassed);
    };
    std::string error;
    // The editor opens with the stage's mute as its bypass state.
    std::unique_ptr<StageEditor> editor = options_.openEditor(*stage.plugin, title, error, onBypass, stage.muted);
    stage.editor = std::move(editor);
    if (!stage.editor)
        postStatus(tarnel::Note("Cannot show plugin: {0}", {error}));
}

void TNPluginKelvane::editorBypassCallback(int chain, const ChainStage* stage, bool bypassed)
{
    if (!validChain(chain))
        return;
    ChainStage* found = nullptr;
    // found stays null if the stage was removed or is not in this chain.
    for (auto& candidate : chainAt(state_->chains, chain))
        if (candidate.get() == stage)
            found = candidate.get();
    // While busy, a bypass toggle is refused by pushing the stage's current mute back into the
    // editor.
    if (isBusy()) {
        if (found && found->editor)
            found->editor->setBypassed(found->muted);
        return;
    }
    if (!found)
        return;
    // Only an actual change of mute clears results; a repeated report of the same state does
    // nothing.
    if (bypassed != found->muted) {
        found->muted = bypassed;
        invalidateChainResults(chain);
    }
}

void TNPluginKelvane::invalidateChainResults(int chain)
{
    if (!validChain(chain))
        return;
    // A live measurement runs on the old chain and is stopped; a non-live measurement keeps
    // running.
    if (isMeasuring() && state_->measureJob->live)
        stopMeasurement();
    chainAt(state_->results, chain).clear();
    chainAt(state_->setupRows, chain).clear();
    state_->pageErrors.clear(); // the changed chain may measure now
    // Live measuring is requested only when chain A has at least one stage.
    if (!state_->chains[0].empty())
        state_->livePending = true;
    // While the Pre-Test is shown (live measuring waits), a change of a chain it shows measures it again.
    if (state_->preTestShown && !state_->chains[0].empty() &&
        (chain == 0 || state_->viewMode == CompareMode::AAndB))
        state_->autoPreTestPending = true;
    markDirty();
}

void TNPluginKelvane::refreshAudioDevices()
{
    if (isBusy())
        return;
    state_->audioDevices = options_.listAudioApis();
    state_->devicesProbed = true;
    // Resolves against the stored configuration itself, not a copy as the menus do.
    pk_io::resolveAudioDevices(state_->audioDevices, state_->audioConfig, nullptr, nullptr, nullptr);
}

std::uint32_t TNPluginKelvane::effectiveSampleRate() const
{
    return pk_io::effectiveSampleRate(state_->audioDevices, state_->audioConfig);
}

pk_io::AudioIoConfig TNPluginKelvane::currentAudioIoConfig() const
{
    pk_io::AudioIoConfig config = state_->audioConfig;
    // rateFromDevice records that the user chose the device's rate (0) before sampleRate is
    // replaced by the effective rate.
    config.rateFromDevice = state_->audioConfig.sampleRate == 0;
    config.sampleRate = effectiveSampleRate();
    return config;
}

std::shared_ptr<pk_io::RtDuplex> makeRtDuplex(pk_io::AudioIoConfig config, pk_io::ChannelRoute route)
{
    return std::make_shared<pk_io::RtDuplex>(config, route);
}
