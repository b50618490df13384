/*
 * Tests the screenshot helpers. imageFromGlRows turns OpenGL's bottom-up pixel rows into a
 * top-down, opaque RGBA image. writePng stores an image as PNG, returns false on failure, and
 * keeps the permissions of any file it replaces.
 */
#include "tests/support/RunProcess.h"

#include "frame/Screenshot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/StbImage.h"

using namespace frame;

TEST(Screenshot, GlRowsAreFlippedAndMadeOpaque)
{
    // 2 x 2 pixels as OpenGL returns them: bottom row first, alpha as drawn.
    const uint8_t rows[] = {10, 11, 12, 0, 20, 21, 22, 128, /* bottom */ 30, 31, 32, 7, 40, 41, 42, 255 /* top */};
    // The top row (30.., 40..) comes first, and each alpha becomes 255 whatever value was drawn.
    Image image = imageFromGlRows(rows, 2, 2);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    const std::vector<uint8_t> expected = {30, 31, 32, 255, 40, 41, 42, 255, 10, 11, 12, 255, 20, 21, 22, 255};
    EXPECT_EQ(image.rgba, expected);
    // A zero width gives an empty image.
    EXPECT_TRUE(imageFromGlRows(rows, 0, 2).rgba.empty());
}

TEST(Screenshot, PngRoundTripKeepsSizeAndPixels)
{
    Image image;
    image.width = 3;
    image.height = 2;
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255, 100, 110, 120, 255, 9, 8, 7, 255};
    kelvane_test::TempDir dir;
    std::string path = dir.file("shot.png");
    ASSERT_TRUE(writePng(path, image));
    std::string bytes = kelvane_test::readFile(path);
    ASSERT_GT(bytes.size(), 8u);
    // The first eight bytes must be the PNG signature.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    int w = 0, h = 0, n = 0;
    // stb_image decodes the file into 4 channels, so 3 x 2 pixels give 24 bytes to compare.
    unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   static_cast<int>(bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + 24), image.rgba);
    stbi_image_free(decoded);
}

TEST(Screenshot, FailuresAreReported)
{
    Image image;
    image.width = 1;
    image.height = 1;
    image.rgba = {1, 2, 3, 255};
    // writePng refuses an unreachable folder, an empty path, an image with no pixels, and an image
    // whose rgba holds 3 bytes instead of 1 x 1 x 4.
    EXPECT_FALSE(writePng("/nonexistent-folder/x.png", image));
    EXPECT_FALSE(writePng("", image));
    kelvane_test::TempDir dir;
    EXPECT_FALSE(writePng(dir.file("empty.png"), Image{}));
    Image wrongSize = image;
    wrongSize.rgba.pop_back();
    EXPECT_FALSE(writePng(dir.file("bad.png"), wrongSize));
}

// A picture replaces a file of ours with the file's own permissions (a private screenshot made 0600 in
// the shared temporary folder stays 0600); a new file gets the usual 0666 less the umask.
TEST(Screenshot, AReplacedFileKeepsItsPermissions)
{
    Image image;
    image.width = 1;
    image.height = 1;
    image.rgba = {1, 2, 3, 255};
    // With umask 022 a new file gets 0666 & ~022 = 0644, and the mask leaves the pre-made 0600 and
    // 0640 files unchanged at creation.
    const mode_t oldMask = ::umask(022);
    kelvane_test::TempDir dir;
    const struct {
        const char* name;
        int existing; // -1: no file yet
        mode_t expected;
    } cases[] = {{"private.png", 0600, 0600}, {"group.png", 0640, 0640}, {"new.png", -1, 0644}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.existing >= 0) {
            // O_EXCL ensures the file is created fresh with the case's mode before writePng runs.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(c.existing));
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        ASSERT_TRUE(writePng(path, image)) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected) << c.name;
    }
    ::umask(oldMask);
}
