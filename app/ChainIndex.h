#pragma once

#include <cstddef>

// Chains are numbered with ints (0 and 1) in the views, the session and the menus; the per-chain arrays
// (the stages, a job's chains) take a size. chainAt is that one conversion; callers check the number.
template <typename PerChain>
decltype(auto) chainAt(PerChain& perChain, int chain)
{
    return perChain[static_cast<std::size_t>(chain)];
}
