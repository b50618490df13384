// What the application's own files cost to write: a stored reference of six pages (published whole
// from a partial folder) and the session with two plug-in stages. Both sync what they write, so the
// figures depend on the file system of the temporary folder.
#include "app/TNPluginKelvane.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Creates a uniquely named folder under /tmp with mkdtemp, which fills in the X's of the pattern
// in place; when that fails, /tmp itself is returned.
std::string newFolder()
{
    char pattern[] = "/tmp/kelvane-bench-files-XXXXXX";
    return mkdtemp(pattern) ? pattern : "/tmp";
}

// The application keeps its data in the given folder, and its audio API listing returns an empty
// list.
std::unique_ptr<TNPluginKelvane> makeApp(const std::string& folder)
{
    AppOptions options;
    options.appDataFolder = folder;
    options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
    return std::make_unique<TNPluginKelvane>(options);
}

// Six pages, one per kind. Each has one plot with one 2000-point series (20 Hz to 20,010 Hz in 10
// Hz steps), so every write stores the same amount of data.
StoredReference sixPages()
{
    StoredReference reference;
    reference.name = "Bench";
    reference.when = "2026-01-01 12:00";
    using K = tarnel::PageKind;
    for (K kind : {K::Frequency, K::Harmonics, K::Aliasing, K::Impulse, K::Dynamics, K::Reverb}) {
        tarnel::Page page;
        page.kind = kind;
        page.title = "Frequency response";
        tarnel::Plot plot("Frequency response", "Frequency / Hz", "Level / dB", true);
        tarnel::Series series;
        series.name = "Level";
        for (int i = 0; i < 2000; ++i)
            series.points.push_back({20.0 + i * 10.0, -6.0 - i * 0.001});
        plot.series.push_back(series);
        page.plots.push_back(plot);
        reference.pages[kind] = page;
        reference.setup[kind] = {{"Tool", "bench"}};
    }
    return reference;
}

void BM_StoreReferenceSixPages(benchmark::State& state)
{
    const std::string folder = newFolder();
    auto app = makeApp(folder);
    StoredReference reference = sixPages();
    long n = 0;
    for (auto _ : state) {
        // A new folder name on each iteration (1700000000000, then 1700000000001, and so on), so
        // no two writes use the same name.
        reference.folder = std::to_string(1700000000000 + n++);
        std::string failed;
        // A failed write marks the benchmark as skipped with an error.
        if (!app->writeReference(reference, failed))
            state.SkipWithError("write failed");
    }
    // The application is destroyed before its data folder is removed.
    app.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreReferenceSixPages)->Unit(benchmark::kMillisecond);

void BM_WriteSessionTwoPlugins(benchmark::State& state)
{
    const std::string folder = newFolder();
    auto app = makeApp(folder);
    tarnel::host::PluginEntry gain;
    gain.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    // The gain test plug-in goes into chains 0 and 1, so the written session holds two plug-in
    // stages.
    app->loadPluginIntoChain(0, gain, std::nullopt, false, -1);
    app->loadPluginIntoChain(1, gain, std::nullopt, false, -1);
    for (auto _ : state)
        app->writeSession();
    app.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteSessionTwoPlugins)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
