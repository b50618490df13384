// The application's test-support operations (see "test support" in TNPluginKelvane.h): each sets the
// state it names and nothing else, so a test starts from exactly the state it describes.
#include "app/ChainIndex.h"
#include "app/TNPluginKelvane.h"

#include <utility>

void TNPluginKelvane::arrangeCompareMode(CompareMode mode) { viewMode = mode; }

void TNPluginKelvane::arrangePageKind(tarnel::PageKind kind) { pageKind = kind; }

void TNPluginKelvane::arrangePreTestShown(bool shown) { preTestShown = shown; }

void TNPluginKelvane::arrangeLivePending(bool pending) { livePending = pending; }

void TNPluginKelvane::arrangeAutoPreTestPending(bool pending) { autoPreTestPending = pending; }

void TNPluginKelvane::arrangeResult(int chain, tarnel::PageKind kind, tarnel::Page page)
{
    chainAt(results, chain)[kind] = std::move(page);
}

void TNPluginKelvane::arrangeSetupRows(int chain, tarnel::PageKind kind, tarnel::SetupTable rows)
{
    chainAt(setupRows, chain)[kind] = std::move(rows);
}

void TNPluginKelvane::arrangeOpenPanel(PanelKind panel) { openPanel = panel; }

void TNPluginKelvane::arrangeExpandedStageRow(int row) { expandedStageRow = row; }

void TNPluginKelvane::arrangeAboutOpen(bool open) { aboutOpen = open; }

void TNPluginKelvane::arrangeXWindow(tarnel::PageKind kind, double lo, double hi)
{
    xRanges.at(static_cast<std::size_t>(kind)) = {lo, hi};
}

void TNPluginKelvane::arrangeReferences(std::vector<StoredReference> kept) { references = std::move(kept); }

void TNPluginKelvane::arrangeSelectedReference(std::uint32_t index) { selectedReference = index; }

void TNPluginKelvane::arrangePendingReferenceName(const std::string& name) { pendingReferenceName = name; }

void TNPluginKelvane::arrangeAudioConfig(pk_io::AudioIoConfig config) { audioConfig = std::move(config); }

void TNPluginKelvane::arrangeAudioDevices(std::vector<pk_io::AudioApiInfo> devices) { audioDevices = std::move(devices); }

void TNPluginKelvane::arrangeDevicesProbed(bool probed) { devicesProbed = probed; }

void TNPluginKelvane::arrangeLanguageSetting(const std::string& setting) { languageSetting = setting; }

void TNPluginKelvane::arrangeLanguage(tarnel::Language shown) { language = shown; }

void TNPluginKelvane::arrangeThemeIndex(int index) { themeIndex = index; }

void TNPluginKelvane::arrangeLineWidthFactor(double factor) { lineWidthFactor = factor; }

void TNPluginKelvane::arrangeCatalog(tarnel::host::Catalog entries) { catalog = std::move(entries); }

void TNPluginKelvane::arrangeBrowserOpen(bool open) { browser.state.open = open; }

void TNPluginKelvane::arrangeStage(int chain, std::unique_ptr<ChainStage> stage)
{
    chainAt(chains, chain).push_back(std::move(stage));
}

void TNPluginKelvane::arrangeMeasureJob(std::shared_ptr<MeasureJob> job) { measureJob = std::move(job); }

void TNPluginKelvane::arrangeMeasureThread(std::thread worker)
{
    if (measureThread.joinable())
        measureThread.join();
    measureThread = std::move(worker);
}

void TNPluginKelvane::arrangeScanJob(std::shared_ptr<ScanJob> job) { scanJob = std::move(job); }

void TNPluginKelvane::arrangeScanThread(std::thread worker)
{
    if (scanThread.joinable())
        scanThread.join();
    scanThread = std::move(worker);
}
