#pragma once

#include <string>

namespace tarnel::host {

// One plug-in class of a module, as the catalog and the opening code know it. UTF-8.
struct PluginEntry {
    std::string modulePath;    // the ".vst3" module as given to the module loader
    std::string classId;       // 32 upper-case hex digits; empty: the module's first effect class
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::string subcategories; // joined with "|"

    // name, or name + " (" + vendor + ")" when there is a vendor.
    std::string displayName() const;
    // An instrument class ("Instrument" among its sub-categories): listed by a scan, never offered
    // or opened as an effect.
    bool isInstrument() const;

    // Entries are plain values: equal when every field is.
    bool operator==(const PluginEntry&) const = default;
};

} // namespace tarnel::host
