// The measure and params commands as the helper process runs them (cli/PluginProcess.cpp): VST3
// plug-ins opened in this process, on the main thread; the result goes back to the command's own
// process, which writes it.

#include "cli/Commands.h"
#include "cli/ModuleSpec.h"
#include "cli/NumberParsing.h"
#include "cli/PluginProcess.h"
#include "cli/ReportOutput.h"
#include "engine/Chain.h"
#include "host/PluginCall.h"
#include "host/vst3/Vst3Plugin.h"
#include "report/PageBuilder.h"
#include "report/StereoPage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace cli {

namespace {

constexpr std::size_t maxPlugins = 8;

void writeError(const std::string& text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    sayFromPluginHelper(text);
}

// The plug-in named by its module argument, opened as the command asks; on failure the error says why,
// and out of memory in a plug-in call (std::bad_alloc) names the call.
std::unique_ptr<tarnel::host::Vst3Plugin> openPlugin(const tarnel::host::PluginEntry& request,
                                                     tarnel::host::PluginOptions options, std::string& error)
{
    const std::uint64_t escapedBefore = tarnel::host::lastEscapedPluginCall().count;
    auto plugin = tarnel::host::openVst3Plugin(request, error, std::move(options));
    const tarnel::host::EscapedPluginCall escaped = tarnel::host::lastEscapedPluginCall();
    if (!plugin && error == std::bad_alloc().what() && escaped.count != escapedBefore)
        error = "out of memory during " + escaped.call + " (" + error + ")";
    if (plugin)
        checkResultChannel(plugin->entry().name);
    return plugin;
}

// The eight rows that describe one plug-in stage.
void appendStageRows(tarnel::SetupTable& rows, const std::string& prefix, const tarnel::host::Vst3Plugin& plugin)
{
    const tarnel::host::PluginEntry& entry = plugin.entry();
    rows.push_back({prefix + "DUT", entry.name});
    rows.push_back({prefix + "Vendor", entry.vendor});
    rows.push_back({prefix + "Version", entry.version});
    rows.push_back({prefix + "Category", entry.subcategories});
    rows.push_back({prefix + "Module", entry.modulePath});
    rows.push_back({prefix + "Class", entry.classId});
    rows.push_back({prefix + "Channels", std::to_string(plugin.inputChannels()) + " in / " +
                                             std::to_string(plugin.outputChannels()) + " out"});
    rows.push_back({prefix + "Processing", std::string(plugin.uses64BitSamples() ? "64-bit" : "32-bit") +
                                               (plugin.isOffline() ? ", offline" : ", realtime")});
}

// One row per parameter that is not hidden.
void appendParameterRows(tarnel::SetupTable& rows, const std::string& prefix, tarnel::host::Vst3Plugin& plugin)
{
    for (const tarnel::host::ParameterEntry& p : plugin.parameters()) {
        if (p.hidden)
            continue;
        char normalized[64];
        std::snprintf(normalized, sizeof normalized, "%.*f", 6, p.value);
        std::string value = p.displayText;
        if (!p.units.empty())
            value += " " + p.units;
        value += " (normalized " + std::string(normalized) + ")";
        rows.push_back({prefix + "Parameter " + std::to_string(p.id) + " " + p.title, value});
    }
}

// Watches every call into the plug-ins while a command uses them (opening, preparing, processing,
// state and parameter queries, teardown): when one lasts longer than its limit (host::PluginCall),
// the plug-in will not come back, and the main thread that waits for it can neither be woken nor
// unwound. The watchdog then says which plug-in and which call on standard error and ends the program
// with exit code 1. Once the report is out (reportWritten), teardown has a few seconds only. While it
// watches, a plug-in that ends the program (exit()) ends it with a message and exit code 1 as well.
class PluginWatchdog {
public:
    PluginWatchdog() : thread([this] { watch(); })
    {
        static const bool exitGuard = [] { return std::atexit(onExit) == 0; }();
        (void)exitGuard;
        watching.store(true);
    }
    ~PluginWatchdog()
    {
        watching.store(false);
        stopping.store(true);
        tarnel::host::wakePluginCallWatches();
        thread.join();
    }
    PluginWatchdog(const PluginWatchdog&) = delete;
    PluginWatchdog& operator=(const PluginWatchdog&) = delete;

    // From now on a call may last teardownLimit at most.
    void reportWritten()
    {
        afterReport.store(true);
        tarnel::host::wakePluginCallWatches();
    }

private:
    static constexpr std::chrono::seconds teardownLimit{5};

    // Sleeps until a call begins on any thread and then until the earliest deadline of those running:
    // while the plug-ins are not called, or process block after block well within their limit, it
    // hardly wakes.
    void watch()
    {
        const auto atMost = [this] {
            return afterReport.load() ? std::chrono::steady_clock::duration(teardownLimit)
                                      : std::chrono::steady_clock::duration::max();
        };
        const auto stop = [this] { return stopping.load(); };
        if (const auto overdue = tarnel::host::waitForOverduePluginCallOn(std::thread::id(), atMost, stop))
            giveUp(*overdue, afterReport.load());
    }

    [[noreturn]] static void giveUp(const tarnel::host::PluginCallInfo& call, bool late)
    {
        const auto limit = late ? std::chrono::duration_cast<std::chrono::seconds>(teardownLimit).count()
                                : std::chrono::duration_cast<std::chrono::seconds>(call.limit).count();
        const std::string what = call.call == "process" ? std::string("processing") : call.call;
        const std::string text = "Error: " + call.plugin + " did not return from " + what + " within " +
                                 std::to_string(limit) + " s; " +
                                 (late ? "the report was written" : "measurement abandoned") + "\n";
        writeStraight(text);
        settlePluginHelper(1);
        std::_Exit(1);
    }

    // A plug-in called exit() while the command used it: the report is not whole, or not written.
    static void onExit()
    {
        if (!watching.load())
            return;
        const auto call = tarnel::host::longestPluginCall();
        writeStraight(call ? "Error: " + call->plugin + " ended the program during " + call->call +
                                 "; measurement abandoned\n"
                           : std::string("Error: a plugin ended the program; measurement abandoned\n"));
        settlePluginHelper(1);
        std::_Exit(1);
    }

    // Written straight to the descriptor: the stuck thread may hold a stdio lock.
    static void writeStraight(const std::string& text) { sayFromPluginHelper(text); }

    static inline std::atomic<bool> watching{false};
    std::atomic<bool> afterReport{false};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

} // namespace

int checkMeasureUsage(const CommandLine& line, tarnel::PageKind& kind)
{
    if (line.positionals.empty())
        return printUsage();
    if (line.positionals.size() > maxPlugins) {
        writeError("A chain holds at most " + std::to_string(maxPlugins) + " plugins\n");
        return 2;
    }
    kind = tarnel::PageKind::Frequency;
    const std::vector<std::string> pages = line.optionValues("--page");
    if (!tarnel::parsePageKind(pages.empty() ? std::string() : pages.front(), kind))
        return printUsage();
    return 0;
}

int measureWithPlugins(const CommandLine& line)
{
    tarnel::PageKind kind = tarnel::PageKind::Frequency;
    if (const int refused = checkMeasureUsage(line, kind); refused != 0)
        return refused;

    const bool offline = line.hasOption("--offline");
    PluginWatchdog watchdog; // outlives the plug-ins: their teardown is watched too
    std::vector<std::unique_ptr<tarnel::host::Vst3Plugin>> plugins;
    for (std::size_t i = 0; i < line.positionals.size(); ++i) {
        const std::string& argument = line.positionals[i];
        tarnel::host::PluginEntry request = splitModuleSpec(argument);
        if (i == 0 && request.classId.empty())
            request.classId = line.optionValue("--class", "");
        tarnel::host::PluginOptions options;
        options.offline = offline;
        std::string error;
        auto plugin = openPlugin(request, std::move(options), error);
        if (!plugin) {
            writeError("Could not load " + argument + ": " + error + "\n");
            return 1;
        }
        plugins.push_back(std::move(plugin));
    }
    std::vector<std::string> names;
    for (const auto& plugin : plugins)
        names.push_back(plugin->entry().name);
    namePluginsOfHelper(names);

    const std::vector<std::string> settings = line.optionValues("--set");
    std::vector<tarnel::host::ParameterEntry> known;
    if (!settings.empty())
        known = plugins.front()->parameters();
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            writeError("--set expects ID=VALUE\n");
            return 2;
        }
        const double value = parseDouble(setting.substr(equals + 1));
        const std::uint32_t id = parseUnsigned32(setting.substr(0, equals));
        // A typo in the ID would otherwise pass unnoticed: the plug-in ignores an ID it does not have.
        if (std::none_of(known.begin(), known.end(), [id](const tarnel::host::ParameterEntry& p) { return p.id == id; })) {
            writeError("Ignoring --set for unknown parameter " + std::to_string(id) + "\n");
            continue;
        }
        // A value that is not a finite number is refused here (std::invalid_argument).
        plugins.front()->setParameter(id, value);
    }

    const tarnel::MeasurementConfig config = configFromOptions(line);
    tarnel::Page page;
    // The page analyses output channel 1; a second output that stays silent is said on it.
    if (plugins.size() == 1) {
        page = tarnel::measurePage(kind, *plugins.front(), config, tarnel::CancelCheck());
        tarnel::noteSilentSecondOutput(page, *plugins.front(), config, tarnel::CancelCheck());
    } else {
        tarnel::Chain chain;
        for (auto& plugin : plugins)
            chain.addStage(plugin.get(), plugin->entry().name, false);
        page = tarnel::measurePage(kind, chain, config, tarnel::CancelCheck());
        tarnel::noteSilentSecondOutput(page, chain, config, tarnel::CancelCheck());
    }
    addCommandLineHints(page, config);
    for (auto& plugin : plugins)
        plugin->deliverOutputParameters();

    auto prefixOf = [&](std::size_t i) {
        return plugins.size() > 1 ? "Stage " + std::to_string(i + 1) + " " : std::string();
    };
    tarnel::SetupTable rows;
    for (std::size_t i = 0; i < plugins.size(); ++i)
        appendStageRows(rows, prefixOf(i), *plugins[i]);
    for (const tarnel::SetupRow& row : configSetupRows(config))
        rows.push_back(row);
    for (std::size_t i = 0; i < plugins.size(); ++i)
        appendParameterRows(rows, prefixOf(i), *plugins[i]);
    // The report goes into the result's channel as it is written, never held whole here.
    const std::string notes = renderNotes(line, page);
    const auto writeOut = [&](std::ostream& out) { writeReport(line, page, std::move(rows), out); };
    const int result = sendPluginHelperResult(writeOut, notes) ? 0 : 1;
    watchdog.reportWritten();
    return result;
}

int listParameters(const CommandLine& line)
{
    if (line.positionals.empty())
        return printUsage();
    PluginWatchdog watchdog;
    std::string error;
    auto plugin = openPlugin(readModuleArgument(line), tarnel::host::PluginOptions(), error);
    if (!plugin) {
        writeError("Could not load plugin: " + error + "\n");
        return 1;
    }
    namePluginsOfHelper({plugin->entry().name});
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (const tarnel::host::ParameterEntry& p : plugin->parameters()) {
        out << p.id << '\t' << p.title << '\t' << p.displayText;
        if (!p.units.empty())
            out << ' ' << p.units;
        out << '\t' << p.value;
        if (p.readOnly)
            out << "\tread-only";
        if (p.hidden)
            out << "\thidden";
        out << '\n';
    }
    const std::string list = out.str();
    if (!sendPluginHelperResult(list, {}))
        return 1;
    watchdog.reportWritten();
    return 0;
}

} // namespace cli
