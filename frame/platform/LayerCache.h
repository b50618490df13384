#pragma once

// Off-screen layers of the window's drawing that stay the same from one frame to the next (the
// plotted curves): a layer is drawn once into a GL frame buffer, with a NanoVG context of its own,
// and then painted as one image until its key changes. A hover repaint then costs a textured
// rectangle instead of tens of thousands of stroked points. UI thread only, while the window paints.

#include <nanovg.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace frame {

class LayerCache {
public:
    // windowVg: the window's NanoVG context (GL 2 back end), whose GL context is current while painting.
    explicit LayerCache(NVGcontext* windowVg);
    ~LayerCache();
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    // Paints layer `slot` over the whole pixels x, y, w, h of the window (within the window's frame).
    // When the slot holds a layer of this key and size it is painted as it is; otherwise `draw`
    // first renders it, in window coordinates, into the layer (transparent where it draws nothing).
    // False when no layer could be made: the caller then draws directly.
    bool paint(std::uint64_t slot, std::uint64_t key, int x, int y, int w, int h,
               const std::function<void(NVGcontext*)>& draw);
    // After the window's frame: layers that were not painted in it are released.
    void endFrame();
    // Releases every layer (before the window's NanoVG context goes).
    void clear();
    // How many layers were drawn (rather than reused) since the cache was made.
    int renders() const { return renders_; }

private:
    struct Layer;
    NVGcontext* windowVg_;
    NVGcontext* layerVg_ = nullptr;
    bool failed_ = false;
    std::map<std::uint64_t, std::unique_ptr<Layer>> layers_;
    int renders_ = 0;
};

// The layer cache of the window that is painting now; null outside a paint and without a real window
// (drawing code then draws everything directly).
LayerCache* activeLayerCache();
void setActiveLayerCache(LayerCache* cache);

} // namespace frame
