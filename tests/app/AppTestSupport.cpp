/*
 * Support code for tests that drive the application object without a window. Test plug-in bundles
 * are located under a compile-time folder, and a fake editor opener records every open, show,
 * bypass and close into an EditorLog shared with the fixture. The fixture creates its config
 * folder, sets LANGUAGE and builds options that use the fake editors and a fixed one-device audio
 * list, counting each listing. The state helpers copy part of the application's state, change it
 * and set it back through the arrange operations. startIdleJob and startAndMeasureOnce stand in
 * for, and wait on, the measurement worker.
 */
#include "tests/app/AppTestSupport.h"

#include "app/AppState.h"
#include "frame/Geometry.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace app_test {

// For example, bundle("tnpk-gain") gives KELVANE_TEST_PLUGIN_DIR followed by "/tnpk-gain.vst3".
std::string bundle(const std::string& name) { return std::string(KELVANE_TEST_PLUGIN_DIR) + "/" + name + ".vst3"; }

tarnel::host::PluginEntry entryFor(const std::string& module, const std::string& classId)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = bundle(module);
    entry.classId = classId;
    return entry;
}

namespace {

// Each editor writes to the shared log, and its destructor counts a close. Tests can therefore see
// how many windows the application destroyed. open is public so that a test can mark a window as
// closed.
class FakeEditor : public StageEditor {
public:
    explicit FakeEditor(std::shared_ptr<EditorLog> log) : log_(std::move(log)) {}
    ~FakeEditor() override { ++log_->closed; }
    bool isOpen() const override { return open; }
    void show() override { ++log_->shows; }
    void setBypassed(bool bypassed) override { log_->bypassSet.push_back(bypassed); }
    bool open = true;

private:
    std::shared_ptr<EditorLog> log_;
};

} // namespace

EditorOpener fakeEditorOpener(std::shared_ptr<EditorLog> log)
{
    return [log](tarnel::host::Vst3Plugin&, const std::string& title, std::string& error, EditorBypassCallback onBypass,
                 bool bypassed) -> std::unique_ptr<StageEditor> {
        // A non-empty failWith makes every open fail with that text and record nothing.
        if (!log->failWith.empty()) {
            error = log->failWith;
            return nullptr;
        }
        log->opened.push_back({title, bypassed});
        // The bypass callback is kept so that a test can press the window's Bypass button itself.
        log->callbacks.push_back(onBypass);
        return std::make_unique<FakeEditor>(log);
    };
}

tarnel::Page plainPage(tarnel::PageKind kind, double level)
{
    tarnel::Page page;
    page.kind = kind;
    page.title = "Frequency response";
    tarnel::Plot plot("Frequency response", "Frequency / Hz", "Level / dB", true);
    tarnel::Series series;
    series.name = "Level";
    // Three points at 100 Hz, 1 kHz and 10 kHz, all at the same level.
    series.points = {{100.0, level}, {1000.0, level}, {10000.0, level}};
    plot.series.push_back(series);
    page.plots.push_back(plot);
    return page;
}

std::vector<pk_io::AudioApiInfo> fakeAudioApis()
{
    pk_io::AudioDeviceInfo device;
    device.id = 0;
    device.name = "Fake Interface";
    device.inputChannels = 8;
    device.outputChannels = 8;
    device.sampleRates = {44100, 48000};
    device.currentRate = 44100;
    device.isDefaultInput = true;
    device.isDefaultOutput = true;
    pk_io::AudioApiInfo api;
    api.api = 1;
    api.name = "Fake";
    api.devices = {device};
    return {api};
}

void AppFixture::SetUp()
{
    ::setenv("LANGUAGE", "en", 1);
    // The folder exists before any application built from options() uses it.
    std::filesystem::create_directories(folder());
}

void AppFixture::TearDown() { ::unsetenv("LANGUAGE"); }

AppOptions AppFixture::options()
{
    AppOptions o;
    o.appDataFolder = folder();
    o.openEditor = fakeEditorOpener(editors);
    // Captures this, so the options must not outlive the fixture. audioListings counts every
    // listing the application makes.
    o.listAudioApis = [this] {
        ++audioListings;
        return fakeAudioApis();
    };
    return o;
}

void AppFixture::seedSession(const std::string& text) { kelvane_test::writeFile(file("session.txt"), text); }

std::string AppFixture::sessionText() const { return kelvane_test::readFile(file("session.txt")); }

std::shared_ptr<MeasureJob> startIdleJob(TNPluginKelvane& app, bool live)
{
    auto job = std::make_shared<MeasureJob>();
    job->live = live;
    app.arrangeMeasureJob(job);
    // The thread polls cancel every millisecond and sets done only after a cancel. The application
    // takes over the thread.
    app.arrangeMeasureThread(std::thread([job] {
        while (!job->cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job->done = true;
    }));
    return job;
}

void muteStage(TNPluginKelvane& app, int chain, int index)
{
    const PanelKind shown = app.state().openPanel;
    // Chain 0 opens panel A, and any other number opens panel B.
    app.arrangeOpenPanel(chain == 0 ? PanelKind::ChainA : PanelKind::ChainB);
    app.handleZone(ZoneKind::ChainMute, index, nullptr, {}, false);
    app.arrangeOpenPanel(shown);
}

void changeAudioConfig(TNPluginKelvane& app, const std::function<void(pk_io::AudioIoConfig&)>& change)
{
    // Each of these helpers copies the current state, applies the change and sets the result, so
    // the rest of the state is kept.
    pk_io::AudioIoConfig config = app.state().audioConfig;
    change(config);
    app.arrangeAudioConfig(std::move(config));
}

void arrangeSampleRate(TNPluginKelvane& app, std::uint32_t rate)
{
    changeAudioConfig(app, [rate](pk_io::AudioIoConfig& config) { config.sampleRate = rate; });
}

void changeCatalog(TNPluginKelvane& app, const std::function<void(tarnel::host::Catalog&)>& change)
{
    tarnel::host::Catalog catalog = app.state().catalog;
    change(catalog);
    app.arrangeCatalog(std::move(catalog));
}

void addReference(TNPluginKelvane& app, StoredReference reference)
{
    std::vector<StoredReference> references = app.state().references;
    references.push_back(std::move(reference));
    app.arrangeReferences(std::move(references));
}

double gainOf(tarnel::host::Vst3Plugin& plugin)
{
    for (const auto& p : plugin.parameters())
        if (p.id == TNPK_PARAM_GAIN)
            return p.value;
    // -1 lies outside the normalised range, so it marks a missing parameter.
    return -1.0;
}

void startAndMeasureOnce(TNPluginKelvane& app)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Stops at the first result of chain 0, when no live measurement is pending and no job runs,
    // or after 20 s. The function does not report a timeout; callers check the results themselves.
    while (app.state().results[0].empty() && (app.state().livePending || app.isJobRunning()) &&
           std::chrono::steady_clock::now() < until) {
        app.OnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace app_test
