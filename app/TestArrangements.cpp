// The application's test-support operations (see "test support" in TNPluginKelvane.h): each sets the
// state it names and nothing else, so a test starts from exactly the state it describes.
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"
#include "app/AppState.h"

#include <utility>

void TNPluginKelvane::arrangeCompareMode(CompareMode mode) { state_->viewMode = mode; }

void TNPluginKelvane::arrangePageKind(tarnel::PageKind kind) { state_->pageKind = kind; }

void TNPluginKelvane::arrangePreTestShown(bool shown) { state_->preTestShown = shown; }

void TNPluginKelvane::arrangeLivePending(bool pending) { state_->livePending = pending; }

void TNPluginKelvane::arrangeAutoPreTestPending(bool pending) { state_->autoPreTestPending = pending; }

void TNPluginKelvane::arrangeResult(int chain, tarnel::PageKind kind, tarnel::Page page)
{
    // Stores the page under kind in the given chain's results, replacing any page already there
    // for that kind.
    chainAt(state_->results, chain)[kind] = std::move(page);
}

void TNPluginKelvane::arrangeSetupRows(int chain, tarnel::PageKind kind, tarnel::SetupTable rows)
{
    // As with results: the rows for kind in that chain replace any rows already arranged.
    chainAt(state_->setupRows, chain)[kind] = std::move(rows);
}

void TNPluginKelvane::arrangeOpenPanel(PanelKind panel) { state_->openPanel = panel; }

void TNPluginKelvane::arrangeExpandedStageRow(int row) { state_->expandedStageRow = row; }

void TNPluginKelvane::arrangeAboutOpen(bool open) { state_->aboutOpen = open; }

void TNPluginKelvane::arrangeXWindow(tarnel::PageKind kind, double lo, double hi)
{
    // at throws std::out_of_range for a kind past the end of xRanges instead of writing outside
    // it; lo and hi are stored as given, unordered pairs included.
    state_->xRanges.at(static_cast<std::size_t>(kind)) = {lo, hi};
}

void TNPluginKelvane::arrangeReferences(std::vector<StoredReference> kept) { state_->references = std::move(kept); }

void TNPluginKelvane::arrangeSelectedReference(std::uint32_t index) { state_->selectedReference = index; }

void TNPluginKelvane::arrangePendingReferenceName(const std::string& name) { state_->pendingReferenceName = name; }

void TNPluginKelvane::arrangeAudioConfig(pk_io::AudioIoConfig config) { state_->audioConfig = std::move(config); }

void TNPluginKelvane::arrangeAudioDevices(std::vector<pk_io::AudioApiInfo> devices) { state_->audioDevices = std::move(devices); }

void TNPluginKelvane::arrangeDevicesProbed(bool probed) { state_->devicesProbed = probed; }

void TNPluginKelvane::arrangeLanguageSetting(const std::string& setting) { state_->languageSetting = setting; }

void TNPluginKelvane::arrangeLanguage(tarnel::Language shown) { state_->language = shown; }

void TNPluginKelvane::arrangeThemeIndex(int index) { state_->themeIndex = index; }

void TNPluginKelvane::arrangeLineWidthFactor(double factor) { state_->lineWidthFactor = factor; }

void TNPluginKelvane::arrangeCatalog(tarnel::host::Catalog entries) { state_->catalog = std::move(entries); }

void TNPluginKelvane::arrangeBrowserOpen(bool open) { state_->browser.state.open = open; }

void TNPluginKelvane::arrangeStage(int chain, std::unique_ptr<ChainStage> stage)
{
    // The stage goes to the end of the chain, which takes ownership of it; arrange stages in the
    // order they should run.
    chainAt(state_->chains, chain).push_back(std::move(stage));
}

void TNPluginKelvane::arrangeStageLatency(int chain, int index, std::uint64_t roundTripSamples, std::uint32_t rate)
{
    // at throws std::out_of_range for an index outside the chain, so only a stage added earlier,
    // for example by arrangeStage, can be given a latency.
    ChainStage& stage = *chainAt(state_->chains, chain).at(static_cast<std::size_t>(index));
    // The view treats the latency as current only when measuredRate equals the rate in effect, so
    // arranging 44100 while the session runs at 48000 leaves the insert needing detection.
    stage.latencyMeasured = true;
    stage.roundTripSamples = roundTripSamples;
    stage.measuredRate = rate;
}

void TNPluginKelvane::arrangeStageInsert(int chain, int index, std::shared_ptr<tarnel::HardwareInsert> insert)
{
    chainAt(state_->chains, chain).at(static_cast<std::size_t>(index))->insert = std::move(insert);
}

tarnel::host::Vst3Plugin* TNPluginKelvane::stagePlugin(int chain, int index)
{
    // Returns the stage's plug-in without giving up ownership; the pointer is valid only while the
    // stage stays in its chain.
    return chainAt(state_->chains, chain).at(static_cast<std::size_t>(index))->plugin.get();
}

void TNPluginKelvane::arrangeMeasureJob(std::shared_ptr<MeasureJob> job) { state_->measureJob = std::move(job); }

void TNPluginKelvane::arrangeMeasureThread(std::thread worker)
{
    // Move-assigning onto a joinable std::thread calls std::terminate, so any earlier worker is
    // joined first; this blocks until that worker returns.
    if (state_->measureThread.joinable())
        state_->measureThread.join();
    state_->measureThread = std::move(worker);
}

void TNPluginKelvane::arrangeScanJob(std::shared_ptr<ScanJob> job) { state_->scanJob = std::move(job); }

void TNPluginKelvane::arrangeScanThread(std::thread worker)
{
    // Same order as for the measure thread: join the old worker, then take the new one, or the
    // move would terminate the program.
    if (state_->scanThread.joinable())
        state_->scanThread.join();
    state_->scanThread = std::move(worker);
}
