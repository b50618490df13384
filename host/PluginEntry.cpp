#include "host/PluginEntry.h"

namespace tarnel::host {

std::string PluginEntry::displayName() const
{
    if (vendor.empty())
        return name;
    return name + " (" + vendor + ")";
}

} // namespace tarnel::host
