#pragma once

#include <cstdint>

// One choice of the send or return channel menu of a hardware insert: the first channel (from 0) and
// the channel count.
struct ChannelChoice {
    std::uint32_t first = 0;
    std::uint32_t count = 1;

    friend bool operator==(const ChannelChoice& a, const ChannelChoice& b)
    {
        return a.first == b.first && a.count == b.count;
    }
    friend bool operator!=(const ChannelChoice& a, const ChannelChoice& b) { return !(a == b); }
};
