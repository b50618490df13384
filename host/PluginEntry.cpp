/*
 * Builds an entry's shown name and spots instruments by a case-sensitive search of its
 * sub-category text.
 */
#include "host/PluginEntry.h"

namespace tarnel::host {

std::string PluginEntry::displayName() const
{
    if (vendor.empty())
        return name;
    return name + " (" + vendor + ")";
}

bool PluginEntry::isInstrument() const
{
    return subcategories.find("Instrument") != std::string::npos;
}

} // namespace tarnel::host
