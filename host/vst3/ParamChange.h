#pragma once

#include <cstdint>
#include <string>

namespace tarnel::host {

// A parameter value travelling between host, processor and edit controller.
struct ParamChange {
    std::uint32_t id = 0;
    double value = 0.0; // normalised 0..1
};

// One parameter of a plug-in's edit controller.
struct ParameterEntry {
    std::uint32_t id = 0;
    std::string title;
    std::string units;
    std::string displayText; // empty when the controller gives none
    double value = 0.0;      // normalised
    bool readOnly = false;
    bool hidden = false;
};

} // namespace tarnel::host
