// The UI thread while chain A is measured live and nothing changes, and the cost of a hover repaint
// against a full repaint of the main window (llvmpipe under Xvfb). Needs an X display.
//
// BM_LiveMeasuringUiThreadCpu/0 ("A only") and /1 ("A + B"): the application with the gain test
// plug-in in chain A (and in chain B for "A + B"), measured live with nothing changing, in a hidden
// window driven like the program's loop (events, 20 ms idle ticks, repaints when dirty). Counters:
// ui_cpu_percent (the UI thread's CPU time per wall-clock second, in % of one core; the measurement
// worker is not counted), paints_per_s, partial_paints_per_s and live_jobs_per_s. The goal: "A + B"
// costs the UI thread no more than twice "A only". Mesa's software renderer is asked to draw on the
// calling thread (LP_NUM_THREADS=0, unless set otherwise), so the UI thread's time includes what its
// paints cost the machine.
//
// BM_HoverRepaintAgainstFullRepaint: the Frequency page in "A + B"; a full repaint follows a new
// result of chain B, a hover repaint follows a pointer move over the plot only (through the window's
// input, so only what depends on the pointer is repainted). Counters: full_ms, hover_ms,
// hover_to_full (the goal is below 0.25), layer_renders_per_full and partial_per_hover.
#include "bench/BenchWindow.h"

#include "app/AppState.h"
#include "app/TNPluginKelvane.h"
#include "gui/ViewBridge.h"
#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"
#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewLayout.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BenchApp {
    std::string folder;
    std::unique_ptr<TNPluginKelvane> app;
    std::unique_ptr<ViewHandler> handler;

    explicit BenchApp(frame::SdlHost& host)
    {
        char pattern[] = "/tmp/kelvane-bench-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        AppOptions options;
        options.appDataFolder = folder;
        options.listAudioApis = [] { return std::vector<pk_io::AudioApiInfo>{}; };
        app = std::make_unique<TNPluginKelvane>(std::move(options));
        handler = makeViewHandler(*app);
        app->setView(layoutMainView(host, *handler, app->mainView()));
        app->attachUi(&host);
    }
    ~BenchApp()
    {
        app->attachUi(nullptr);
        app->setView(nullptr);
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// One pass of the program's loop: events (waiting up to the next idle tick) and repaints, then the
// application's idle tick.
void loopOnce(frame::SdlHost& host, TNPluginKelvane& app)
{
    host.pumpOnce(20);
    app.OnIdle();
}

void BM_LiveMeasuringUiThreadCpu(benchmark::State& state)
{
    setenv("LP_NUM_THREADS", "0", 0); // before the first window loads the GL driver
    tarnel::addUiTextsToHash();
    const auto window = openBenchWindow(state, "live UI benchmark");
    if (!window)
        return;
    frame::SdlHost& host = *window;
    BenchApp bench(host);
    TNPluginKelvane& app = *bench.app;
    tarnel::host::PluginEntry gain;
    gain.modulePath = std::string(KELVANE_TEST_PLUGIN_DIR) + "/tnpk-gain.vst3";
    const bool bothChains = state.range(0) != 0;
    if (!app.loadPluginIntoChain(0, gain, std::nullopt, false, -1) ||
        (bothChains && !app.loadPluginIntoChain(1, gain, std::nullopt, false, -1))) {
        state.SkipWithError("the gain test plug-in did not load");
        return;
    }
    app.arrangeAutoPreTestPending(false);
    app.arrangeCompareMode(bothChains ? CompareMode::AAndB : CompareMode::AOnly);
    app.startLive();
    const double settleEnd = wallSeconds() + 1.0;
    while (wallSeconds() < settleEnd)
        loopOnce(host, app);

    double cpu = 0.0, wall = 0.0;
    int paints = 0, partialPaints = 0, jobs = 0;
    for (auto _ : state) {
        const int paintsBefore = host.paintCount();
        const int partialBefore = host.partialPaintCount();
        std::shared_ptr<const MeasureJob> job = app.state().measureJob.share();
        const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
        while (wallSeconds() < wall0 + 3.0) {
            loopOnce(host, app);
            if (app.state().measureJob.get() != job.get()) {
                job = app.state().measureJob.share();
                ++jobs;
            }
        }
        cpu += threadCpuSeconds() - cpu0;
        wall += wallSeconds() - wall0;
        paints += host.paintCount() - paintsBefore;
        partialPaints += host.partialPaintCount() - partialBefore;
    }
    app.stopMeasurement();
    state.counters["ui_cpu_percent"] = 100.0 * cpu / wall;
    state.counters["paints_per_s"] = paints / wall;
    state.counters["partial_paints_per_s"] = partialPaints / wall;
    state.counters["live_jobs_per_s"] = jobs / wall;
}

void BM_HoverRepaintAgainstFullRepaint(benchmark::State& state)
{
    tarnel::addUiTextsToHash();
    const auto window = openBenchWindow(state, "hover repaint benchmark");
    if (!window)
        return;
    frame::SdlHost& host = *window;
    BenchApp bench(host);
    TNPluginKelvane& app = *bench.app;
    using K = tarnel::PageKind;
    tarnel::MeasurementConfig config;
    tarnel::Fixture lowpass(tarnel::FixtureKind::Lowpass), gain(tarnel::FixtureKind::Gain);
    const tarnel::Page a = tarnel::measurePage(K::Frequency, lowpass, config, {});
    tarnel::Page b[2] = {tarnel::measurePage(K::Frequency, gain, config, {}), {}};
    b[1] = b[0];
    for (auto& plot : b[1].plots) // a second result of B that differs a little everywhere
        for (auto& series : plot.series)
            for (auto& p : series.points)
                p.second += 0.25;
    app.arrangeResult(0, K::Frequency, a);
    app.arrangePageKind(K::Frequency);
    app.arrangeCompareMode(CompareMode::AAndB);
    const frame::MouseMod none;
    host.mouseMove(700, 400, none);

    double full = 0.0, hover = 0.0;
    int n = 0;
    const int rendersBefore = host.layers() ? host.layers()->renders() : 0;
    const int partialBefore = host.partialPaintCount();
    for (auto _ : state) {
        app.arrangeResult(1, K::Frequency, b[n % 2]);
        double t0 = wallSeconds();
        host.paintNow();
        glFinish();
        full += wallSeconds() - t0;
        host.mouseMove(700.0f + static_cast<float>(n % 7) * 3.0f + 3.0f, 400, none); // a hover repaint
        t0 = wallSeconds();
        host.paintNow();
        glFinish();
        hover += wallSeconds() - t0;
        ++n;
    }
    if (n > 0) {
        state.counters["full_ms"] = 1000.0 * full / n;
        state.counters["hover_ms"] = 1000.0 * hover / n;
        state.counters["hover_to_full"] = hover / full;
        state.counters["partial_per_hover"] = static_cast<double>(host.partialPaintCount() - partialBefore) / n;
        state.counters["layer_renders_per_full"] =
            static_cast<double>((host.layers() ? host.layers()->renders() : 0) - rendersBefore) / n;
    }
    releaseSpectrogramImages(app.mainView()->painter.spectrogramImages, host.vg());
}

} // namespace

BENCHMARK(BM_LiveMeasuringUiThreadCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HoverRepaintAgainstFullRepaint)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
