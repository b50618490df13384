/*
 * A fake NanoVG renderer backend for UI tests. FakeCanvas builds a NanoVG context whose render
 * callbacks reach it through userPtr and record fills, strokes, text batches and textures instead
 * of drawing them. Each draw callback appends to its own list and adds one letter to sequence, so
 * tests can check both what was drawn and in what order. Text records also keep the font face,
 * captured by wrapping nvgFontFace, and a size recovered from line height. Callers bracket drawing
 * with beginFrame and endFrame, and clear() resets the draw records between frames.
 */
#include "FakeCanvas.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

FakeCanvas* self(void* p)
{
    return static_cast<FakeCanvas*>(p);
}

int renderCreate(void*, void*) { return 1; }

// Each texture gets a fresh id from nextTexture and keeps a copy of its pixels. RGBA uses 4 bytes
// per pixel and other types use 1, so a 10x5 RGBA texture stores 200 bytes. Without data the
// buffer is zero-filled.
int renderCreateTexture(void* p, int type, int w, int h, int, const unsigned char* data)
{
    FakeCanvas* c = self(p);
    const int id = c->nextTexture++;
    RecordedTexture texture{type, w, h, {}};
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * (type == NVG_TEXTURE_RGBA ? 4 : 1);
    if (data)
        texture.data.assign(data, data + bytes);
    else
        texture.data.assign(bytes, 0);
    if (type == NVG_TEXTURE_RGBA)
        ++c->createdRgbaTextures;
    c->textures[id] = std::move(texture);
    return id;
}

// Every deletion request is logged, even for unknown ids. The call returns 1 only when the id was
// actually stored.
int renderDeleteTexture(void* p, int image)
{
    FakeCanvas* c = self(p);
    c->deletedTextures.push_back(image);
    return c->textures.erase(image) ? 1 : 0;
}

// Pixel updates are not copied. The call only reports whether the texture exists.
int renderUpdateTexture(void* p, int image, int, int, int, int, const unsigned char*)
{
    return self(p)->textures.count(image) ? 1 : 0;
}

int renderGetTextureSize(void* p, int image, int* w, int* h)
{
    FakeCanvas* c = self(p);
    const auto it = c->textures.find(image);
    if (it == c->textures.end())
        return 0;
    *w = it->second.w;
    *h = it->second.h;
    return 1;
}

void renderViewport(void*, float, float, float) {}
void renderCancel(void*) {}
void renderFlush(void*) {}

// Keeps the paint, the path bounds and the scissor extent. The path geometry itself is dropped.
void renderFill(void* p, NVGpaint* paint, NVGcompositeOperationState, NVGscissor* scissor, float, const float* bounds,
                const NVGpath*, int)
{
    RecordedFill fill;
    fill.paint = *paint;
    std::memcpy(fill.bounds, bounds, sizeof fill.bounds);
    fill.scissorExtent[0] = scissor->extent[0];
    fill.scissorExtent[1] = scissor->extent[1];
    self(p)->fills.push_back(fill);
    self(p)->sequence += 'f';
}

void renderStroke(void* p, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, float strokeWidth,
                  const NVGpath*, int npaths)
{
    self(p)->strokes.push_back({*paint, strokeWidth, npaths});
    self(p)->sequence += 's';
}

// The face last chosen through nvgFontFace (the test program links with --wrap=nvgFontFace).
std::string currentFace;

// NanoVG hands text over as triangle batches, so each call here counts as one text draw. It
// records the paint and the vertices' bounding box as min x, min y, max x, max y, which is all
// zeros when nverts is 0.
void renderTriangles(void* p, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, const NVGvertex* verts,
                     int nverts, float)
{
    self(p)->texts.push_back(*paint);
    std::array<float, 4> box{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < nverts; ++i) {
        if (i == 0 || verts[i].x < box[0])
            box[0] = verts[i].x;
        if (i == 0 || verts[i].y < box[1])
            box[1] = verts[i].y;
        if (i == 0 || verts[i].x > box[2])
            box[2] = verts[i].x;
        if (i == 0 || verts[i].y > box[3])
            box[3] = verts[i].y;
    }
    self(p)->textBounds.push_back(box);
    // The batch is drawn inside nvgText: the context's state still holds the font size it asked for.
    float lineHeight = 0.0f;
    nvgTextMetrics(self(p)->ctx, nullptr, nullptr, &lineHeight);
    // Dividing by the measured ratio turns line height back into font size. With a ratio of 1.2, a
    // line height of 24 gives 24 / 1.2 = 20. A zero ratio yields 0 instead of dividing by zero.
    self(p)->textSizes.push_back(self(p)->lineHeightPerPixel > 0.0f ? lineHeight / self(p)->lineHeightPerPixel : 0.0f);
    self(p)->textFaces.push_back(currentFace);
    self(p)->sequence += 't';
}

void renderDelete(void*) {}

} // namespace

FakeCanvas::FakeCanvas()
{
    NVGparams params;
    std::memset(&params, 0, sizeof params);
    params.userPtr = this;
    params.edgeAntiAlias = 1;
    params.renderCreate = renderCreate;
    params.renderCreateTexture = renderCreateTexture;
    params.renderDeleteTexture = renderDeleteTexture;
    params.renderUpdateTexture = renderUpdateTexture;
    params.renderGetTextureSize = renderGetTextureSize;
    params.renderViewport = renderViewport;
    params.renderCancel = renderCancel;
    params.renderFlush = renderFlush;
    params.renderFill = renderFill;
    params.renderStroke = renderStroke;
    params.renderTriangles = renderTriangles;
    params.renderDelete = renderDelete;
    ctx = nvgCreateInternal(&params, nullptr);
    if (!ctx)
        throw std::runtime_error("no NanoVG context");
    // All three faces load the same font file. A failed load throws, so tests never run against a
    // missing font.
    for (const char* face : {"Michroma", "Saira", "Rajdhani"}) {
        if (nvgCreateFont(ctx, face, KELVANE_TEST_FONT) < 0)
            throw std::runtime_error("test font missing");
    }
    // One font serves every face: its line height over its size is one number.
    nvgFontFace(ctx, "Saira");
    // Measuring at size 100 gives the ratio stored in lineHeightPerPixel, which renderTriangles
    // later divides by.
    nvgFontSize(ctx, 100.0f);
    float lineHeight = 0.0f;
    nvgTextMetrics(ctx, nullptr, nullptr, &lineHeight);
    lineHeightPerPixel = lineHeight / 100.0f;
}

FakeCanvas::~FakeCanvas()
{
    nvgDeleteInternal(ctx);
}

void FakeCanvas::beginFrame(float width, float height)
{
    nvgBeginFrame(ctx, width, height, 1.0f);
}

void FakeCanvas::endFrame()
{
    nvgEndFrame(ctx);
}

extern "C" void __real_nvgFontFace(NVGcontext* ctx, const char* font);
extern "C" void __wrap_nvgFontFace(NVGcontext* ctx, const char* font);
// Records the face before forwarding to the real nvgFontFace. A null name is stored as an empty
// string.
extern "C" void __wrap_nvgFontFace(NVGcontext* ctx, const char* font)
{
    currentFace = font ? font : "";
    __real_nvgFontFace(ctx, font);
}

// Only the draw records are reset. Textures, deleted ids and createdRgbaTextures carry over.
void FakeCanvas::clear()
{
    fills.clear();
    strokes.clear();
    texts.clear();
    textBounds.clear();
    textSizes.clear();
    textFaces.clear();
    sequence.clear();
}

// Colours match only when every channel, alpha included, differs by at most tolerance.
bool sameColour(NVGcolor a, NVGcolor b, float tolerance)
{
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
           std::fabs(a.a - b.a) <= tolerance;
}
