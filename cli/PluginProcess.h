#pragma once

#include <string>

namespace cli {

// Inside the plug-in helper (run-plugins): hands the command's result to the process that started
// it, whole, on a channel no plug-in finds by trying descriptor numbers. Once only; the channel is
// closed afterwards. False when it could not be handed over (a message is written then).
bool sendPluginHelperResult(const std::string& payload);

// Inside the plug-in helper: the helper ends in order with this exit code, having said why on
// standard error when it is not 0 (a watchdog, a plug-in that ended the program in a watched call).
void settlePluginHelper(int exitCode);

} // namespace cli
