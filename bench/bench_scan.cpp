// Scanning cost: 50 copies of the healthy test module, scanned in helper processes (2 workers)
// and in this process (one worker), and one module alone each way: the difference per module is
// the price of isolation (process start, module load in a fresh process, protocol round trip).
#include "host/scan/HelperProcess.h"
#include "host/scan/ModuleExamination.h"
#include "host/scan/Scanner.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int moduleCopies = 50;

#ifdef KELVANE_TEST_PLUGIN_DIR
const char* const healthyModule = KELVANE_TEST_PLUGIN_DIR "/tnpk-gain.vst3";
#else
const char* const healthyModule = "";
#endif

// 50 bundles copied from the healthy test module into a temporary folder, removed at exit.
class ModuleCopies {
public:
    ModuleCopies()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvane-bench-scan-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        if (!fs::exists(healthyModule))
            return;
        for (int i = 0; i < moduleCopies; ++i) {
            const std::string stem = "Gain" + std::to_string(100 + i).substr(1);
            const fs::path target = fs::path(folder_) / (stem + ".vst3");
            fs::copy(healthyModule, target, fs::copy_options::recursive);
            // The library inside a bundle carries the bundle's name.
            const fs::path libraries = target / "Contents" / "x86_64-linux";
            fs::rename(libraries / (fs::path(healthyModule).stem().string() + ".so"), libraries / (stem + ".so"));
            modules_.push_back(target.string());
        }
    }
    ~ModuleCopies()
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const std::vector<std::string>& modules() const { return modules_; }

private:
    std::string folder_;
    std::vector<std::string> modules_;
};

const ModuleCopies& copies()
{
    static const ModuleCopies instance;
    return instance;
}

bool ready(benchmark::State& state)
{
    if (copies().modules().size() != static_cast<std::size_t>(moduleCopies)) {
        state.SkipWithError("test plug-ins are not built");
        return false;
    }
    if (tarnel::host::findScanHelper().empty()) {
        state.SkipWithError("pluginkelvane-cli is not beside this benchmark");
        return false;
    }
    return true;
}

void scanAll(benchmark::State& state, bool isolated, int workers)
{
    if (!ready(state))
        return;
    tarnel::host::ScanOptions options;
    options.helperPath = isolated ? tarnel::host::findScanHelper() : std::string();
    options.timeoutSeconds = 60.0;
    options.workers = workers;
    for (auto _ : state) {
        const tarnel::host::Catalog catalog = tarnel::host::scanModules(copies().modules(), options);
        if (catalog.entries.size() != static_cast<std::size_t>(moduleCopies) || !catalog.failures.empty()) {
            state.SkipWithError("a copy of the healthy module failed to scan");
            return;
        }
        benchmark::DoNotOptimize(catalog.entries.data());
    }
    state.SetItemsProcessed(state.iterations() * moduleCopies);
    // Wall-clock time per module.
    state.counters["per_module"] = benchmark::Counter(
        static_cast<double>(moduleCopies), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Isolated with state.range(0) workers (the programs use 2).
void BM_Scan50Isolated(benchmark::State& state) { scanAll(state, true, static_cast<int>(state.range(0))); }
// In process there is always one worker.
void BM_Scan50InProcess(benchmark::State& state) { scanAll(state, false, 2); }

// One module, one helper run: start, load, answer, parse.
void BM_OneModuleIsolated(benchmark::State& state)
{
    if (!ready(state))
        return;
    const std::string helper = tarnel::host::findScanHelper();
    const std::string module = copies().modules().front();
    for (auto _ : state) {
        const tarnel::host::HelperRun run = tarnel::host::runHelper(
            helper, {"scan-module", module, "--protocol-fd", std::to_string(tarnel::host::helperResultFd)}, 60.0);
        std::vector<tarnel::host::PluginEntry> entries;
        std::string error;
        tarnel::host::judgeHelperRun(module, run, 60.0, entries, error);
        if (entries.size() != 1) {
            state.SkipWithError(("helper failed: " + error).c_str());
            return;
        }
    }
}

// One module loaded and listed in this process.
void BM_OneModuleInProcess(benchmark::State& state)
{
    if (!ready(state))
        return;
    const std::string module = copies().modules().front();
    for (auto _ : state) {
        std::string error;
        const auto entries = tarnel::host::examineModule(module, error);
        if (entries.size() != 1) {
            state.SkipWithError(("in-process listing failed: " + error).c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_Scan50Isolated)->ArgName("workers")->Arg(2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Scan50InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneModuleIsolated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneModuleInProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
