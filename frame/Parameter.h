#pragma once

#include <atomic>
#include <string>

namespace frame {

// One value of the application with a name, a range and a default. The value is stored atomically,
// so worker threads may read it while the UI thread sets it. Setting clamps to the range; the step is
// a hint for controls (values are not snapped to it).
class Parameter {
public:
    Parameter() = default;
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    void initDouble(const std::string& name, double defaultValue, double minValue, double maxValue,
                    double step, const std::string& unit);

    void set(double v);
    double value() const { return value_.load(std::memory_order_relaxed); }
    void setToDefault() { set(default_); }

    const std::string& name() const { return name_; }
    const std::string& unit() const { return unit_; }
    double defaultValue() const { return default_; }
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double step() const { return step_; }

private:
    std::string name_;
    std::string unit_;
    double default_ = 0, min_ = 0, max_ = 1, step_ = 0.001;
    std::atomic<double> value_{0};
};

} // namespace frame
