/*
 * Wraps listAudioClasses so that any exception thrown while loading a module becomes error text
 * with an empty list, instead of leaving the call.
 */
#include "host/scan/ModuleExamination.h"

#include "host/vst3/Vst3Plugin.h"

#include <exception>

namespace tarnel::host {

std::vector<PluginEntry> examineModule(const std::string& modulePath, std::string& error)
{
    try {
        return listAudioClasses(modulePath, error);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error while loading plugin";
    }
    return {};
}

} // namespace tarnel::host
