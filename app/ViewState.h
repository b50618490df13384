#pragma once

#include "app/browser/BrowserModel.h"
#include "KelvaneVersion.h"
#include "report/ReportModel.h"
#include "report/Texts.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Parts of the main window the application repaints on their own (frame::Host named regions): the
// view records where each lies at every full paint.
namespace RepaintRegion {
constexpr int Progress = 1; // the measurement progress text at the right of the bottom row
}

// The popover that is open under the top bar (at most one).
enum class PanelKind : std::int32_t { None = 0, ChainA = 1, ChainB = 2, References = 3, AudioIo = 4 };

// What the plot area compares chain A with (the session stores the value).
enum class CompareMode : std::int32_t { AOnly = 0, AAndB = 1, AAndReference = 2 };

// What the Impulse page shows besides its plots (the session stores the value).
enum class ImpulseView : std::int32_t { Off = 0, Waterfall = 1, Spectrogram = 2 };

// The text entries the main view opens.
enum class TextEntryKind : std::int32_t { StageName = 1, ReferenceName = 2, NewReferenceName = 3 };

// One chain stage as shown.
struct StageRow {
    std::string name;
    bool isHardware = false;
    bool muted = false;
    std::string sendText;   // hardware only
    std::string returnText; // hardware only
    std::string statusText; // hardware only
    bool latencyCurrent = false;
    std::string badge; // plug-in only: "MONO", "STEREO" or "M→S"
};

// A plug-in stage of the session kept closed (it failed, or was open when the program ended without its
// quit): its name and its place in the chain as read; `which` is its index among every closed stage,
// chain A's first, as the reopen and remove zones carry it.
struct ClosedStageRow {
    std::string name;
    std::size_t position = 0;
    int which = 0;
};

// One chain as shown.
struct ChainView {
    std::vector<StageRow> rows;
    std::vector<ClosedStageRow> closed;
    std::string latencyText;
    std::string precisionText;
    std::string layoutText;
};

// One stored reference as shown.
struct ReferenceRow {
    std::string name;
    std::string when;
    std::string pagesText;
    bool selected = false;
};

// The maker's web address that the About overlay shows and its link opens.
inline constexpr const char* makerWebAddress = "https://tarnel-audio.com";

// What the About overlay shows.
struct AboutInfo {
    std::string versionText;
    std::string buildDate;
    std::string pluginFormat = "VST3";
    std::string osName = "macOS";
    tarnel::Language language = tarnel::Language::English;
};

// The per-frame snapshot of the application that the view paints. The application fills a
// default-constructed one on every paint; the view then adds its own input state (pointer, row drag,
// notes scroll). Painters read nothing else.
struct ViewState {
    tarnel::Language language = tarnel::Language::English;
    std::string languageName = "English";
    std::string versionText = std::string("V") + tarnel::kelvaneVersion;
    tarnel::PageKind pageKind = tarnel::PageKind::Frequency;
    CompareMode viewMode = CompareMode::AAndB;
    bool showDifference = true;
    bool matchLevel = true;
    bool showPhase = false;
    ImpulseView impulseView = ImpulseView::Off;
    double xLo = 0.0, xHi = 1.0;
    bool showStaticCurve = false;
    bool tooltipsOn = true;
    int themeIndex = 0;            // into the colour theme table; out of range reads as the first
    float curveWidthFactor = 1.0f; // multiplies every curve width of the plots
    std::set<std::string> hiddenSeries;
    AboutInfo about;
    bool aboutOpen = false;
    double levelDbfs = -18.0;
    double toneHz = 1000.0;
    ChainView chainA, chainB;
    std::vector<ReferenceRow> references;
    std::string pendingReferenceName;
    std::string driverText;
    std::string outputText;
    std::string inputText;
    std::string audioHelpText;
    std::string hardwareOverviewText;
    int sampleRate = 48000;
    int bufferFrames = 256;
    bool devicesResolved = false;
    bool followsInterfaceRate = true;
    PanelKind openPanel = PanelKind::None;
    int expandedStageRow = -1;
    int dragRow = -1;
    float dragY = 0.0f;
    const tarnel::Page* page = nullptr; // not owned
    std::string emptyPageText;
    bool emptyPageStopped = false; // the text says why the page's last measurement stopped
    // Why the shown page's plots are empty or flat (or why a comparison has no difference plot),
    // said in the plot itself; empty when the curves speak for themselves.
    std::string plotNoteText;
    std::string progressText;
    std::string statusText;
    bool busy = false;
    bool canExport = false;
    bool canStore = false;
    bool hasPluginStage = false;
    bool preTestShown = false;
    bool detectingLatency = false;
    float hoverX = -1.0f, hoverY = -1.0f; // pointer position; -1, -1 when outside the window
    bool popupMenuOpen = false;           // a popup menu is open over the window (no tooltip then)
    float notesScroll = 0.0f;
    bool liveActive = false;
    float scanFraction = -1.0f;
    BrowserState browser; // a copy of the application's browser state; closed by default
};
