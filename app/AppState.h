#pragma once

#include "app/ChainStage.h"
#include "engine/DeepConst.h"
#include "app/MeasureJob.h"
#include "app/ScanJob.h"
#include "app/StoredReference.h"
#include "app/ViewHooks.h"
#include "app/ViewState.h"
#include "app/browser/BrowserActions.h"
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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class KelvaneView;

// The application's state, in the order the application declares it (and so builds and destroys it).
// The application keeps it private and changes it only through its operations; views, the shell and
// tests read it through TNPluginKelvane::state().
struct AppState {
    ViewHooks viewHooks;
    PluginBrowser browser;
    int browserRowsShown = 14;    // what the last paint found room for
    int browserFiltersShown = 14;
    tarnel::host::Catalog catalog;
    std::array<StageList, 2> chains;
    tarnel::DeepConst<std::shared_ptr<MeasureJob>> measureJob;
    std::thread measureThread;
    tarnel::DeepConst<std::shared_ptr<ScanJob>> scanJob;
    std::thread scanThread;
    bool livePending = false;
    tarnel::PageKind pageKind = tarnel::PageKind::Frequency;
    bool preTestShown = false;
    bool autoPreTestPending = false;
    std::array<std::map<tarnel::PageKind, tarnel::Page>, 2> results;
    std::array<std::map<tarnel::PageKind, tarnel::SetupTable>, 2> setupRows;
    // Why the last measurement of a page stopped ("{0} stopped: {1}"), shown where its plots would be
    // until the page is measured or a chain changes.
    std::map<tarnel::PageKind, tarnel::Note> pageErrors;
    std::optional<tarnel::Page> shownComparison;
    int comparisonBuilds = 0; // how often comparisonPage compared two pages (it keeps its last result)
    std::string shownProgress; // the measurement progress text of the last paint request
    CompareMode viewMode = CompareMode::AAndB; // "A only", "A + B", "A + Reference"
    bool showDifference = true;
    bool matchLevel = true;
    ImpulseView impulseView = ImpulseView::Off;
    bool showPhase = false;
    bool showStaticCurve = false;
    std::set<std::string> hiddenSeries;
    bool tooltipsOn = true;
    std::array<std::pair<double, double>, tarnel::pageKindCount> xRanges{}; // the x window of each page kind
    std::vector<StoredReference> references;
    std::uint32_t selectedReference = 0;
    std::string pendingReferenceName;
    pk_io::AudioIoConfig audioConfig;
    std::vector<pk_io::AudioApiInfo> audioDevices;
    bool devicesProbed = false;
    std::string languageSetting = "sys";
    tarnel::Language language = tarnel::Language::English;
    tarnel::Language systemLanguage = tarnel::Language::English;
    PanelKind openPanel = PanelKind::None;
    std::int32_t expandedStageRow = -1;
    bool aboutOpen = false;
    tarnel::Note status;
    bool outcomeHeld = false; // the status is an outcome that live statuses wait for
    std::chrono::steady_clock::time_point outcomeHeldUntil{};
    std::optional<tarnel::Note> heldLiveStatus; // the newest live status while an outcome is held
    // Colour theme index (0..5) and curve line-width factor that the views paint with; stored here so
    // the session keeps them.
    int themeIndex = 0;
    double lineWidthFactor = 1.0;

    // The dialogs' file-name and folder strings, kept while a dialog may run.
    std::string exportFileName, exportFolder;
    std::string referenceFileName, referenceFolder;
    std::string importFileName, importFolder;
    std::string scanFolderPath;
    std::string vst3FileName, vst3Folder;
};
