#include "app/TNPluginKelvane.h"

#include "app/AppState.h"

#include "app/OutsideCallEnds.h"
#include "app/PageFingerprint.h"

#include "frame/Host.h"
#include "host/Paths.h"
#include "host/PluginCall.h"
#include "host/audio/RtAudioBackend.h"

#if KELVANE_HAVE_EDITOR
#include "host/editor/EditorLoop.h"
#include "platform/SafeFiles.h"
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How long the application end waits for a measurement worker before leaving it running.
constexpr auto kWorkerGrace = std::chrono::seconds(5);
// How long one call into a plug-in may take while the application ends (settings, teardown): as long
// as one block's processing may (a plug-in's state of tens of megabytes takes seconds on a busy machine).
constexpr std::chrono::steady_clock::duration kQuitCallLimit = tarnel::host::processCallLimit;

const char* const kCrashMarkerFile = "loading-plugin.txt";
const char* const kSessionFileName = "session.txt";

} // namespace

// Watches the calls into plug-ins that the application makes on its own thread (opening, preparing,
// state, teardown; processing runs on a worker and is told in the status line): one that does not return
// within its limit, or within kQuitCallLimit while the application ends, is recorded in the crash marker
// (the next start names the plug-in and keeps it closed), the session prepared for that case is written
// (host::setLastWords: while the application ends, the session before the plug-ins were asked), and the
// program ends: a window that can no longer answer is never left behind.
class MainThreadWatch {
public:
    MainThreadWatch() : watched(std::this_thread::get_id()), thread([this] { watch(); }) {}
    ~MainThreadWatch()
    {
        stopping = true;
        tarnel::host::wakePluginCallWatches();
        thread.join();
    }
    MainThreadWatch(const MainThreadWatch&) = delete;
    MainThreadWatch& operator=(const MainThreadWatch&) = delete;

    // From now on a call may last kQuitCallLimit at most.
    void quit()
    {
        quitting = true;
        tarnel::host::wakePluginCallWatches();
    }

private:
    // Sleeps until a call begins on the watched thread and then until its deadline: an idle
    // application's watch never wakes.
    void watch()
    {
        const auto atMost = [this] {
            return quitting.load() ? std::chrono::steady_clock::duration(kQuitCallLimit)
                                   : std::chrono::steady_clock::duration::max();
        };
        const auto stop = [this] { return stopping.load(); };
        if (const auto overdue = tarnel::host::waitForOverduePluginCallOn(watched, atMost, stop)) {
            const bool ending = quitting.load();
            tarnel::host::recordHungPluginCall(watched);
            const std::string text =
                overdue->plugin + " did not return from " + overdue->call +
                (ending ? " while the application ended; it was ended without waiting\n"
                        : "; the application was ended (the plugin stays closed at the next start)\n");
            std::size_t written = 0;
            while (written < text.size()) {
                const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
                if (n <= 0)
                    break;
                written += static_cast<std::size_t>(n);
            }
            std::_Exit(1);
        }
    }

    const std::thread::id watched;
    std::atomic<bool> quitting{false};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

namespace {

std::string catalogPathIn(const std::string& folder)
{
    if (folder.empty())
        return tarnel::host::catalogFileName;
    return (std::filesystem::path(folder) / tarnel::host::catalogFileName).string();
}

} // namespace

TNPluginKelvane::TNPluginKelvane(AppOptions options)
    : frame::Application(2), state_(std::make_unique<AppState>()), options_(std::move(options))
{
    for (auto& range : state_->xRanges)
        range = {0.0, 1.0};
    if (!options_.openEditor)
        options_.openEditor = defaultEditorOpener();
    if (!options_.listAudioApis)
        options_.listAudioApis = [] { return pk_io::enumerateAudioApis(); };
    if (options_.appDataFolder) {
        appDataFolder_ = *options_.appDataFolder;
        if (!appDataFolder_.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(appDataFolder_, ignored);
        }
    } else {
        appDataFolder_ = tarnel::host::appDataFolder();
    }

    param(kInputLevel)->initDouble("Input Level", -18.0, -60.0, 0.0, 0.5, "dBFS");
    param(kTestFrequency)->initDouble("Test Frequency", 1000.0, 20.0, 20000.0, 1.0, "Hz");

    tarnel::addUiTextsToHash();
    // From here a plug-in that crashes, ends or hangs the program inside a call is named in the marker;
    // the handlers of ends outside every call come first, the calls' own hand on to them.
    recordEndsOutsideCallsIn({});
    tarnel::host::recordPluginFaultsIn(appDataFilePath(kCrashMarkerFile));
    mainThreadWatch_ = std::make_unique<MainThreadWatch>();

    if (!tarnel::parseLanguageName(tarnel::systemUiLanguage(), state_->systemLanguage))
        state_->systemLanguage = tarnel::Language::English;

    std::string error;
    if (!state_->catalog.readCatalog(catalogPathIn(appDataFolder_), error))
        postStatus(tarnel::Note("{0}", {error}));

    loadReferences();
    readSession();
    // Written at once: the stages the record of the last run closed are kept closed in it, and a
    // folder where it cannot be written is told now, not after the work is done.
    // Without the run's record a crash could not be told from a quit: that is said like an unwritable
    // session (the same folder), once.
    if (saveSession(false) && !runRecordError_.empty())
        sessionNotSaved(runRecordError_);
    sessionLive_ = true;

    state_->livePending = !state_->chains[0].empty();
    for (const auto& stage : state_->chains[0])
        if (stage->hardware)
            state_->livePending = false;

    if (state_->languageSetting == "sys")
        state_->language = state_->systemLanguage;
    else if (!tarnel::parseLanguageName(state_->languageSetting, state_->language))
        state_->language = tarnel::Language::English;
}

void TNPluginKelvane::saveAtQuit()
{
    if (quitSaved_)
        return;
    quitSaved_ = true;
    if (state_->measureJob)
        state_->measureJob->cancel = true;
    if (state_->scanJob)
        state_->scanJob->cancel = true;

    const auto start = std::chrono::steady_clock::now();
    while (state_->measureJob && !state_->measureJob->done && std::chrono::steady_clock::now() - start < kWorkerGrace) {
        mainThreadQueue_->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // The plug-ins are asked for their settings (and closed, by the destructor) under watch. Should one
    // crash, end the program or hang, the session prepared first from the settings last known is
    // written instead.
    sessionLive_ = false;
    tarnel::host::setFaultPhase("quit");
    mainThreadWatch_->quit();
    // Written where the session itself is written: through the user's own link to it, keeping its mode.
    std::string fallback;
    std::string target;
    std::string linkError;
    if (composeSession(fallback, false) &&
        tarnel::files::followWriteLinks(appDataFilePath(kSessionFileName), target, linkError)) {
        struct stat existing {};
        const int mode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                             ? static_cast<int>(existing.st_mode & 07777)
                             : -1;
        tarnel::host::setLastWords(target, fallback, mode);
    }
    writeSession();
    tarnel::host::setLastWords({}, {});
}

void TNPluginKelvane::quitWithoutWindow()
{
    saveAtQuit();
    endRunRecord();
}

TNPluginKelvane::~TNPluginKelvane()
{
    saveAtQuit();
    mainThreadQueue_->shutdown();

    for (auto& chain : state_->chains)
        for (auto& stage : chain)
            stage->editor.reset();

    if (state_->measureThread.joinable()) {
        if (state_->measureJob && !state_->measureJob->done) {
            // The worker is stuck inside a plug-in: leave it running with everything it points to.
            state_->measureThread.detach();
            for (auto& chain : state_->chains)
                for (auto& stage : chain) {
                    // Never freed: the stuck worker may still call it, and its teardown would have
                    // to run on this thread, which is about to end.
                    auto* kept = stage->plugin.pointer().release();
#if defined(__SANITIZE_ADDRESS__)
                    if (kept)
                        __lsan_ignore_object(kept);
#endif
                    (void)kept;
                    if (stage->insert)
                        state_->measureJob->keptAlive.push_back(std::move(stage->insert.pointer()));
                }
        } else {
            state_->measureThread.join();
        }
    }
    if (state_->scanThread.joinable()) {
        if (!state_->scanJob || state_->scanJob->done)
            state_->scanThread.join();
        else
            state_->scanThread.detach();
    }
    for (auto& chain : state_->chains)
        chain.clear();
    mainThreadWatch_.reset();
    tarnel::host::recordPluginFaultsIn({});
    tarnel::host::setFaultPhase("");
    endRunRecord(); // the orderly end: every plug-in was asked, closed and unloaded
}

void TNPluginKelvane::runMainThreadJobs() { mainThreadQueue_->pump(); }

std::size_t TNPluginKelvane::mainThreadJobsWaiting() const { return mainThreadQueue_->pendingCount(); }

void TNPluginKelvane::OnIdle()
{
    runMainThreadJobs();
    // Before a measurement starts: a plug-in just loaded is asked for its settings while it is free.
    saveSessionStates();
#if KELVANE_HAVE_EDITOR
    pk_editor::serviceEditors(); // the editor windows' events and their plug-ins' timers
#endif
    for (auto& chain : state_->chains)
        for (auto& stage : chain) {
            if (stage->plugin)
                stage->plugin->deliverOutputParameters();
            if (stage->editor && !stage->editor->isOpen()) {
                stage->editor.reset();
                statesToSave_ = true; // what was set in it is kept
            }
        }
    if (state_->measureJob && state_->measureJob->done && state_->measureThread.joinable())
        finishMeasureJob();
    if (state_->autoPreTestPending && !isJobRunning()) {
        state_->autoPreTestPending = false;
        if (!state_->chains[0].empty()) {
            state_->livePending = false;
            measure(tarnel::PageKind::PreTest, false);
        }
    }
    if (state_->livePending && !isJobRunning() && !state_->preTestShown && !state_->autoPreTestPending) {
        if (state_->chains[0].empty())
            state_->livePending = false;
        else
            measure(state_->pageKind, true);
    }
    if (state_->heldLiveStatus && (!state_->outcomeHeld || now() >= state_->outcomeHeldUntil)) {
        tarnel::Note live = std::move(*state_->heldLiveStatus);
        state_->heldLiveStatus.reset();
        postLiveStatus(std::move(live));
    }
    if (state_->scanJob && state_->scanJob->done && state_->scanThread.joinable())
        finishScanJob();
    if (isScanning())
        postStatus(tarnel::Note("Scanning plugins in isolated helper processes: {0} / {1}",
                                {std::to_string(state_->scanJob->doneCount.load()),
                                 std::to_string(state_->scanJob->total.load())}));
    if (isMeasuring()) {
        reportStuckProcessing();
        // Repaint when the progress text changed, not on every tick: live measuring never ends.
        std::string progress;
        {
            std::lock_guard<std::mutex> lock(state_->measureJob->mutex);
            progress = state_->measureJob->progress;
        }
        // A job that has not said anything yet keeps the last job's text on screen.
        if (!progress.empty() && progress != state_->shownProgress) {
            // One text after another ("Measuring A: ...", "Measuring B: ..."): only that text is
            // painted again. The first text of a job after none may come with other changes.
            const bool textOnly = !state_->shownProgress.empty();
            state_->shownProgress = std::move(progress);
            frame::Host* host = ui();
            if (textOnly && host)
                host->setDirtyNamedRegion(RepaintRegion::Progress);
            else
                markDirty();
        }
    } else {
        state_->shownProgress.clear(); // the next job's first text is painted with the whole window
    }
}

bool TNPluginKelvane::wantsIdle() const
{
    if (isJobRunning() || state_->autoPreTestPending || state_->livePending || state_->heldLiveStatus)
        return true;
    if ((state_->measureJob && state_->measureThread.joinable()) || (state_->scanJob && state_->scanThread.joinable()))
        return true; // finished, to be collected
    for (const auto& chain : state_->chains)
        if (!chain.empty())
            return true;
    return mainThreadQueue_ && mainThreadQueue_->pendingCount() > 0;
}

void TNPluginKelvane::layoutUi(frame::Host& host)
{
    if (options_.layoutView)
        options_.layoutView(*this, host);
}

const AppState& TNPluginKelvane::state() const { return *state_; }

tarnel::Note TNPluginKelvane::currentStatus() const { return state_->status; }

int TNPluginKelvane::visibleBrowserRows() const { return state_->browserRowsShown; }

int TNPluginKelvane::visibleBrowserFilters() const { return state_->browserFiltersShown; }

void TNPluginKelvane::onUiClosed() { view_ = nullptr; }

void TNPluginKelvane::setView(KelvaneView* shown) { view_ = shown; }

KelvaneView* TNPluginKelvane::mainView() const { return view_; }

void TNPluginKelvane::setViewHooks(ViewHooks hooks) { state_->viewHooks = std::move(hooks); }

tarnel::host::MainExecutor TNPluginKelvane::mainThreadExecutor() const
{
    std::shared_ptr<tarnel::host::MainThreadQueue> queue = mainThreadQueue_;
    return [queue](const tarnel::host::MainJob& job) { queue->run(job); };
}

std::string TNPluginKelvane::appDataPath() const { return appDataFolder_; }

std::string TNPluginKelvane::appDataFilePath(const std::string& fileName) const
{
    if (appDataFolder_.empty())
        return {};
    return (std::filesystem::path(appDataFolder_) / fileName).string();
}

double TNPluginKelvane::inputLevel() const { return param(kInputLevel)->value(); }
double TNPluginKelvane::testFrequency() const { return param(kTestFrequency)->value(); }

std::chrono::steady_clock::time_point TNPluginKelvane::now() const
{
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

void TNPluginKelvane::postStatus(tarnel::Note note)
{
    // An outcome (or a progress the user started) stays readable: live statuses wait behind it.
    state_->outcomeHeld = true;
    state_->outcomeHeldUntil = now() + kOutcomeShownFor;
    state_->heldLiveStatus.reset();
    if (sameNote(note, state_->status))
        return; // the same words: nothing to repaint
    state_->status = std::move(note);
    markDirty();
}

void TNPluginKelvane::postLiveStatus(tarnel::Note note)
{
    if (state_->outcomeHeld && now() < state_->outcomeHeldUntil) {
        state_->heldLiveStatus = std::move(note);
        return;
    }
    state_->outcomeHeld = false;
    state_->heldLiveStatus.reset();
    if (sameNote(note, state_->status))
        return; // the same words: nothing to repaint (every live job posts its status again)
    state_->status = std::move(note);
    markDirty();
}

void TNPluginKelvane::noteUserAction()
{
    state_->outcomeHeld = false;
}

void TNPluginKelvane::markDirty()
{
    saveSessionIfChanged(); // what is shown changed: perhaps what the session holds, too
    if (frame::Host* host = ui())
        host->setDirty();
}

