/*
 * Keeps a named parameter's range and default, and clamps every value written through set() into
 * [min, max] before a relaxed atomic store.
 */
#include "frame/Parameter.h"

#include <algorithm>
#include <cmath>

namespace frame {

void Parameter::initDouble(const std::string& name, double defaultValue, double minValue, double maxValue,
                           double step, const std::string& unit)
{
    name_ = name;
    unit_ = unit;
    // Bounds given in reverse are accepted: min 5 and max 1 become the range [1, 5].
    min_ = std::min(minValue, maxValue);
    max_ = std::max(minValue, maxValue);
    step_ = step;
    default_ = std::clamp(defaultValue, min_, max_);
    value_.store(default_, std::memory_order_relaxed);
}

void Parameter::set(double v)
{
    if (std::isnan(v))
        return; // a NaN would poison every reader; keep the old value
    value_.store(std::clamp(v, min_, max_), std::memory_order_relaxed);
}

} // namespace frame
