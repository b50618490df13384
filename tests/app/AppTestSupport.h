#pragma once

// Helpers for tests of the application object without a window: a per-user folder of its own, fake
// editor windows and audio devices, the test plug-ins, and a stand-in measurement job.

#include "app/TNPluginKelvane.h"
#include "report/ReportModel.h"
#include "host/PluginEntry.h"
#include "host/vst3/Vst3Plugin.h"
#include "test-plugins/TestPluginIds.h"
#include "tests/support/RunProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

// Path of a test bundle, e.g. bundle("tnpk-gain").
std::string bundle(const std::string& name);
tarnel::host::PluginEntry entryFor(const std::string& module, const std::string& classId = {});

// What the fake editor windows saw.
struct EditorLog {
    struct Opened {
        std::string title;
        bool bypassed = false;
    };
    std::vector<Opened> opened;
    int shows = 0;
    std::vector<bool> bypassSet; // setBypassed calls
    int closed = 0;
    std::vector<EditorBypassCallback> callbacks; // the Bypass buttons of the windows opened
    std::string failWith;                        // non-empty: opening fails with this text
};

EditorOpener fakeEditorOpener(std::shared_ptr<EditorLog> log);

// A page of one kind with one flat curve at the level, on a logarithmic frequency axis.
tarnel::Page plainPage(tarnel::PageKind kind, double level);

// One API "Fake" with an interface "Fake Interface" (8 in, 8 out, running at 44100 Hz).
std::vector<pk_io::AudioApiInfo> fakeAudioApis();

// A per-user folder of its own, with the options a test application gets.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string folder() const { return dir.path() + "/config"; }
    std::string file(const std::string& name) const { return folder() + "/" + name; }
    AppOptions options();
    std::unique_ptr<TNPluginKelvane> makeApp() { return std::make_unique<TNPluginKelvane>(options()); }
    void seedSession(const std::string& text);
    std::string sessionText() const;

    kelvane_test::TempDir dir;
    std::shared_ptr<EditorLog> editors = std::make_shared<EditorLog>();
    int audioListings = 0;
};

// Sets a measurement job that runs until it is cancelled (a stand-in for the measurement worker).
std::shared_ptr<MeasureJob> startIdleJob(TNPluginKelvane& app, bool live);
// Mutes or unmutes a stage as the user does: its chain's panel open, a click on the stage's mute button;
// the panel shown before comes back.
void muteStage(TNPluginKelvane& app, int chain, int index);

// The application's Audio I/O settings, catalog or kept references with one change made (through its
// test-support operations).
void changeAudioConfig(TNPluginKelvane& app, const std::function<void(pk_io::AudioIoConfig&)>& change);
void arrangeSampleRate(TNPluginKelvane& app, std::uint32_t rate);
void changeCatalog(TNPluginKelvane& app, const std::function<void(tarnel::host::Catalog&)>& change);
void addReference(TNPluginKelvane& app, StoredReference reference);

// The normalised value of the test gain plug-in's gain parameter; -1 when it has none.
double gainOf(tarnel::host::Vst3Plugin& plugin);

// The fault module misbehaves in the chosen call while this lives.
struct ChosenFault {
    ChosenFault(const char* call, const char* kind)
    {
        ::setenv(TNPK_FAULT_CALL_ENV, call, 1);
        ::setenv(TNPK_FAULT_KIND_ENV, kind, 1);
    }
    ~ChosenFault()
    {
        ::unsetenv(TNPK_FAULT_CALL_ENV);
        ::unsetenv(TNPK_FAULT_KIND_ENV);
    }
};

// The application's start as the GUI program runs it: construction, then the idle handler until
// the first measurement after start has been collected (or there is none to make), 20 s at most.
void startAndMeasureOnce(TNPluginKelvane& app);

} // namespace app_test
