#include "host/ModuleExamination.h"

#include <exception>

namespace tarnel::host {

std::vector<PluginEntry> examineModule(const std::string& modulePath, std::string& error)
{
    (void)modulePath;
    // The module loader is not part of this build yet.
    error = "Module could not be loaded";
    return {};
}

} // namespace tarnel::host
