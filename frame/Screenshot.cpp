#include "frame/Screenshot.h"

#include "platform/SafeFiles.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace frame {

Image imageFromGlRows(const uint8_t* rows, int width, int height)
{
    Image image;
    if (!rows || width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    size_t stride = static_cast<size_t>(width) * 4;
    image.rgba.resize(stride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rows + stride * static_cast<size_t>(height - 1 - y);
        uint8_t* dst = image.rgba.data() + stride * static_cast<size_t>(y);
        std::memcpy(dst, src, stride);
        for (size_t x = 3; x < stride; x += 4)
            dst[x] = 255;
    }
    return image;
}

std::vector<uint8_t> encodePng(const Image& image)
{
    std::vector<uint8_t> bytes;
    if (image.width <= 0 || image.height <= 0
        || image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return bytes;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        auto* p = static_cast<uint8_t*>(data);
        out->insert(out->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        bytes.clear();
    return bytes;
}

bool writePng(const std::string& path, const Image& image)
{
    if (path.empty())
        return false;
    std::vector<uint8_t> bytes = encodePng(image);
    if (bytes.empty())
        return false;
    // Replaced whole through a temporary file of our own: a link planted at path is replaced, not
    // followed, and a failed write leaves no half-written picture. A file of ours that is replaced
    // keeps its permissions, so a picture made private (0600) in a shared folder stays private.
    mode_t mode = 0666;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        mode = info.st_mode & 0777;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return tarnel::files::replaceFile(path, data, nullptr, mode) == tarnel::files::ReplaceResult::Ok;
}

} // namespace frame
