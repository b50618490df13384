#pragma once

#include <cstdint>
#include <string>

namespace cli {

// std::stod in the C locale: leading blanks skipped, the longest leading number used, trailing
// text ignored. Throws std::invalid_argument "invalid stod argument" when there is no number and
// std::out_of_range "stod argument out of range" when it does not fit a double.
double parseDouble(const std::string& text);

// std::stoul, limited to 32 bits. Throws std::invalid_argument "invalid stoul argument" and
// std::out_of_range "stoul argument out of range".
std::uint32_t parseUnsigned32(const std::string& text);

} // namespace cli
