#pragma once

#include "app/AudioMenuSource.h"
#include "app/ChainStage.h"
#include "app/ChannelChoice.h"
#include "app/RunRecord.h"
#include "app/StageEditor.h"
#include "app/StoredReference.h"
#include "app/ViewHooks.h"
#include "app/ViewState.h"
#include "app/ZoneKind.h"
#include "app/browser/BrowserActions.h"
#include "engine/DeepConst.h"
#include "frame/Application.h"
#include "frame/Keys.h"
#include "host/MainThreadQueue.h"
#include "host/audio/AudioIo.h"
#include "host/scan/Catalog.h"
#include "report/PageKinds.h"
#include "report/ReportModel.h"
#include "report/SetupTable.h"
#include "report/Texts.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace frame {
class Host;
struct Rect;
}
namespace tarnel {
class AudioDuplex;
}
namespace pk_io {
class RtDuplex;
}
struct AppState;
class KelvaneView;
struct MeasureJob;
struct ScanJob;
class TNPluginKelvane;

// What the application takes from its surroundings. Every field has the system's own default; tests
// give their own folder, editor windows and audio device list.
struct AppOptions {
    // The per-user folder; unset: the system's (created when missing). Empty: unknown, so the session
    // and the crash marker are neither read nor written.
    std::optional<std::string> appDataFolder;
    // Opens plug-in editor windows; empty: the editor windows of this build.
    EditorOpener openEditor;
    // Lists the audio APIs with their devices; empty: the audio library's list.
    std::function<std::vector<pk_io::AudioApiInfo>()> listAudioApis;
    // Builds the view when the window opens (and lays it out again after a resize).
    std::function<void(TNPluginKelvane&, frame::Host&)> layoutView;
    // Builds the play-and-record device of a hardware stage; empty: the audio interface (RtDuplex).
    std::function<std::shared_ptr<tarnel::AudioDuplex>(const pk_io::AudioIoConfig&, const pk_io::ChannelRoute&)>
        makeDuplex;
    // The scan helper program; unset: the one beside this executable (empty: missing).
    std::optional<std::string> scanHelper;
    // How long one process() call of a plug-in may last before the status says the measurement is stuck.
    std::chrono::steady_clock::duration processCallLimit = tarnel::host::processCallLimit;
    // The clock that times how long an outcome stays in the status line; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// The GUI application: every piece of state and logic, owned by the application frame, created before
// any window exists and destroyed after the window is gone. Everything runs on the UI thread; the
// worker threads see only their jobs. Its state (AppState) is private: the views, the shell and the
// tests read it through state() and change it through the operations below.
class TNPluginKelvane : public frame::Application,
                        public BrowserHost,
                        public StatusPoster,
                        public CatalogWriter {
    // The zone table's actions (app/ZoneTable.cpp) are operations of the application.
    friend struct ZoneTable;

public:
    static constexpr int kInputLevel = 0;    // parameter "Input Level", dBFS
    static constexpr int kTestFrequency = 1; // parameter "Test Frequency", Hz
    static constexpr std::size_t kMaxStages = 8;

    explicit TNPluginKelvane(AppOptions options = {});
    ~TNPluginKelvane() override;
    // What the quit saves, for a program that has lost its window and must end at once, without the
    // window system (its connection to the display is gone): the measurement is stopped as at the quit,
    // the plug-ins are asked for their settings under watch and the session is written, then the run
    // record is removed. No plug-in is closed and no editor window touched: the caller ends the process
    // right after (_exit), and the application object is never used again.
    void quitWithoutWindow();

    // Everything the application holds, read-only.
    const AppState& state() const;

    void OnIdle() override;
    void layoutUi(frame::Host& host) override;
    void onUiClosed() override;
    // The main view the layout built (null when the window closes); not owned.
    void setView(KelvaneView* view);
    KelvaneView* mainView() const;
    // What the dispatcher asks of the view (text entries, popup menus); the view bridge installs them.
    void setViewHooks(ViewHooks hooks);

    // ---- surroundings
    // The executor handed to every plug-in the application opens: runs the job on the UI thread. It
    // shares the queue, so a worker left running at application end gets "Application is closing".
    tarnel::host::MainExecutor mainThreadExecutor() const;
    // Runs the jobs workers queued for the UI thread (the idle handler does it first; so does every
    // wait for a worker); how many are waiting.
    void runMainThreadJobs();
    std::size_t mainThreadJobsWaiting() const;
    // The per-user folder, or empty when unknown.
    std::string appDataPath() const;
    // A file in the per-user folder, or empty when the folder is unknown.
    std::string appDataFilePath(const std::string& fileName) const;
    double inputLevel() const;
    double testFrequency() const;

    // ---- status line and repaint
    // How long the outcome of something the user did stays in the status line before a live
    // measurement's status may replace it (the next user action ends the wait early).
    static constexpr std::chrono::seconds kOutcomeShownFor{4};
    // Every status but a live measurement's: shown at once, and held against live statuses.
    void postStatus(tarnel::Note note) override;
    tarnel::Note currentStatus() const override;
    void markDirty() override;

    // ---- chains and stages (0 = A, 1 = B)
    bool loadPluginIntoChain(int chain, const tarnel::host::PluginEntry& entry,
                             const std::optional<std::string>& state, bool muted, int slot);
    void loadCatalogEntry(int chain, int slot, const tarnel::host::PluginEntry& entry) override;
    void addHardwareInsert(int chain);
    void removeStage(int chain, int index);
    void moveStage(int chain, int from, int to);
    void openStageEditor(int chain, int index);
    void invalidateChainResults(int chain);
    const StageList& chainStages(int chain) const;
    // The send and return route of a stage, or nothing when the chain has no such stage.
    std::optional<pk_io::ChannelRoute> stageRoute(int chain, int index) const;
    void refreshAudioDevices();
    pk_io::AudioIoConfig currentAudioIoConfig() const;

    // ---- setup rows of a chain as every measured page carries them
    tarnel::SetupTable describeSetup(int chain);

    // ---- session file and crash marker
    void writeSession();

    // ---- stored references
    void keepReference(const StoredReference& reference);
    // keepReference that tells: false with the path that could not be written (the per-user
    // folder unknown gives an empty path).
    bool writeReference(const StoredReference& reference, std::string& failedPath);
    void deleteReference(int index);
    void promptExportReference(int index);
    void loadReferenceCsv(const std::string& fileName);
    std::string defaultReferenceName() const;

    // ---- measurement jobs
    tarnel::MeasurementConfig measurementConfig() const;
    void measure(tarnel::PageKind page, bool live);
    void storeReference(const std::string& name);
    void detectInsertLatency(int chain, int index);
    void finishMeasureJob();
    void startLive();

    // ---- scan jobs
    void startScan(const std::vector<std::string>& folders, bool merge);

    // ---- view state and the page shown
    void fillViewState(ViewState& state);

    // ---- dispatcher
    void handleZone(ZoneKind kind, int index, KelvaneView* source, const frame::Rect& anchor, bool doubleClick);
    void applyTextEntry(TextEntryKind entryKind, int index, const std::string& text);
    void setInputLevel(double dB);
    void setTestFrequency(double hz);
    void resetZoom();
    // The x window (fractions of the plot's x range) of the page kind shown; the view reads it back
    // from the ViewState.
    void setXWindow(double lo, double hi);
    void setShowDifference(bool on);
    void setMatchLevel(bool on);
    void setShowPhase(bool on);
    void setImpulseView(ImpulseView shown);
    void setShowStaticCurve(bool on);
    // Shows a hidden series again, or hides a shown one.
    void toggleHiddenSeries(const std::string& name);
    // How many rows and filter entries the last paint of the open browser found room for (at least one each).
    void setBrowserFit(int rows, int filters);
    // Scrolls the browser's filter list (filters true) or row list by the number of rows.
    void scrollBrowserList(bool filters, int rows);
    void applyLanguage();
    // The window's one key handler (the layout installs it through the view bridge): Escape closes the
    // About overlay first; while the browser is open its own keys decide; else Escape closes an open
    // panel, then cancels a one-off measurement between audio blocks. Releases are never handled.
    bool onKey(const frame::KeyPress& key, bool isUp);
    void onSettingsMenu(int tag);
    // The plug-in stages of the session kept closed ("A2: name", the place as read), chain A first; the
    // settings menu offers to reopen each (SettingsTag::FirstReopen + its index).
    std::vector<std::string> closedStageLabels() const;
    // Opens the closed stage at that index of closedStageLabels at its place with its settings; refused
    // while a job runs. A plug-in that still cannot be opened stays closed and the status says why.
    void reopenClosedStage(int which);
    // Opens every closed stage at its place with its settings, chain A's first, in one step (refused while
    // a job runs); those that still cannot be opened, or find their chain full, stay closed. The status
    // says how many were reopened, with the reason of each that was not.
    void reopenAllClosedStages();
    // Drops the closed stage at that index of closedStageLabels, its settings with it; refused while a
    // job runs.
    void removeClosedStage(int which);
    // The closed stages of one chain, in the order of closedStageLabels, each with its index there.
    std::vector<ClosedStageRow> closedStages(int chain) const;
    void onAudioMenu(AudioSetting row, const std::vector<std::string>& values, int tag);
    void channelMenuCallback(int chain, int index, bool send, const std::vector<ChannelChoice>& options, int tag);

    // ---- plug-in browser
    std::vector<tarnel::host::PluginEntry> queryBrowserEntries() override;
    int visibleBrowserRows() const override;
    int visibleBrowserFilters() const override;
    bool writeCatalog(std::string& error) override;
    void openVst3DialogCallback(const std::string& fileName, int chain, int slot);

    // ---- jobs
    // Why the page's plots are empty or flat, or why a comparison shows no difference plot (several
    // reasons one per line); empty when nothing needs saying.
    std::string plotNoteText(const tarnel::Page& shown) const;
    bool isMeasuring() const;  // a measurement job exists and is not done
    bool isScanning() const;   // a scan job exists and is not done
    bool isJobRunning() const; // either; no side effect
    // The idle handler has work: a job to run or collect, plug-ins or hardware stages in a chain (their
    // output parameters, editors and timers), or jobs queued for the UI thread.
    bool wantsIdle() const override;
    // Stops a live measurement first, then answers like isJobRunning. Every edit asks it first.
    bool isBusy() override;
    // Cancels the measurement job, waits for it (serving the worker's UI-thread calls) and drops it.
    void stopMeasurement();


    // ---- test support: states that no user operation makes on its own (a page measured elsewhere, a
    // job already running, a mode chosen earlier, a device list from another machine). Tests and
    // benchmarks arrange them here; the program never calls these.
    void arrangeCompareMode(CompareMode mode);
    void arrangePageKind(tarnel::PageKind kind);
    void arrangePreTestShown(bool shown);
    void arrangeLivePending(bool pending);
    void arrangeAutoPreTestPending(bool pending);
    void arrangeResult(int chain, tarnel::PageKind kind, tarnel::Page page);
    void arrangeSetupRows(int chain, tarnel::PageKind kind, tarnel::SetupTable rows);
    void arrangeOpenPanel(PanelKind panel);
    void arrangeExpandedStageRow(int row);
    void arrangeAboutOpen(bool open);
    void arrangeXWindow(tarnel::PageKind kind, double lo, double hi);
    void arrangeReferences(std::vector<StoredReference> references);
    void arrangeSelectedReference(std::uint32_t index);
    void arrangePendingReferenceName(const std::string& name);
    void arrangeAudioConfig(pk_io::AudioIoConfig config);
    void arrangeAudioDevices(std::vector<pk_io::AudioApiInfo> devices);
    void arrangeDevicesProbed(bool probed);
    void arrangeLanguageSetting(const std::string& setting);
    void arrangeLanguage(tarnel::Language language);
    void arrangeThemeIndex(int index);
    void arrangeLineWidthFactor(double factor);
    void arrangeCatalog(tarnel::host::Catalog catalog);
    void arrangeBrowserOpen(bool open);
    void arrangeStage(int chain, std::unique_ptr<ChainStage> stage);
    // A hardware stage's latency as a detection at the rate would have left it.
    void arrangeStageLatency(int chain, int index, std::uint64_t roundTripSamples, std::uint32_t rate);
    // A hardware stage's insert as a job that uses the stage holds it.
    void arrangeStageInsert(int chain, int index, std::shared_ptr<tarnel::HardwareInsert> insert);
    // The plug-in of a stage, for a test that plays a worker (processing), or the user in the plug-in's
    // own window (turning a knob); null when the stage has none.
    tarnel::host::Vst3Plugin* stagePlugin(int chain, int index);
    // A job as if started: the application owns the job and its worker from now on (a null job and
    // an empty thread arrange "no job"; a worker it held before is waited for first).
    void arrangeMeasureJob(std::shared_ptr<MeasureJob> job);
    void arrangeMeasureThread(std::thread worker);
    void arrangeScanJob(std::shared_ptr<ScanJob> job);
    void arrangeScanThread(std::thread worker);

private:
    // Jobs the workers queue for the UI thread (OnIdle and the waits for a worker run them); it
    // outlives the stages whose plug-ins it serves.
    std::shared_ptr<tarnel::host::MainThreadQueue> mainThreadQueue_ = std::make_shared<tarnel::host::MainThreadQueue>();
    // Everything else the application holds (app/AppState.h): built before and destroyed after the
    // members below.
    tarnel::DeepConst<std::unique_ptr<AppState>> state_;
    KelvaneView* view_ = nullptr; // the window's only control, not owned
    // ---- internal steps of the operations above
    // The status of a finished live measurement: shown when no outcome is held, else kept until the
    // hold ends (only the newest).
    void postLiveStatus(tarnel::Note note);
    // The user did something: a held outcome may now give way to the live status.
    void noteUserAction();
    std::chrono::steady_clock::time_point now() const;
    // The Bypass button of the editor of `stage` in `chain` was toggled.
    void editorBypassCallback(int chain, const ChainStage* stage, bool bypassed);
    std::uint32_t effectiveSampleRate() const;
    // A test tone frequency kept within 20 Hz .. min(0.45 x the sample rate, 20 kHz) (the upper
    // bound wins when the two cross).
    double clampedToneHz(double hz) const;
    void readSession();
    // The first half of the quit, once: the measurement stopped (5 s at most), the plug-ins asked for
    // their settings under watch, the session written.
    void saveAtQuit();
    // The run record ("loading-plugin.txt"): written at start, before any plug-in is opened, and
    // removed after the orderly quit; a plug-in being opened, or one that fails inside a call, writes
    // its own line over it. A start that finds it knows how the last run ended (readSession).
    bool writeRunRecord(const std::string& line);
    void startRunRecord();
    void endRunRecord();
    // The run's own line (runningRecord, app/RunRecord.h), which stands while no plug-in is being opened.
    std::string runRecordText() const;
    // Writes the session now; false (and said, see sessionNotSaved) when it could not be written.
    // askPlugins: the plug-ins are asked for their settings unless a measurement uses them.
    bool saveSession(bool askPlugins);
    // Tells once, in the status line and on standard error, that the session cannot be saved.
    void sessionNotSaved(const std::string& reason);
    // The session without the plug-ins' settings: what a change of chains, stages or settings changes.
    std::string sessionShape();
    // Writes the session when the chains or a setting changed since it was last written (on every
    // change the view is told of), with the plug-ins' settings last known; saveSessionStates (the idle
    // handler) then asks the plug-ins for theirs once no measurement uses them.
    void saveSessionIfChanged();
    void saveSessionStates();
    void loadReferences();
    void promptLoadReferenceCsv();
    bool assembleChain(MeasureJob& job, int chain, tarnel::PageKind page);
    void startMeasureJob(std::shared_ptr<MeasureJob> job);
    // Tells once per job, in the status line, that a plug-in's processing has not returned for longer
    // than the limit: such a worker cannot be stopped, only left behind when the application closes.
    void reportStuckProcessing();
    void scanFolderDialogCallback(const std::string& folder);
    void finishScanJob();
    const tarnel::Page* comparisonPage();
    // The page A's page of the kind is compared with in the view mode (chain B's result or the selected
    // reference's page; null when there is none) and the name it goes by.
    struct ComparedPage {
        const tarnel::Page* page = nullptr;
        std::string name = "B";
    };
    ComparedPage comparedPage(tarnel::PageKind kind) const;
    void closePanel();
    void promptExportCsv();
    void appendSetupRows(tarnel::SetupTable& table, const tarnel::Page& page, const std::string& side,
                         const tarnel::SetupTable& rows) const;
    // Writes the page to the chosen file and posts the outcome; an empty path does nothing.
    void exportCsvFile(const std::string& path, const tarnel::Page& page, const tarnel::SetupTable& setup,
                       tarnel::Language language);
    // Asks for a ".vst3" file and loads its first class into the chain at the slot.
    void promptVst3File(int chain, int slot);
    // Escape during a one-off measurement: stops it (stopMeasurement) and says so in the status line.
    void cancelMeasurement();
    void waitForMeasureThread();
    // After a measurement job: drops the hardware inserts' open devices.
    void releaseMeasureAudio();

    // The session text; false when there is none to write (no folder, the file kept, too large).
    // askPlugins false: no plug-in is asked for anything, each stage's last known state is used.
    // withStates false: the state lines are left out (sessionShape).
    bool composeSession(std::string& text, bool askPlugins, bool withStates = true);
    // The user changed the chain: the session stages it kept unopened go (see keptStages_).
    void dropKeptStages(int chain);

    std::optional<std::uint64_t> comparisonKey_; // the inputs of shownComparison
    // A plug-in stage of the session that this start did not open (its plug-in crashed, ended or hung
    // the last run, or its module cannot be opened now): its lines are written back unchanged at its
    // place while the user leaves its chain as it is.
    struct KeptStage {
        std::size_t position = 0; // its index in the chain as read
        std::vector<std::pair<std::string, std::string>> fields; // "muted", "module", "class", "state"
    };
    std::array<std::vector<KeptStage>, 2> keptStages_;
    // Ends the program when a plug-in does not return to this thread (TNPluginKelvane.cpp).
    std::unique_ptr<class MainThreadWatch> mainThreadWatch_;
    // Why the run record could not be written at start (empty: it was).
    std::string runRecordError_;
    // The last run ended without anything seen of it: this run's record names the plug-ins it opened
    // from the session, so the same end once more keeps them closed.
    bool runRecordAgain_ = false;
    std::vector<RecordedPlugin> runRecordOpened_;
    // The session as last written (sessionShape), and why it could not be written (empty: it was).
    std::string savedShape_;
    std::string unsavedReason_;
    // Changes are written from the end of the start to the beginning of the quit; not while writing.
    bool sessionLive_ = false;
    bool savingSession_ = false;
    // The chains changed or an editor closed: the plug-ins' settings are written once no measurement
    // uses them.
    bool statesToSave_ = false;
    // The session file could not be read nor moved aside: it is never written over in this run.
    bool keepSessionFile_ = false;
    bool quitSaved_ = false; // saveAtQuit ran
    std::string appDataFolder_;
    AppOptions options_;
};

// A play-and-record device for a hardware stage's route with the given Audio I/O settings.
std::shared_ptr<pk_io::RtDuplex> makeRtDuplex(pk_io::AudioIoConfig config, pk_io::ChannelRoute route);

// The status text of a hardware stage at the effective sample rate, rendered in the language.
std::string hardwareStageStatus(const ChainStage& stage, std::uint32_t rate, tarnel::Language language);

