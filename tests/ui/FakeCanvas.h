#pragma once

// A NanoVG context over a recording renderer: no window and no GL, so the drawing code runs headless
// and the tests look at what it asked to fill, stroke and upload.

#include "nanovg.h"

#include <array>
#include <map>
#include <string>
#include <vector>

struct RecordedFill {
    NVGpaint paint;
    float bounds[4];
    float scissorExtent[2];
};

struct RecordedStroke {
    NVGpaint paint;
    float width;
    int paths;
};

struct RecordedTexture {
    int type, w, h;
    std::vector<unsigned char> data;
};

struct FakeCanvas {
    FakeCanvas();
    ~FakeCanvas();
    FakeCanvas(const FakeCanvas&) = delete;
    FakeCanvas& operator=(const FakeCanvas&) = delete;

    void beginFrame(float width = 1440.0f, float height = 960.0f);
    void endFrame();
    void clear();

    NVGcontext* ctx = nullptr;
    std::vector<RecordedFill> fills;
    std::vector<RecordedStroke> strokes;
    std::vector<NVGpaint> texts; // one per glyph batch (nvgText call)
    std::vector<std::array<float, 4>> textBounds; // of each batch's glyph quads: left, top, right, bottom
    std::vector<float> textSizes; // of each batch: the font size it was drawn at, in pixels
    std::vector<std::string> textFaces; // of each batch: the face the painter chose
    std::string sequence;        // 'f' fill, 's' stroke, 't' text, in call order
    std::map<int, RecordedTexture> textures;
    std::vector<int> deletedTextures;
    int nextTexture = 1;
    int createdRgbaTextures = 0;
    float lineHeightPerPixel = 0.0f; // the test font's line height at a size of 1 px
};

// Colour comparison in 8-bit steps.
bool sameColour(NVGcolor a, NVGcolor b, float tolerance = 0.6f / 255.0f);
