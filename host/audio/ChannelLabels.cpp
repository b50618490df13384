#include "host/audio/ChannelLabels.h"

namespace pk_io {

namespace {

std::string label(const char* prefix, std::uint32_t first, std::uint32_t count)
{
    // Widened so that the highest channel numbers do not wrap around.
    const std::uint64_t one = std::uint64_t{first} + 1;
    std::string text = prefix;
    text += std::to_string(one);
    if (count >= 2) {
        text += '/';
        text += std::to_string(one + 1);
    }
    return text;
}

} // namespace

std::string sendChannelLabel(std::uint32_t first, std::uint32_t count) { return label("Out ", first, count); }

std::string returnChannelLabel(std::uint32_t first, std::uint32_t count) { return label("In ", first, count); }

} // namespace pk_io
