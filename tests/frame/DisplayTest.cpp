// Tests that open a real window. The test script runs them under Xvfb; without a display they skip.
#include "tests/frame/TestHost.h"
#include "tests/support/DisplayHarness.h"
#include "tests/support/RunProcess.h"
#include "tests/support/StbImage.h"

#include "frame/Application.h"
#include "frame/Fonts.h"
#include "frame/platform/SdlHost.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace frame;
using namespace frame_test;

namespace {

// Every test window starts from these options. The 640 by 400 size matches the full-window
// controls and the image size the first test asserts. Tests change only the fields they need, such
// as the position in the xdotool test.
WindowOptions smallWindow()
{
    WindowOptions o;
    o.title = "frame test";
    o.width = 640;
    o.height = 400;
    o.minWidth = 200;
    o.minHeight = 150;
    return o;
}

// True only when findFontFile gives a non-empty result for all three face files. The font loading
// and the fallback-glyph check depend on it, so a machine without these fonts still runs the shape
// checks.
bool fontsInstalled()
{
    return !findFontFile("Michroma-Regular.ttf").empty() && !findFontFile("Saira-Medium.ttf").empty()
           && !findFontFile("Rajdhani-SemiBold.ttf").empty();
}

// Shapes in known places and text in the three faces, with glyphs only the fallback font has.
class DemoControl : public LoggingControl {
public:
    using LoggingControl::LoggingControl;
    // Paints the whole rect dark first, so any pixel not under a shape reads back as 17,19,23. The
    // shapes sit at fixed window coordinates, not offsets from rect, and the first test samples
    // those coordinates: the red rectangle spans 20..120 by 20..80, the green circle is centred at
    // 300,60 with radius 30, and the gradient box spans x 400..520.
    void Draw(NVGcontext* vg) override
    {
        const Rect& r = rect();
        nvgBeginPath(vg);
        nvgRect(vg, r.x, r.y, r.w, r.h);
        nvgFillColor(vg, nvgRGBA(17, 19, 23, 255));
        nvgFill(vg);

        nvgBeginPath(vg);
        nvgRect(vg, 20, 20, 100, 60);
        nvgFillColor(vg, nvgRGBA(255, 0, 0, 255));
        nvgFill(vg);

        nvgBeginPath(vg);
        nvgCircle(vg, 300, 60, 30);
        nvgFillColor(vg, nvgRGBA(0, 255, 0, 255));
        nvgFill(vg);

        nvgBeginPath(vg);
        nvgRoundedRect(vg, 400, 20, 120, 60, 10);
        // The gradient runs horizontally from x 400 to 520. The test therefore finds strong blue
        // near the left end (x 405) and far more green near the right end (x 515).
        nvgFillPaint(vg, nvgLinearGradient(vg, 400, 0, 520, 0, nvgRGBA(0, 0, 255, 255), nvgRGBA(62, 232, 242, 255)));
        nvgFill(vg);
        nvgStrokeColor(vg, nvgRGBA(255, 183, 74, 255));
        nvgStrokeWidth(vg, 2);
        nvgStroke(vg);

        // Each pair is a face name and a line drawn in that face. Every line ends with the same
        // non-ASCII glyphs, the ones the comment above says only the fallback font has.
        const char* lines[][2] = {{"Michroma", "MICHROMA 0.5 dB \xE2\x86\x92 \xCE\x94 \xC2\xB5s"},
                                  {"Saira", "Saira Medium: Export CSV \xE2\x86\x92 \xCE\x94 \xC2\xB5s"},
                                  {"Rajdhani", "Rajdhani 1.03 kHz \xE2\x86\x92 \xCE\x94 \xC2\xB5s"}};
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        nvgFillColor(vg, nvgRGBA(240, 241, 243, 255));
        // The lines are drawn at y 120, 160 and 200, all inside the 100..220 band that
        // brightPixels counts for the text check.
        float y = 120;
        for (auto& line : lines) {
            nvgFontFace(vg, line[0]);
            nvgFontSize(vg, 26);
            nvgText(vg, 20, y, line[1], nullptr);
            y += 40;
        }
        // Arrow alone in a box, in a face that lacks it.
        nvgFontFace(vg, "Michroma");
        // At 64 px, the single glyph drawn at 30,330 lands in the 20..140 by 290..370 box where
        // the test counts bright pixels.
        nvgFontSize(vg, 64);
        nvgText(vg, 30, 330, "\xE2\x86\x92", nullptr);
    }
};

using Rgb = kelvane_test::Pixel;

// Converts integer coordinates to the floats the harness's pixelAt takes.
Rgb pixel(const Image& image, int x, int y)
{
    return kelvane_test::pixelAt(image, static_cast<float>(x), static_cast<float>(y));
}

::testing::AssertionResult near(Rgb a, Rgb b, int tolerance = 3)
{
    // Passes on the harness's AssertionResult, so a failing EXPECT_TRUE prints whatever message
    // pixelNear builds. The default tolerance of 3 absorbs small rendering differences.
    return kelvane_test::pixelNear(a, b, tolerance);
}

// Counts pixels in the half-open box x0..x1, y0..y1 whose three channels all exceed 160. The dark
// background, the pure red and green shapes, and the gradient (red at most 62) never pass. Only
// the light 240,241,243 text counts.
int brightPixels(const Image& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb p = pixel(image, x, y);
            if (p.r > 160 && p.g > 160 && p.b > 160)
                ++count;
        }
    return count;
}

} // namespace

// Draws one frame and reads it back. It checks the shapes, background and text by pixel, then
// checks that the PNG capture decodes to exactly those bytes with every alpha at 255.
TEST(DisplayWindow, DrawsShapesAndTextAndSavesAnOpaquePng)
{
    REQUIRE_DISPLAY();
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    if (fontsInstalled()) {
        EXPECT_TRUE(host.loadFont("Michroma", "Michroma-Regular.ttf"));
        EXPECT_TRUE(host.loadFont("Saira", "Saira-Medium.ttf"));
        EXPECT_TRUE(host.loadFont("Rajdhani", "Rajdhani-SemiBold.ttf"));
    }
    // A font file that cannot be found must make loadFont fail, whether or not the real fonts are
    // installed.
    EXPECT_FALSE(host.loadFont("Missing", "No-Such-Font.ttf"));
    // The control covers the whole 640x400 window, so its background fills every pixel not under a
    // shape.
    host.attachControl(std::make_unique<DemoControl>(Rect{0, 0, 640, 400}));
    host.paintNow();

    Image image = host.renderImage();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_TRUE(near(pixel(image, 70, 50), {255, 0, 0}));
    EXPECT_TRUE(near(pixel(image, 300, 60), {0, 255, 0}));
    EXPECT_TRUE(near(pixel(image, 5, 395), {17, 19, 23}));
    // x 200 lies right of the red rectangle, which ends at 120, and left of the circle, which
    // starts at 270.
    EXPECT_TRUE(near(pixel(image, 200, 60), {17, 19, 23})) << "between the shapes";
    Rgb left = pixel(image, 405, 50), right = pixel(image, 515, 50);
    EXPECT_GT(left.b, 200);
    // Along the gradient, green runs from 0 to 232. A margin of 100 still separates the two ends
    // after interpolation and the rounded edge.
    EXPECT_GT(right.g, left.g + 100) << "the gradient runs from blue to cyan";
    // The band holds three 26 px lines of light text across 600 by 120 pixels. A count of 500 is a
    // low bar that still fails when no text renders.
    EXPECT_GT(brightPixels(image, 20, 100, 620, 220), 500) << "three lines of text";
    if (fontsInstalled()) {
        EXPECT_GT(brightPixels(image, 20, 290, 140, 370), 150) << "the arrow comes from the fallback font";
    }

    kelvane_test::TempDir dir;
    std::string path = dir.file("shot.png");
    ASSERT_TRUE(host.captureWindowPng(path));
    // When the variable is set, a copy of the shot is kept at that path, replacing any file
    // already there.
    if (const char* keep = std::getenv("KELVANE_FRAME_SHOT"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stbi return RGBA whatever the file stores. That lets the test
    // read alpha at offset 3 of each pixel and compare the buffer byte for byte with image.rgba.
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    int translucent = 0;
    for (int i = 0; i < w * h; ++i)
        translucent += png[i * 4 + 3] != 255;
    EXPECT_EQ(translucent, 0);
    // The file must hold exactly the pixels renderImage returned, so the capture path alters
    // nothing.
    EXPECT_EQ(std::vector<uint8_t>(png, png + w * h * 4), image.rgba);
    stbi_image_free(png);

    // Writing into a folder that does not exist must make the capture report failure.
    EXPECT_FALSE(host.captureWindowPng(dir.file("missing-folder/x.png")));
}

TEST(DisplayWindow, OverlaysDrawOverTheControls)
{
    REQUIRE_DISPLAY();
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    // The menu text uses the fallback font at 14 px.
    host.setMenuFont(fallbackFontName, 14);
    host.loadFont("Saira", "Saira-Medium.ttf");
    auto* view = host.attachControl(std::make_unique<DemoControl>(Rect{0, 0, 640, 400}));
    TextStyle style;
    style.font = "Saira";
    style.size = 16;
    host.createTextEntry(*view, style, Rect{300, 300, 220, 30}, "Reference \xE2\x86\x92 name");
    host.textInput("Comp \xE2\x86\x92 EQ \xCE\x94");
    Image withEntry = host.renderImage();
    // 515,303 lies near the top right corner inside the 300..520 by 300..330 entry, where the text
    // does not reach. It therefore shows plain entry background.
    EXPECT_TRUE(near(pixel(withEntry, 515, 303), {26, 28, 31}, 2)) << "the entry's background";
    // 40 bright pixels inside the entry box show that the typed text was drawn.
    EXPECT_GT(brightPixels(withEntry, 300, 300, 520, 330), 40) << "the typed text";
    if (const char* keep = std::getenv("KELVANE_FRAME_ENTRY_SHOT"))
        writePng(keep, withEntry);

    PopupMenu menu;
    menu.addTitle("Colours");
    menu.addItem("Tarnel", 0, PopupMenu::Checked);
    menu.addSeparator();
    menu.addItem("Light", 5);
    // Opening a menu while an entry is open closes the entry, as the next line checks.
    host.createPopupMenu(*view, menu, Rect{200, 100, 60, 30});
    EXPECT_FALSE(host.textEntryOpen()) << "opening the menu commits the entry";
    Image image = host.renderImage();
    const MenuLayout* layout = host.popupMenuLayout();
    ASSERT_NE(layout, nullptr);
    // The menu's items are the title, the checked item, the separator, then the 'Light' item at
    // index 3. A pixel 4 in from the box's right edge and 2 below that item's top shows only the
    // menu body.
    Rgb body = pixel(image, static_cast<int>(layout->box.right()) - 4, static_cast<int>(layout->items[3].y) + 2);
    // Tolerance 6 allows for blending in the menu body. On failure, the message prints the three
    // channels.
    EXPECT_TRUE(near(body, {36, 38, 42}, 6)) << body.r << "," << body.g << "," << body.b;
    if (const char* keep = std::getenv("KELVANE_FRAME_MENU_SHOT"))
        writePng(keep, image);

    // The choosers' fallback: a modal path entry over a dimmed window.
    host.keyDown(keyOf(key::Escape));
    // The callback ignores the chosen path, since only the drawing is under test here.
    host.openPathEntry("Save as (full path):  *.csv", "/home/user/PluginKelvane-Frequency.csv", [](const char*) {});
    Image pathEntry = host.renderImage();
    // 70,50 is inside the red rectangle, so dimming shows as its red channel dropping below 150.
    EXPECT_LT(pixel(pathEntry, 70, 50).r, 150) << "the window is dimmed under the path entry";
    if (const char* keep = std::getenv("KELVANE_FRAME_PATH_SHOT"))
        writePng(keep, pathEntry);
}

// How many pixels of a rectangle are within tolerance of a colour.
int pixelsNear(const Image& image, const Rect& area, Rgb colour, int tolerance = 12)
{
    // Truncates the rectangle's float edges to ints and tests each pixel with near. The default
    // tolerance of 12 is wider than near's 3, so the anti-aliased edges of text also count.
    int count = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
            if (near(pixel(image, x, y), colour, tolerance))
                ++count;
    return count;
}

TEST(DisplayWindow, ControlColoursPaintEveryPopupMenuAndTextEntry)
{
    REQUIRE_DISPLAY();
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.setMenuFont(fallbackFontName, 14);
    host.loadFont("Saira", "Saira-Medium.ttf");
    auto* view = host.attachControl(std::make_unique<DemoControl>(Rect{0, 0, 640, 400}));

    // The defaults: the path entry dims the red square to 255 * 65/255 + 6 * 190/255 = 69.5 red.
    host.openPathEntry("Folder", "/tmp", [](const char*) {});
    Image defaults = host.renderImage();
    // Tolerance 2 covers the 69.5 rounding to either 69 or 70.
    EXPECT_TRUE(near(pixel(defaults, 70, 50), {69, 5, 7}, 2));
    // Escape closes the default path entry before the custom colours are set.
    host.keyDown(keyOf(key::Escape));

    // Every role a colour of its own, opaque, so that a filled pixel shows it exactly.
    ControlColours c;
    // The shadow and its fade share one opaque colour, so the sample beside the menu need not land
    // at any particular point of the fade to read exactly 1,2,3.
    c.menuShadow = nvgRGBA(1, 2, 3, 255);
    c.menuShadowFade = nvgRGBA(1, 2, 3, 255);
    c.menuBackground = nvgRGBA(0, 0, 200, 255);
    c.menuBorder = nvgRGBA(0, 250, 0, 255);
    c.menuSeparator = nvgRGBA(250, 0, 0, 255);
    c.menuHighlight = nvgRGBA(120, 0, 120, 255);
    c.menuItemText = nvgRGBA(255, 255, 0, 255);
    c.menuHighlightedText = nvgRGBA(0, 255, 255, 255);
    c.menuTitleText = nvgRGBA(255, 128, 0, 255);
    c.menuDisabledText = nvgRGBA(128, 255, 128, 255);
    c.entryBorder = nvgRGBA(250, 0, 250, 255);
    c.entrySelection = nvgRGBA(90, 60, 30, 255);
    c.pathDim = nvgRGBA(30, 90, 60, 255);
    c.pathPanel = nvgRGBA(60, 30, 90, 255);
    c.pathPanelBorder = nvgRGBA(250, 250, 250, 255);
    c.pathPrompt = nvgRGBA(255, 0, 128, 255);
    c.pathHint = nvgRGBA(0, 128, 255, 255);
    host.setControlColours(c);

    PopupMenu menu;
    menu.addTitle("COLOURS TITLE");
    menu.addItem("Tarnel chosen", 0, PopupMenu::Checked);
    menu.addSeparator();
    menu.addItem("Light item", 5);
    menu.addItem("Disabled item", 6, PopupMenu::Disabled);
    host.createPopupMenu(*view, menu, Rect{200, 60, 60, 30});
    host.keyDown(keyOf(key::Down)); // highlights the first item that can be chosen
    Image image = host.renderImage();
    const MenuLayout* layout = host.popupMenuLayout();
    ASSERT_NE(layout, nullptr);
    const Rect& box = layout->box;
    const auto& items = layout->items;
    // This is the same body sample as in the overlay test, now expected in the custom background
    // 0,0,200.
    EXPECT_TRUE(near(pixel(image, static_cast<int>(box.right()) - 4, static_cast<int>(items[3].y) + 2), {0, 0, 200}, 2));
    // The comment above says Down highlights the first item that can be chosen, which is items[1]
    // after the title. A pixel 8 in from that item's right end, at its vertical middle, lies past
    // its text and shows the highlight fill.
    EXPECT_TRUE(near(pixel(image, static_cast<int>(items[1].right()) - 8, static_cast<int>(items[1].y + items[1].h / 2)),
                     {120, 0, 120}, 2))
        << "the highlighted item's background";
    // 6 px right of the box and 20 px down lies outside the menu but inside its shadow.
    EXPECT_TRUE(near(pixel(image, static_cast<int>(box.right()) + 6, static_cast<int>(box.y) + 20), {1, 2, 3}, 2))
        << "the shadow beside the menu";
    // The border colour is 0,250,0. Only green is checked, since a one-pixel line may be
    // anti-aliased into its neighbours.
    EXPECT_GT(pixel(image, static_cast<int>(box.x), static_cast<int>(box.y + box.h / 2)).g, 100) << "the border";
    // The separator line is thinner than its item slot. The test therefore takes the strongest red
    // down the column at the slot's middle instead of sampling one fixed pixel.
    int separatorRed = 0;
    for (int y = static_cast<int>(items[2].y); y < static_cast<int>(items[2].bottom()); ++y)
        separatorRed = std::max(separatorRed, pixel(image, static_cast<int>(items[2].x + items[2].w / 2), y).r);
    EXPECT_GT(separatorRed, 100) << "the separator";
    EXPECT_GT(pixelsNear(image, items[0], {255, 128, 0}), 3) << "the title";
    EXPECT_GT(pixelsNear(image, items[1], {0, 255, 255}), 3) << "the highlighted item's text and check mark";
    // Limiting the search to the strip left of menu_metrics::textLeft isolates the check mark from
    // the item's text, which is drawn in the same colour.
    EXPECT_GT(pixelsNear(image, Rect{items[1].x, items[1].y, menu_metrics::textLeft, items[1].h}, {0, 255, 255}), 2)
        << "the check mark";
    EXPECT_GT(pixelsNear(image, items[3], {255, 255, 0}), 3) << "an item's text";
    EXPECT_GT(pixelsNear(image, items[4], {128, 255, 128}), 3) << "a disabled item's text";
    // With tolerance 20, any text left in the default item colour would be counted. The override
    // must leave none.
    EXPECT_EQ(pixelsNear(image, items[3], {214, 216, 220}, 20), 0) << "no item in the default colour";
    host.keyDown(keyOf(key::Escape));

    // A text entry opens with its whole text selected.
    TextStyle style;
    style.font = "Saira";
    style.size = 16;
    // No text is typed here, so the selection still covers the initial 'Reference'.
    host.createTextEntry(*view, style, Rect{300, 300, 220, 30}, "Reference");
    Image entry = host.renderImage();
    // 308,305 is just inside the entry's left edge, over the start of the selected text, so it
    // shows the selection colour.
    EXPECT_TRUE(near(pixel(entry, 308, 305), {90, 60, 30}, 2)) << "the selection";
    EXPECT_TRUE(near(pixel(entry, 515, 315), {26, 28, 31}, 2)) << "the style's background";
    // High red and high blue together at the left edge match the 250,0,250 border rather than the
    // dark background.
    EXPECT_GT(pixel(entry, 300, 315).r, 100) << "the border";
    EXPECT_GT(pixel(entry, 300, 315).b, 100) << "the border";
    // The entry is committed so the path entry that follows opens with no other overlay.
    host.commitTextEntry();

    host.openPathEntry("Folder of the reports", "/tmp", [](const char*) {});
    // The field rectangle places the remaining samples: the panel 8 left of and 40 above the
    // field, the prompt in a band 32 above it, and the hint in a band 12 below it.
    const Rect field = host.textEntryRect();
    Image path = host.renderImage();
    // 5,5 lies on the control's dark background. With an opaque dim colour, it reads back exactly
    // 30,90,60.
    EXPECT_TRUE(near(pixel(path, 5, 5), {30, 90, 60}, 2)) << "the dimmed window";
    EXPECT_TRUE(near(pixel(path, static_cast<int>(field.x) - 8, static_cast<int>(field.y) - 40), {60, 30, 90}, 2))
        << "the panel";
    EXPECT_GT(pixelsNear(path, Rect{field.x, field.y - 32, 200, 20}, {255, 0, 128}), 3) << "the prompt";
    EXPECT_GT(pixelsNear(path, Rect{field.x, field.bottom() + 12, 200, 16}, {0, 128, 255}), 3) << "the hint";
    // nvgRGBA stores channels as floats in 0..1, so the 255 in pathHint's blue reads back as
    // exactly 1.0f. This shows controlColours returns what was set.
    EXPECT_EQ(host.controlColours().pathHint.b, 1.0f);
}

TEST(DisplayWindow, SdlEventsReachTheControlsAsTheViewsExpect)
{
    REQUIRE_DISPLAY();
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    // The cast is valid because a LoggingControl was just attached.
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 640, 400})));
    std::vector<std::string> keys;
    // Each key is recorded as its vk, a caret for key-up, and a space plus its UTF-8 text when
    // there is any.
    host.setKeyHandler([&](const KeyPress& k, bool up) {
        keys.push_back(std::to_string(k.vk) + (up ? "^" : "") + (k.utf8.empty() ? "" : " " + k.utf8));
        return true;
    });
    int shots = 0;
    host.setScreenshotKeyHandler([&] { ++shots; });

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 50;
    e.motion.y = 60;
    host.handleEvent(e);
    // Resetting to {} clears the union fields left by the previous event.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // clicks = 2 makes the press a double click, logged as 'dbl' rather than 'down'.
    e.button.clicks = 2;
    e.button.x = 50;
    e.button.y = 60;
    host.handleEvent(e);
    // Reusing the event with only its type changed gives the matching release at the same place
    // and with the same button.
    e.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    e.button.x = 51;
    e.button.y = 61;
    host.handleEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = 3; // horizontal only: ignored
    host.handleEvent(e);
    e.wheel.x = 0;
    e.wheel.y = 1;
    host.handleEvent(e);
    e.wheel.y = -1;
    // Flipped direction inverts the sign: y -1 flipped is logged as 'wheel 1', the same as the
    // plain notch.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    host.handleEvent(e);

    // Each button release is followed by an 'over' entry at its position. The horizontal wheel
    // adds nothing, which leaves two wheel entries, both with delta 1.
    std::vector<std::string> expected = {"over 50,60",   "dbl 50,60 L", "up 50,60 L",   "over 50,60",
                                         "down 51,61 R", "up 51,61 R",  "over 51,61",   "wheel 51,61 1",
                                         "wheel 51,61 1"};
    EXPECT_EQ(view->log, expected);

    // Builds one key event from its type, keysym and modifier mask and delivers it through
    // handleEvent.
    auto key = [&](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event k{};
        k.type = type;
        k.key.keysym.sym = sym;
        k.key.keysym.mod = mod;
        host.handleEvent(k);
    };
    key(SDL_KEYDOWN, SDLK_BACKSPACE, 0);
    key(SDL_KEYDOWN, SDLK_a, 0); // printable: arrives as text input
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One text event carries an ASCII letter and a non-ASCII character. The host splits them into
    // separate key presses.
    std::strcpy(text.text.text, "a\xC2\xB5");
    host.handleEvent(text);
    key(SDL_KEYDOWN, SDLK_PAGEDOWN, 0);
    key(SDL_KEYUP, SDLK_PAGEDOWN, 0);
    key(SDL_KEYDOWN, SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    key(SDL_KEYDOWN, SDLK_s, KMOD_LCTRL);
    // Backspace gives vk 8 with its control character. The 'a' keydown adds nothing, and its text
    // arrives as vk 65. The non-ASCII character gets vk 0. PageDown is 34, with a caret on
    // release. Ctrl+Shift+S goes to the screenshot handler, while plain Ctrl+S reaches the key
    // handler as 83.
    EXPECT_EQ(keys, (std::vector<std::string>{"8 \b", "65 a", "0 \xC2\xB5", "34", "34^", "83"}));
    // Only the Ctrl+Shift+S press counts as a screenshot.
    EXPECT_EQ(shots, 1);
}

namespace {

// Counts idles and layouts. It builds its UI only while the host has no controls, so later
// layouts, such as after a resize, add nothing. closed and view record the close.
class LoopApp : public Application {
public:
    LoopApp() : Application(2) {}
    void OnIdle() override { ++idles; }
    void layoutUi(Host& host) override
    {
        ++layouts;
        if (host.controlCount() == 0) {
            host.loadFont("Saira", "Saira-Medium.ttf");
            view = host.attachControl(std::make_unique<DemoControl>(Rect{0, 0, host.width(), host.height()}));
        }
    }
    // The tests check after run returns that this ran and that view was cleared.
    void onUiClosed() override
    {
        closed = true;
        view = nullptr;
    }
    int idles = 0, layouts = 0;
    bool closed = false;
    Control* view = nullptr;
};

} // namespace

TEST(DisplayWindow, RunLoopPaintsIdlesAndEndsFromATimer)
{
    REQUIRE_DISPLAY();
    kelvane_test::TempDir dir;
    std::string path = dir.file("start.png");
    LoopApp app;
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error; // the timer counts from here, not from a slow start
    bool captured = false;
    // The --screenshot path: capture a while after start, then close.
    host.addTimer(300, [&] {
        captured = host.captureWindowPng(path);
        host.requestClose();
    });
    EXPECT_EQ(host.run(app), 0);
    EXPECT_TRUE(captured);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_GE(app.idles, 1);
    // Exactly one layout is expected, because the window is never resized.
    EXPECT_EQ(app.layouts, 1);
    EXPECT_GE(host.paintCount(), 1);
    EXPECT_TRUE(app.closed);
    // After the close, the application holds no UI.
    EXPECT_EQ(app.ui(), nullptr);
    EXPECT_EQ(app.view, nullptr);
    EXPECT_FALSE(host.isOpen());
}

namespace {

// An application whose idle gate another thread opens; counts how often the loop asks the gate.
class GatedApp : public LoopApp {
public:
    // The method is const but counts each query, hence the mutable counter. The worker thread sets
    // gate while the loop reads it, so both fields are atomic.
    bool wantsIdle() const override
    {
        ++asked;
        return gate.load();
    }
    // The first idle closes the window, so once the gate opens app.idles ends at exactly 1.
    void OnIdle() override
    {
        LoopApp::OnIdle();
        // The window pointer is checked because it is set only by the test.
        if (window)
            window->requestClose();
    }
    SdlHost* window = nullptr;
    std::atomic<bool> gate{false};
    mutable std::atomic<int> asked{0};
};

} // namespace

// With the gate closed the loop does not tick and sleeps (it asks the gate only when something wakes
// it: the first paint, the window's own events, the one timer); work posted from another thread
// wakes it, the gate is open and the next tick runs. A loop that ticked or polled every 20 ms would
// ask the gate dozens of times while closed; a loop that slept through the post would run into the
// 20 s safety timer.
TEST(DisplayWindow, AClosedIdleGateSleepsAndWorkFromAnotherThreadWakesTheLoop)
{
    REQUIRE_DISPLAY();
    GatedApp app;
    SdlHost host(smallWindow());
    app.window = &host;
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    int askedWhileClosed = -1, idlesWhileClosed = -1;
    bool safetyNetFired = false;
    std::thread worker;
    // At 600 ms, with the gate still closed, the timer takes the counts. It then starts a thread
    // that opens the gate and posts an empty task to wake the loop.
    host.addTimer(600, [&] {
        askedWhileClosed = app.asked.load();
        idlesWhileClosed = app.idles;
        worker = std::thread([&] {
            app.gate = true;
            host.postFromAnyThread([] {});
        });
    });
    host.addTimer(20000, [&] {
        safetyNetFired = true;
        host.requestClose();
    });
    EXPECT_EQ(host.run(app), 0);
    // If the 600 ms timer never fired, no thread was started and nothing needs joining. The join
    // also keeps the worker's references to app and host valid until it ends.
    if (worker.joinable())
        worker.join();
    EXPECT_EQ(idlesWhileClosed, 0);
    EXPECT_GE(askedWhileClosed, 1);
    // The bound of 12 leaves room for the paint, the window's events and the timer. A loop polling
    // every 20 ms for 600 ms would ask about 30 times.
    EXPECT_LE(askedWhileClosed, 12) << "the loop woke up with nothing to do";
    EXPECT_FALSE(safetyNetFired);
    EXPECT_EQ(app.idles, 1);
}

TEST(DisplayWindow, ResizeRerunsTheLayout)
{
    REQUIRE_DISPLAY();
    LoopApp app;
    SdlHost host(smallWindow());
    // A new size of 700x450 at 50 ms should cause at least one more layout before the close at 250
    // ms.
    host.addTimer(50, [&] { host.requestWindowSize(700, 450); });
    host.addTimer(250, [&] { host.requestClose(); });
    host.run(app);
    EXPECT_GE(app.layouts, 2);
}

namespace {

// The program's path from PATH, "" when it is not installed.
std::string findProgram(const std::string& name)
{
    // Splits PATH on ':' and falls back to /usr/bin:/bin when PATH is unset. An empty entry means
    // the current directory. For example, 'a::b' tries a/name, then ./name, then b/name, and the
    // first executable wins.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= rather than < lets a trailing ':' yield a final empty entry. With 'a:', start
    // reaches 2, the size, and ./name is tried.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

// Pumps the window's loop until done() or about five seconds of passes.
template <class Done>
bool pumpUntil(SdlHost& host, Done done)
{
    // Runs at most 500 passes of pumpOnce(10). The final call to done() reports whether the
    // condition came true, even when the last pass satisfied it.
    for (int i = 0; i < 500 && !done(); ++i)
        host.pumpOnce(10);
    return done();
}

} // namespace

TEST(DisplayWindow, RealX11InputFromXdotool)
{
    REQUIRE_DISPLAY();
    const std::string xdotool = findProgram("xdotool");
    if (xdotool.empty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    WindowOptions options = smallWindow();
    options.x = 1270; // away from the centred windows of other tests
    options.y = 790;
    SdlHost host(options);
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    auto* view = static_cast<LoggingControl*>(host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 640, 400})));
    std::vector<std::string> keys;
    host.setKeyHandler([&](const KeyPress& k, bool up) {
        if (!up)
            keys.push_back(std::to_string(k.vk) + (k.utf8.empty() ? "" : " " + k.utf8));
        return false;
    });
    // These pumps give the window time to appear before xdotool addresses it by id.
    for (int i = 0; i < 20; ++i)
        host.pumpOnce(10);
    std::string id = std::to_string(host.nativeWindowId());
    // An id of 0 would leave xdotool no window to target.
    ASSERT_NE(id, "0");
    auto xdo = [&](std::vector<std::string> args) {
        // A new display connection may be refused for a moment after another closed: retry.
        kelvane_test::ProcessResult r;
        for (int attempt = 0; attempt < 5; ++attempt) {
            r = kelvane_test::runProcess(xdotool, args);
            // Only the display refusal is retried. Success or any other error stops the loop at
            // once, and the assertion then reports the last result.
            if (r.exitCode == 0 || r.err.find("Can't open display") == std::string::npos)
                break;
            SDL_Delay(50);
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    // Focusing the window first, and waiting for that, sends the later keys to this window.
    xdo({"windowfocus", "--sync", id});

    // Pointer: a double click, a wheel notch up, a horizontal notch (ignored), a right click.
    xdo({"mousemove", "--window", id, "--sync", "50", "60"});
    // In X11 numbering, button 1 clicked twice 50 ms apart gives a double click, 4 is a wheel
    // notch up, 6 is a horizontal notch, and 3 is the right button.
    xdo({"click", "--repeat", "2", "--delay", "50", "1"});
    xdo({"click", "4"});
    xdo({"click", "6"});
    xdo({"click", "3"});
    auto count = [&](const std::string& prefix) {
        // rfind with position 0 matches only at the start, so this counts entries beginning with
        // the prefix.
        return std::count_if(view->log.begin(), view->log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    // The right button's release is the last event expected. Once it is logged, the earlier events
    // have been handled too.
    EXPECT_TRUE(pumpUntil(host, [&] { return count("up 50,60 R") == 1; })) << ::testing::PrintToString(view->log);
    EXPECT_EQ(count("down 50,60 L"), 1);
    EXPECT_EQ(count("dbl 50,60 L"), 1);
    // Exactly one wheel entry: the horizontal click 6 must add none.
    EXPECT_EQ(count("wheel"), 1);
    EXPECT_EQ(count("wheel 50,60 1"), 1);
    EXPECT_EQ(count("down 50,60 R"), 1);

    // Keys: typed text and the mapped keys, then a text entry edited for real.
    xdo({"key", "--delay", "20", "BackSpace", "Return", "Escape", "Prior", "Next", "Up", "Down", "Delete"});
    xdo({"type", "--delay", "20", "aZ"});
    EXPECT_TRUE(pumpUntil(host, [&] { return keys.size() >= 10; }));
    // The navigation keys (Prior 33, Next 34, the arrows 38 and 40, Delete 46) carry no text.
    // BackSpace, Return and Escape carry their control characters, and typed letters carry their
    // text.
    EXPECT_EQ(keys, (std::vector<std::string>{"8 \b", "13 \r", "27 \x1b", "33", "34", "38", "40", "46", "65 a", "90 Z"}));

    host.createTextEntry(*view, TextStyle{}, Rect{100, 100, 300, 30}, "old");
    xdo({"type", "--delay", "20", "Mix 5"});
    xdo({"key", "--delay", "20", "BackSpace", "Return"});
    EXPECT_TRUE(pumpUntil(host, [&] { return !view->texts.empty(); }));
    // The entry opens with 'old' selected, so typing 'Mix 5' replaces it. BackSpace removes the
    // '5', and Return commits 'Mix '.
    EXPECT_EQ(view->texts, std::vector<std::string>{"Mix "});
}

TEST(DisplayWindow, AddressesAndFilesOpenThroughTheOpenerWithoutAShell)
{
    REQUIRE_DISPLAY();
    kelvane_test::TempDir dir;
    std::string opener = dir.file("fake-open");
    // The fake opener appends each argument it receives, one per line, to opened.txt beside
    // itself. The file therefore shows exactly which arguments the host passed.
    kelvane_test::writeFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/opened.txt\"\n");
    chmod(opener.c_str(), 0755);
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    host.setOpenProgram(opener);
    // The &, $ and ; characters would be interpreted by a shell. Seeing them verbatim in the file
    // shows the address went through as a single argument.
    EXPECT_TRUE(host.openUrl("https://example.org/?a=1&b=$HOME;x"));
    // A path containing spaces must also arrive as a single argument.
    EXPECT_TRUE(host.openUrl("/tmp/TN Plugin Kelvane_screenshot_20260315_142501.png"));
    // An argument starting with '-' would read as an option to the opener, so it is rejected.
    EXPECT_FALSE(host.openUrl("--help")) << "an option, not an address";
    EXPECT_FALSE(host.openUrl(""));
    std::string expected = "https://example.org/?a=1&b=$HOME;x\n/tmp/TN Plugin Kelvane_screenshot_20260315_142501.png\n";
    // The openers run asynchronously, so the loop pumps until the file holds as many bytes as both
    // lines together.
    EXPECT_TRUE(pumpUntil(host, [&] { return kelvane_test::readFile(dir.file("opened.txt")).size() >= expected.size(); }));
    std::string got = kelvane_test::readFile(dir.file("opened.txt"));
    // The two openers run side by side: either may write first.
    std::string swapped = "/tmp/TN Plugin Kelvane_screenshot_20260315_142501.png\nhttps://example.org/?a=1&b=$HOME;x\n";
    EXPECT_TRUE(got == expected || got == swapped) << got;
    host.setOpenProgram("/nonexistent/xdg-open");
    // When the opener program does not exist, openUrl reports failure.
    EXPECT_FALSE(host.openUrl("https://example.org/"));
}

TEST(DisplayWindow, RealZenityChooserAnswersWithoutBlockingTheLoop)
{
    REQUIRE_DISPLAY();
    const std::string xdotool = findProgram("xdotool");
    if (findProgram("zenity").empty() || xdotool.empty()) {
        GTEST_SKIP() << "zenity or xdotool is not installed";
    }
    kelvane_test::TempDir dir;
    kelvane_test::writeFile(dir.file("report.csv"), "# page,Frequency\n");
    LoopApp app;
    SdlHost host(smallWindow());
    std::string fileName = "report.csv", folder = dir.path();
    std::vector<std::string> result;
    bool blocked = false;
    ChildProcess helper;
    // Everything starts from a 10 ms timer, so the chooser opens from inside the running loop.
    host.addTimer(10, [&] {
        host.promptForFile(fileName, folder, FileAction::Open, "csv",
                           [&](const std::string& f, const std::string& p) {
                               result = {f, p};
                               host.requestClose();
                           });
        // Sampled right after prompting, while the chooser is still open.
        blocked = host.chooserRunning();
        // Accept the preselected file once the chooser shows (searched from a helper process, so this
        // loop keeps running meanwhile).
        std::string script = "for i in $(seq 1 100); do w=$(\"$0\" search --name '^Open$' | head -1); "
                             "[ -n \"$w\" ] && break; sleep 0.1; done; sleep 0.5; "
                             "\"$0\" windowfocus --sync \"$w\" key Return";
        helper.start({"sh", "-c", script, xdotool}, false);
        // A repeating 50 ms task on the loop polls the helper while the loop keeps running.
        host.loopTasks().addTimer(50, true, [&helper] { helper.poll(); }, steadyMicros());
        host.addTimer(20000, [&] { host.requestClose(); }); // never hang the suite
    });
    host.run(app);
    EXPECT_TRUE(blocked) << "input to the window is held back while the chooser is open";
    // At least five idles show the loop was not blocked while the chooser was open.
    EXPECT_GE(app.idles, 5) << "the loop kept running while the chooser was open";
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], dir.file("report.csv"));
    EXPECT_EQ(result[1], dir.path());
    // The fileName passed in is updated in place to the chosen full path.
    EXPECT_EQ(fileName, dir.file("report.csv"));
}

TEST(DisplayWindow, CtrlQQuitsLikeTheCloseBoxEvenWithAnEntryOpenButQAloneOrCtrlShiftQDoNot)
{
    REQUIRE_DISPLAY();
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    auto* view = host.attachControl(std::make_unique<LoggingControl>(Rect{0, 0, 640, 400}));
    host.createTextEntry(*view, TextStyle{}, Rect{100, 100, 300, 30}, "name");
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_q;
    e.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
    // Ctrl together with Shift does not count as the quit shortcut.
    host.handleEvent(e);
    EXPECT_FALSE(host.closeRequested());
    e.key.keysym.mod = KMOD_NONE;
    // Q alone is ordinary input, even while an entry is open.
    host.handleEvent(e);
    EXPECT_FALSE(host.closeRequested());
    e.key.keysym.mod = KMOD_LCTRL;
    host.handleEvent(e);
    EXPECT_TRUE(host.closeRequested());
    // Once a close is requested, pumpOnce reports false, even with a zero wait.
    EXPECT_FALSE(host.pumpOnce(0));
}

TEST(DisplayWindow, AMessageBoxAppearsAsAWindowAndGivesTheAnswerChosenInIt)
{
    REQUIRE_DISPLAY();
    const std::string xdotool = findProgram("xdotool");
    if (findProgram("zenity").empty() || xdotool.empty()) {
        GTEST_SKIP() << "zenity or xdotool is not installed";
    }
    SdlHost host(smallWindow());
    std::string error;
    ASSERT_TRUE(host.open(error)) << error;
    // Another client finds the box by its title, then answers it with the keyboard (Enter: the
    // first button, Escape: the second), again while the box is still there (a box that is not ready
    // for keys yet loses them); a box that never goes is killed, so the test cannot hang.
    const auto answerBox = [&](const std::string& title, const std::string& key, bool& seen) {
        std::string id;
        for (int attempt = 0; attempt < 150; ++attempt) {
            // The anchors ^ and $ make only a window titled exactly so match.
            auto found = kelvane_test::runProcess(xdotool, {"search", "--onlyvisible", "--name", "^" + title + "$"});
            const bool there = found.exitCode == 0 && !found.out.empty();
            // The box was seen and is now gone, so the answer went through.
            if (!there && seen)
                return; // answered
            if (there) {
                id = found.out.substr(0, found.out.find('\n'));
                seen = true;
                // Keys are sent again on every pass while the box remains, so a press the box lost
                // is retried about 500 ms later.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kelvane_test::runProcess(xdotool, {"windowfocus", "--sync", id});
                kelvane_test::runProcess(xdotool, {"key", "--clearmodifiers", key});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // If the box is still open after all 150 attempts, it is killed so that showMessageBox
        // returns and the loop cannot hang.
        if (!id.empty())
            kelvane_test::runProcess(xdotool, {"windowkill", id});
    };
    struct Case {
        const char* title;
        const char* key;
        MessageBoxButtons buttons;
        MessageBoxResult expected;
    };
    // The two YesNo cases share one title. Return picks the first button, Yes, and Escape picks
    // the second, No.
    const Case cases[] = {
        {"Screenshot Saved", "Return", MessageBoxButtons::YesNo, MessageBoxResult::Yes},
        {"Screenshot Saved", "Escape", MessageBoxButtons::YesNo, MessageBoxResult::No},
        {"Error", "Return", MessageBoxButtons::Ok, MessageBoxResult::Ok},
    };
    for (const Case& c : cases) {
        bool seen = false;
        // The answerer runs on its own thread while showMessageBox waits for the box's answer on
        // this one. It is joined before seen is read.
        std::thread answerer([&] { answerBox(c.title, c.key, seen); });
        const MessageBoxResult result =
            host.showMessageBox(c.title, "Screenshot saved to:\n/tmp/a <b>&</b> b.png\n\nOpen it?", c.buttons);
        answerer.join();
        EXPECT_TRUE(seen) << c.title << " " << c.key;
        EXPECT_EQ(result, c.expected) << c.title << " " << c.key;
    }
}
