#pragma once

#include "host/PluginEntry.h"

#include <string>
#include <vector>

namespace tarnel::host {

// Loads a module in this process and lists its audio effect classes in the factory's order;
// when the list is empty, error says why. Exceptions thrown by the module become the error text.
std::vector<PluginEntry> examineModule(const std::string& modulePath, std::string& error);

} // namespace tarnel::host
