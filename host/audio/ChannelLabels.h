#pragma once

#include <cstdint>
#include <string>

namespace pk_io {

// "Out 3" for one channel, "Out 3/4" for a pair; channels are numbered from 0, labels from 1.
std::string sendChannelLabel(std::uint32_t first, std::uint32_t count);
// The same with "In ".
std::string returnChannelLabel(std::uint32_t first, std::uint32_t count);

} // namespace pk_io
