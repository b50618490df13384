#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frame {

// An RGBA image, rows from top to bottom, four bytes per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Turns rows read back from OpenGL (bottom row first) into a top-down image with every alpha at 255.
Image imageFromGlRows(const uint8_t* bottomUpRgba, int width, int height);

// PNG bytes of an image; empty when it cannot be encoded.
std::vector<uint8_t> encodePng(const Image& image);

// Writes the image as a PNG file; false when it is empty, cannot be encoded or the file cannot be written.
// A regular file of this user at path is replaced with the same permissions.
bool writePng(const std::string& path, const Image& image);

} // namespace frame
