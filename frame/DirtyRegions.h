#pragma once

#include "frame/Geometry.h"

#include <utility>
#include <vector>

namespace frame {

// What of the window must be repainted: all of it, or the parts given since the last paint, and the
// parts controls have named so that others can repaint just them.
class DirtyRegions {
public:
    // The whole window.
    void setAll() { all_ = true; }
    bool all() const { return all_; }
    // Only this part (window coordinates) looks different; several calls add up. Empty parts count
    // for nothing.
    void add(const Rect& region);
    bool hasRegion() const { return regionDirty_; }
    // The bounds of every part given.
    const Rect& region() const { return region_; }
    // The parts given, merged where that saves little: at most a few rectangles whose union is
    // region(). Empty when no part was given.
    std::vector<Rect> parts() const;
    // Nothing to repaint.
    void clear();

    // A named part: where it lies now.
    void setNamed(int id, const Rect& region);
    // Adds a named part; false while the part is unknown (never named, or empty).
    bool addNamed(int id);

private:
    bool all_ = true;
    bool regionDirty_ = false;
    Rect region_{};
    std::vector<Rect> parts_;
    std::vector<std::pair<int, Rect>> named_;
};

} // namespace frame
