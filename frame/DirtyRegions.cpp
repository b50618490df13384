/*
 * Collects the rectangles to repaint since the last paint, keeping both the raw list and its
 * running bounding box. The list is merged into a few rectangles only when parts() asks for it.
 * Named parts let a control queue its last known rectangle by id, and clear() leaves them in place
 * so they survive each paint.
 */
#include "frame/DirtyRegions.h"

#include <algorithm>
#include <cstddef>

namespace frame {

void DirtyRegions::add(const Rect& region)
{
    // Empty or negative sizes are dropped before they can widen the bounding box.
    if (region.w <= 0 || region.h <= 0)
        return;
    parts_.push_back(region);
    // The first part sets the bounds outright, because region_ holds only a zero rectangle until
    // then.
    if (!regionDirty_) {
        region_ = region;
        regionDirty_ = true;
        return;
    }
    region_ = Rect::fromEdges(std::min(region_.x, region.x), std::min(region_.y, region.y),
                              std::max(region_.right(), region.right()), std::max(region_.bottom(), region.bottom()));
}

void DirtyRegions::setNamed(int id, const Rect& region)
{
    for (auto& [known, rect] : named_)
        if (known == id) {
            rect = region;
            return;
        }
    named_.emplace_back(id, region);
}

bool DirtyRegions::addNamed(int id)
{
    for (const auto& [known, rect] : named_)
        if (known == id && rect.w > 0 && rect.h > 0) {
            add(rect);
            return true;
        }
    return false;
}

std::vector<Rect> DirtyRegions::parts() const
{
    // Two parts become one while their union costs little more than both (neighbouring positions of
    // one read-out line, say), and the two cheapest to join while there are more than four.
    const auto area = [](const Rect& r) { return std::max(r.w, 0.0f) * std::max(r.h, 0.0f); };
    const auto join = [](const Rect& a, const Rect& b) {
        return Rect::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()),
                               std::max(a.bottom(), b.bottom()));
    };
    std::vector<Rect> parts = parts_;
    for (;;) {
        std::size_t bestI = 0, bestJ = 0;
        float bestCost = 0.0f;
        bool found = false;
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                // Cost is the area the union covers beyond both parts, and overlapping parts can
                // make it negative; e.g. 10x10 at (0,0) and 10x10 at (10,0) give a 20x10 union of
                // 200 minus 100 and 100, cost 0, so they are joined.
                const float cost = area(join(parts[i], parts[j])) - area(parts[i]) - area(parts[j]);
                if (!found || cost < bestCost) {
                    bestI = i, bestJ = j, bestCost = cost;
                    found = true;
                }
            }
        // Stops when fewer than two parts are left, or when the cheapest join would add more than
        // 4096 px² and at most four parts remain; above four parts, joins go on whatever they
        // cost.
        if (!found || (bestCost > 4096.0f && parts.size() <= 4))
            break;
        parts[bestI] = join(parts[bestI], parts[bestJ]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bestJ));
    }
    return parts;
}

void DirtyRegions::clear()
{
    all_ = false;
    regionDirty_ = false;
    region_ = Rect{};
    parts_.clear();
}

} // namespace frame
