#pragma once

#include <string>

namespace tarnel::host {

// Absolute path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string executablePath();

// Folder of the running executable; empty when it cannot be determined.
std::string executableFolder();

// The per-user folder: $XDG_CONFIG_HOME/Tarnel Audio/TN Plugin Kelvane, else
// $HOME/.config/Tarnel Audio/TN Plugin Kelvane. Created with its missing parents when absent
// (a failure to create it is ignored). Empty when neither variable is set.
std::string appDataFolder();

} // namespace tarnel::host
