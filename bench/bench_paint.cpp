// Paint time of the busiest report pages at the window's default size (1440 x 960): the Aliasing page
// (a 360 x 360 sweep spectrogram and a tone spectrum) and the Impulse page with its waterfall, drawn
// either as the oblique waterfall or as a spectrogram view. Needs an X display (run under xvfb-run);
// each iteration draws the page through NanoVG's GL back end and waits for the GL driver (glFinish).
//
// BM_FitLongName/N: fitting a name of N characters into a chain panel's 300-pixel name field (what
// every paint of a hardware stage with that name does): measure, shrink, shorten with "..".
#include "bench/BenchWindow.h"
#include "frame/platform/SdlHost.h"

#include "ui/ColourTheme.h"
#include "ui/PlotLayout.h"
#include "ui/SpectrogramView.h"
#include "ui/TextDrawing.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The window's default size; it sets the GL viewport and the NanoVG frame, and, less margins, the
// plot area: 16 px at each side, 120 px above and 80 px below, giving a 1408 x 760 area.
constexpr int width = 1440;
constexpr int height = 960;

// Builds an Aliasing page from fixed formulas with nothing measured, so every paint gets the same
// cells and points.
tarnel::Page aliasingPage()
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Aliasing;
    const double nyquist = 24000.0;
    tarnel::Plot sweep("Sweep spectrogram", "Input frequency / Hz", "Output frequency / Hz", false);
    sweep.xMin = 0;
    sweep.xMax = nyquist;
    sweep.yMin = 0;
    sweep.yMax = 1.02 * nyquist;
    sweep.heightWeight = 1.5f;
    sweep.nyquistHz = nyquist;
    tarnel::Spectrogram& sg = sweep.spectrogram;
    sg.columns = 360;
    sg.rows = 360;
    sg.xMin = 20;
    sg.xMax = nyquist;
    sg.yMin = 0;
    sg.yMax = nyquist;
    sg.serial = 1;
    // Every cell starts at -200 dB with class 0; only the cells a harmonic lands on are raised
    // below.
    sg.levels.assign(360 * 360, -200.0f);
    sg.cellClass.assign(360 * 360, 0);
    // For each input column c, harmonics 1 to 25 land on row c * n at 6n dB down. A row past the
    // top folds back through |720 - row - 1| until it is inside, and folded cells get class 1. For
    // example, c = 200 and n = 2 give row 400, folded to 319. A later harmonic that lands on a
    // cell already set overwrites it.
    for (int c = 0; c < 360; ++c) {
        for (int n = 1; n <= 25; ++n) {
            int row = c * n;
            bool mirror = false;
            while (row >= 360) {
                row = std::abs(720 - row - 1);
                mirror = true;
            }
            const auto cell = static_cast<std::size_t>(row * 360 + c);
            sg.levels[cell] = static_cast<float>(-6.0 * n);
            sg.cellClass[cell] = mirror ? 1 : 0;
        }
    }
    // One marker for each harmonic 2 to 9, at the input frequency nyquist / n where that harmonic
    // reaches Nyquist; the last field is set for odd n.
    for (int n = 2; n <= 9; ++n)
        sweep.markers.push_back({nyquist / n, nyquist, "H" + std::to_string(n), n % 2 == 1});
    page.plots.push_back(sweep);

    tarnel::Plot tone("Tone spectrum", "Frequency / Hz", "Level / dB", true);
    tone.xMin = 20;
    tone.xMax = nyquist;
    tone.yMin = -160;
    tone.yMax = 6;
    tarnel::Series spectrum;
    spectrum.name = "Spectrum";
    // 16383 points from about 1.46 Hz up: a -140 dB floor with a 20 dB ripple, raised 120 dB at
    // every 683rd bin. That gives 23 peaks, the first at 683 * 24000 / 16384, about 1000.5 Hz.
    for (int i = 1; i < 16384; ++i) {
        const double f = i * nyquist / 16384.0;
        spectrum.points.push_back({f, -140.0 + 20.0 * std::sin(i * 0.37) + (i % 683 == 0 ? 120.0 : 0.0)});
    }
    tone.series.push_back(spectrum);
    for (int n = 1; n <= 9; ++n)
        tone.markers.push_back({1000.0 * n, -20.0 - 10.0 * n, "H" + std::to_string(n), n > 5});
    page.plots.push_back(tone);
    return page;
}

// Builds an Impulse page from fixed formulas: a decaying sine with its envelope over -5 to 195 ms,
// a straight energy decay, and a 48-slice waterfall.
tarnel::Page impulsePage()
{
    tarnel::Page page;
    page.kind = tarnel::PageKind::Impulse;
    tarnel::Plot wave("Impulse response", "Time / ms", "Amplitude", false);
    wave.xMin = -5;
    wave.xMax = 195;
    wave.yMin = -1;
    wave.yMax = 1;
    tarnel::Series waveform, envelope;
    waveform.name = "Waveform";
    envelope.name = "Envelope";
    // The 9600 points span 200 ms, about 0.0208 ms apart; both curves are zero before time 0 and
    // decay as e^(-t/30) after it.
    for (int i = 0; i < 9600; ++i) {
        const double t = -5.0 + i * 200.0 / 9600.0;
        const double decay = t < 0 ? 0.0 : std::exp(-t / 30.0);
        waveform.points.push_back({t, decay * std::sin(t * 2.1)});
        envelope.points.push_back({t, decay});
    }
    wave.series = {waveform, envelope};
    page.plots.push_back(wave);

    tarnel::Plot decay("Energy decay", "Time / ms", "Level / dB", false);
    decay.xMin = 0;
    decay.xMax = 195;
    decay.yMin = -100;
    decay.yMax = 0;
    decay.sameRow = true;
    tarnel::Series energy;
    energy.name = "Energy decay";
    for (int i = 0; i < 9600; ++i)
        energy.points.push_back({i * 195.0 / 9600.0, -i * 100.0 / 9600.0});
    decay.series.push_back(energy);
    page.plots.push_back(decay);

    tarnel::Plot waterfall("Waterfall", "Frequency / Hz", "Level / dB", true);
    waterfall.waterfall = true;
    waterfall.heightWeight = 1.4f;
    waterfall.xMin = 20;
    waterfall.xMax = 20000;
    waterfall.yMin = -60;
    waterfall.yMax = 3;
    // Slices are 2.5 ms apart (0.0 to 117.5 ms), each 1.2 dB below the one before. Each holds 246
    // points spaced 1/24 octave from 20 Hz to just under 24 kHz, past the plot's 20 kHz xMax.
    for (int slice = 0; slice < 48; ++slice) {
        tarnel::Series s;
        char name[32];
        std::snprintf(name, sizeof name, "%.1f ms", slice * 120.0 / 48.0);
        s.name = name;
        for (double c = 20.0; c < 24000.0; c *= std::pow(2.0, 1.0 / 24.0))
            s.points.push_back({c, -1.2 * slice - 10.0 * std::log10(1.0 + c / 4000.0) + 2.0 * std::sin(c / 700.0)});
        waterfall.series.push_back(s);
    }
    page.plots.push_back(waterfall);
    return page;
}

// The axis memory and the spectrogram image cache outlive the iterations, so the cache is kept
// from frame to frame; its images are freed with the same NanoVG context once the loop ends.
void paintPage(benchmark::State& state, const tarnel::Page& page, ImpulseView thirdView)
{
    const auto window = openBenchWindow(state, "paint benchmark");
    if (!window)
        return;
    frame::SdlHost& host = *window;
    host.loadFont("Michroma", "Michroma-Regular.ttf");
    host.loadFont("Saira", "Saira-Medium.ttf");
    host.loadFont("Rajdhani", "Rajdhani-SemiBold.ttf");
    NVGcontext* vg = host.vg();
    AxisRangeMemory memory;
    SpectrogramImageCache images;
    const std::set<std::string> hidden;
    const UiRect area{16, 120, width - 32.0f, height - 200.0f};
    const UiRect inner{area.x + 6, area.y + 6, area.w - 12, area.h - 12};
    for (auto _ : state) {
        // Legend zones are gathered anew in each frame, so filling them is part of the timed work.
        std::vector<LegendZone> zones;
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        // The stencil buffer is cleared along with the colour because NanoVG's GL back end fills
        // paths through it.
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        nvgBeginFrame(vg, width, height, 1.0f);
        drawPlotFrame(vg, themeAt(0), area);
        // The pointer over the first plot, so its read-out is drawn as well.
        drawPagePlots(vg, themeAt(0), 1.0f, inner, page, tarnel::Language::English, area.x + 400, area.y + 150, false, thirdView, memory, images, 0, 1,
                      false, &hidden, &zones);
        nvgEndFrame(vg);
        glFinish();
        benchmark::DoNotOptimize(zones.data());
    }
    releaseSpectrogramImages(images, vg);
}

void BM_PaintAliasingPage(benchmark::State& state)
{
    paintPage(state, aliasingPage(), ImpulseView::Off);
}

void BM_PaintImpulseWaterfall(benchmark::State& state)
{
    paintPage(state, impulsePage(), ImpulseView::Waterfall);
}

void BM_PaintImpulseSpectrogramView(benchmark::State& state)
{
    paintPage(state, impulsePage(), ImpulseView::Spectrogram);
}

// Builds a name of exactly N bytes by repeating a 21-byte word whose é takes two bytes. The cuts
// at 100, 1000 and 10000 fall on bytes 15, 12 and 3 of a word.
void BM_FitLongName(benchmark::State& state)
{
    const auto window = openBenchWindow(state, "text fitting benchmark");
    if (!window)
        return;
    frame::SdlHost& host = *window;
    host.loadFont("Saira", "Saira-Medium.ttf");
    NVGcontext* vg = host.vg();
    std::string name;
    const std::string word = "Outboard \xC3\xA9qualiseur ";
    while (name.size() < static_cast<std::size_t>(state.range(0)))
        name += word;
    name.resize(static_cast<std::size_t>(state.range(0))); // ASCII at the cut
    // Only the fitting is timed; the font was loaded once, before the loop.
    for (auto _ : state) {
        const FittedText fitted = fitText(vg, name, 13.0f, 300.0f, 0.3f, fontSaira);
        benchmark::DoNotOptimize(fitted.text.data());
    }
}

} // namespace

// Fitting runs at three name lengths, each ten times the last; the paint benchmarks take no
// arguments.
BENCHMARK(BM_FitLongName)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAliasingPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintImpulseWaterfall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintImpulseSpectrogramView)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
