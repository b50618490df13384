/*
 * Keeps rarely changing drawing in off-screen layers, one per slot. Each layer is a GL frame
 * buffer whose colour target is a NanoVG image of the window's context. paint renders a layer
 * again, using a second NanoVG context, only when its key is new or its size changed, then fills
 * the rectangle with the image. endFrame drops the layers that were not painted since the previous
 * call. After the first failure to make a frame buffer or the second context, every paint returns
 * false.
 */
#include "frame/platform/LayerCache.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#define NANOVG_GL2 1
#include <nanovg_gl.h>

namespace frame {

namespace {

// A plain global with no locking, set around a paint on the UI thread.
LayerCache* active = nullptr;

} // namespace

// Owns the layer's GL objects and its image, and frees them on destruction, so it must go while
// the GL context is current.
struct LayerCache::Layer {
    NVGcontext* windowVg = nullptr;
    int image = 0; // an image of the window's context over the frame buffer's texture
    GLuint fbo = 0;
    GLuint stencil = 0;
    int w = 0, h = 0;
    // Compared with the caller's key; valid stays false until the first render succeeds.
    std::uint64_t key = 0;
    bool valid = false;
    // Set by paint and cleared by endFrame; a layer found unset there is dropped.
    bool used = false;

    ~Layer()
    {
        if (stencil)
            glDeleteRenderbuffers(1, &stencil);
        if (fbo)
            glDeleteFramebuffers(1, &fbo);
        if (image)
            nvgDeleteImage(windowVg, image);
    }
};

LayerCache* activeLayerCache() { return active; }
void setActiveLayerCache(LayerCache* cache) { active = cache; }

LayerCache::LayerCache(NVGcontext* windowVg) : windowVg_(windowVg) {}

LayerCache::~LayerCache()
{
    clear();
}

void LayerCache::clear()
{
    // Layers go first: their images belong to windowVg_, which must still exist.
    layers_.clear();
    if (layerVg_) {
        nvgDeleteGL2(layerVg_);
        layerVg_ = nullptr;
    }
}

bool LayerCache::paint(std::uint64_t slot, std::uint64_t key, int x, int y, int w, int h,
                       const std::function<void(NVGcontext*)>& draw)
{
    if (failed_ || !windowVg_ || w <= 0 || h <= 0)
        return false;
    // operator[] inserts an empty pointer for a new slot, which the next steps fill.
    std::unique_ptr<Layer>& layer = layers_[slot];
    // Any size change rebuilds the layer; 200 x 100 becoming 201 x 100 makes a new frame buffer.
    if (layer && (layer->w != w || layer->h != h))
        layer.reset();
    if (!layer) {
        layer = std::make_unique<Layer>();
        layer->windowVg = windowVg_;
        layer->w = w;
        layer->h = h;
        // FLIPY because the frame buffer's rows run from the bottom up.
        layer->image = nvgCreateImageRGBA(windowVg_, w, h, NVG_IMAGE_FLIPY | NVG_IMAGE_PREMULTIPLIED, nullptr);
        const GLuint texture = layer->image ? nvglImageHandleGL2(windowVg_, layer->image) : 0;
        GLint previous = 0;
        // The caller may be painting into a frame buffer of its own, so its binding is restored
        // below.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &layer->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, layer->fbo);
        glGenRenderbuffers(1, &layer->stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, layer->stencil);
        // Only the stencil half is attached; NanoVG's fills need a stencil buffer.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, layer->stencil);
        // A failed image leaves texture at 0, which counts as incomplete.
        const bool complete = texture && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        if (!complete) {
            layers_.erase(slot);
            failed_ = true; // no frame buffers here: everything is drawn directly from now on
            return false;
        }
    }
    if (!layer->valid || layer->key != key) {
        // Made lazily and shared by all layers.
        if (!layerVg_)
            layerVg_ = nvgCreateGL2(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
        if (!layerVg_) {
            failed_ = true;
            return false;
        }
        GLint previous = 0;
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glBindFramebuffer(GL_FRAMEBUFFER, layer->fbo);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 0);
        // Cleared to transparent, so pixels that draw leaves untouched show what lies beneath.
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        nvgBeginFrame(layerVg_, static_cast<float>(w), static_cast<float>(h), 1.0f);
        // draw uses window coordinates: for a layer at x = 100, y = 40, the window point (100, 40)
        // lands on layer pixel (0, 0).
        nvgTranslate(layerVg_, static_cast<float>(-x), static_cast<float>(-y));
        draw(layerVg_);
        nvgEndFrame(layerVg_);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        layer->key = key;
        layer->valid = true;
        ++renders_;
    }
    layer->used = true;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    nvgSave(windowVg_); // the caller's scissor stays: the layer is clipped as direct drawing would be
    nvgBeginPath(windowVg_);
    nvgRect(windowVg_, fx, fy, fw, fh);
    // The pattern has the layer's own size and origin, giving one image pixel per window pixel.
    nvgFillPaint(windowVg_, nvgImagePattern(windowVg_, fx, fy, fw, fh, 0.0f, layer->image, 1.0f));
    nvgFill(windowVg_);
    nvgRestore(windowVg_);
    return true;
}

void LayerCache::endFrame()
{
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (!it->second->used) {
            it = layers_.erase(it);
        } else {
            it->second->used = false;
            ++it;
        }
    }
}

} // namespace frame
