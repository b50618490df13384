/*
 * Turns a module argument into a PluginEntry: splitModuleSpec splits MODULE@CLASS text itself,
 * while readModuleArgument takes the class ID from the "--class" option.
 */
#include "cli/ModuleSpec.h"

namespace cli {

tarnel::host::PluginEntry splitModuleSpec(const std::string& argument)
{
    tarnel::host::PluginEntry entry;
    const std::size_t at = argument.rfind('@');
    // "fx.vst3@abc" gives path "fx.vst3" and class "abc"; "a@b/fx.vst3" stays whole because a "/"
    // follows the "@", and "@abc" stays whole because its "@" is first.
    if (at != std::string::npos && at != 0 && argument.find_first_of("/\\", at + 1) == std::string::npos) {
        entry.modulePath = argument.substr(0, at);
        entry.classId = argument.substr(at + 1);
    } else {
        entry.modulePath = argument;
    }
    return entry;
}

tarnel::host::PluginEntry readModuleArgument(const CommandLine& line)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = line.positionals.front();
    entry.classId = line.optionValue("--class", "");
    return entry;
}

} // namespace cli
