// Time to paint one full frame of the main window at 1440 x 960 off-screen: the main view fills its
// snapshot, paints the top bar, cards, control row, a measured page with its notes, the level and tone
// row and the footer, optionally with the chain panel and a tooltip. Needs an X display (run under
// xvfb-run); each iteration draws through NanoVG's GL back end and waits for the GL driver (glFinish).
#include "bench/BenchWindow.h"
#include "frame/platform/SdlHost.h"

#include "ui/KelvaneView.h"
#include "ui/SpectrogramView.h"
#include "ui/ViewFonts.h"
#include "ui/ViewHandler.h"

#include "fixtures/Fixture.h"
#include "engine/MeasurementConfig.h"
#include "report/PageBuilder.h"
#include "report/Texts.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int width = 1440;
constexpr int height = 960;

// An application stand-in that only fills the snapshot.
class SnapshotOnly : public ViewHandler {
public:
    std::function<void(ViewState&)> fill;
    void fillViewState(ViewState& state) override { fill(state); }
    void handleZone(ZoneKind, int, KelvaneView*, const frame::Rect&, bool) override {}
    void applyTextEntry(TextEntryKind, int, const std::string&) override {}
    void setInputLevel(double) override {}
    void setTestFrequency(double) override {}
    void resetZoom() override {}
    void writeSession() override {}
    void moveStage(int, int, int) override {}
    void scrollBrowser(bool, int) override {}
    bool browserOpen() const override { return false; }
    void setXWindow(double, double) override {}
    void setShowDifference(bool) override {}
    void setMatchLevel(bool) override {}
    void setShowPhase(bool) override {}
    void setImpulseView(ImpulseView) override {}
    void setShowStaticCurve(bool) override {}
    void toggleHiddenSeries(const std::string&) override {}
    bool onKey(const frame::KeyPress&, bool) override { return false; }
    void setBrowserFit(int, int) override {}
};

const tarnel::Page& measuredPage(tarnel::PageKind kind)
{
    static std::map<int, tarnel::Page> pages;
    auto it = pages.find(static_cast<int>(kind));
    if (it == pages.end()) {
        tarnel::Fixture fixture(kind == tarnel::PageKind::Harmonics ? tarnel::FixtureKind::Saturator
                                                                    : tarnel::FixtureKind::Lowpass);
        it = pages.emplace(static_cast<int>(kind), tarnel::measurePage(kind, fixture, tarnel::MeasurementConfig{}, {})).first;
    }
    return it->second;
}

void paintFrame(benchmark::State& state, tarnel::PageKind kind, bool panel)
{
    tarnel::addUiTextsToHash();
    const tarnel::Page& page = measuredPage(kind);
    const auto window = openBenchWindow(state, "frame paint benchmark");
    if (!window)
        return;
    frame::SdlHost& host = *window;
    loadViewFonts(host);
    SnapshotOnly app;
    app.fill = [&](ViewState& s) {
        s.pageKind = kind;
        s.page = &page;
        s.chainA.rows.push_back({"TN Lowpass", false, false, "", "", "", false, "MONO"});
        s.chainA.rows.push_back({"Desk", true, false, "Out 1/2", "In 1/2", "Latency measured", true, ""});
        s.chainA.latencyText = "0 samples";
        s.hasPluginStage = s.canExport = s.canStore = s.liveActive = true;
        s.statusText = "Measured.";
        if (panel) {
            s.openPanel = PanelKind::ChainA;
            s.expandedStageRow = 1;
        }
    };
    KelvaneView view(&app, {0, 0, width, height});
    view.hoverX = 700; // the pointer over the plot: the read-out is drawn
    view.hoverY = 400;
    NVGcontext* vg = host.vg();
    for (auto _ : state) {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        nvgBeginFrame(vg, width, height, 1.0f);
        view.Draw(vg);
        nvgEndFrame(vg);
        glFinish();
        benchmark::DoNotOptimize(view.painter.hitZones.data());
    }
    releaseSpectrogramImages(view.painter.spectrogramImages, vg);
}

void BM_PaintFrameFrequency(benchmark::State& state)
{
    paintFrame(state, tarnel::PageKind::Frequency, false);
}

void BM_PaintFrameHarmonics(benchmark::State& state)
{
    paintFrame(state, tarnel::PageKind::Harmonics, false);
}

void BM_PaintFrameImpulseWithChainPanel(benchmark::State& state)
{
    paintFrame(state, tarnel::PageKind::Impulse, true);
}

} // namespace

BENCHMARK(BM_PaintFrameFrequency)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFrameHarmonics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFrameImpulseWithChainPanel)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
