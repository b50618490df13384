#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Inside the plug-in helper (run-plugins): hands the command's output and (measure) its rendered
// notes to the process that started it, whole and checked, on a channel no plug-in finds by trying
// descriptor numbers (cli/ResultHandOver.h); nothing is copied on the way. writeOutput writes the
// output into the stream it is given, straight into the channel, so a large report is never held
// whole. Once only; the channel is closed afterwards. False when it could not be handed over (a
// message is written then).
bool sendPluginHelperResult(const std::function<void(std::ostream&)>& writeOutput, std::string_view notes);
bool sendPluginHelperResult(std::string_view output, std::string_view notes);

// Inside the plug-in helper: the helper ends in order with this exit code, having said why on
// standard error when it is not 0 (a watchdog, a plug-in that ended the program in a watched call).
void settlePluginHelper(int exitCode);

// Inside the plug-in helper: the names of the command's plug-ins, in order, for the messages that
// must name them without knowing which one it was.
void namePluginsOfHelper(const std::vector<std::string>& names);

// Inside the plug-in helper: notes that `plugin`, the one called last, closed the result channel, if
// it is closed now and no plug-in was found to have closed it before.
void checkResultChannel(const std::string& plugin);

// The change to GLIBC_TUNABLES (as this process has it: `current`, or null) that the plug-in helper starts
// with: its allocator asks for large pages where the system gives them on request. A page's sample buffers
// run to tens of megabytes, each filled once; on small pages the first touch of every 4 KiB costs the
// helper more than the arithmetic on it (most of a Reverb page). A large-page setting of the user's own
// stays as it is, and so does every other tunable.
std::string helperTunables(const char* current);

// Writes a message to standard error; inside the plug-in helper, when a plug-in has closed that, leaves
// it for the command to write instead.
void sayFromPluginHelper(std::string_view text);

} // namespace cli
