// Small texts as they reach the screen: the real view painted with the real fonts into a hidden
// window, in every theme, and the strongest antialiased glyph pixel of each text measured against the
// background it lies on (WCAG contrast ratio of 8-bit pixels). Thin strokes never reach the colour the
// painter asked for, so the colour alone says little; the pixels say what a reader gets.
// KELVANE_CONTRAST_SHOTS=FOLDER also writes the painted windows there.
#include "tests/ui/FakeViewHandler.h"

#include "app/ZoneKind.h"
#include "frame/Screenshot.h"
#include "frame/platform/SdlHost.h"
#include "ui/ColourTheme.h"
#include "ui/KelvaneView.h"
#include "ui/TextDrawing.h"
#include "ui/ViewFonts.h"

#include "report/Texts.h"
#include "tests/support/DisplayHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1440, kHeight = 960;

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(unsigned rgb)
{
    return 0.2126 * linear(static_cast<int>(rgb >> 16 & 255)) + 0.7152 * linear(static_cast<int>(rgb >> 8 & 255)) +
           0.0722 * linear(static_cast<int>(rgb & 255));
}

double ratio(unsigned a, unsigned b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(RenderedContrast, KnownAnswers)
{
    EXPECT_NEAR(ratio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(ratio(0x777777, 0xFFFFFF), 4.48, 0.01); // the textbook grey just under 4.5:1
    EXPECT_NEAR(ratio(0x767676, 0xFFFFFF), 4.54, 0.01);
}

struct Window {
    frame::Image image;
    std::vector<HitZone> zones;
    // Widths of texts as the view's fonts lay them out, asked for while the window was open.
    std::map<std::string, float> widths;

    unsigned at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)) *
                              4;
        return static_cast<unsigned>(image.rgba[i]) << 16 | static_cast<unsigned>(image.rgba[i + 1]) << 8 |
               image.rgba[i + 2];
    }
    const HitZone* zone(ZoneKind kind, int index = 0) const
    {
        for (const HitZone& z : zones)
            if (z.kind == kind && z.index == index)
                return &z;
        return nullptr;
    }
};

struct Measured {
    std::string text; // name, size and face whose width the test needs
    float size, spacing;
    const char* face;
};

Window paint(int theme, const std::function<void(ViewState&)>& fill, const std::vector<Measured>& measure = {})
{
    tarnel::addUiTextsToHash();
    frame::WindowOptions options;
    options.title = "small text test";
    options.hidden = true;
    options.width = kWidth;
    options.height = kHeight;
    frame::SdlHost host(options);
    std::string error;
    Window window;
    if (!host.open(error)) {
        ADD_FAILURE() << error;
        return window;
    }
    loadViewFonts(host);
    FakeViewHandler app;
    app.fill = [&fill, theme](ViewState& s) {
        s.themeIndex = theme;
        fill(s);
    };
    auto owned = std::make_unique<KelvaneView>(&app, frame::Rect{0, 0, kWidth, kHeight});
    KelvaneView* view = owned.get();
    host.attachControl(std::move(owned));
    window.image = host.renderImage();
    window.zones = view->painter.hitZones;
    for (const Measured& m : measure)
        window.widths[m.text] = spacedTextWidth(host.vg(), m.text, m.size, m.spacing, m.face);
    return window;
}

// The strongest pixel of a rectangle against the background of its row (the colour most of the row's
// pixels have: glyph pixels are few and antialiased to many shades). Rows listed in skipRows (a line
// drawn through the text) are left out.
double strongest(const Window& w, int x0, int y0, int x1, int y1, const std::vector<int>& skipRows = {})
{
    double best = 1.0;
    for (int y = y0; y < y1; ++y) {
        if (std::find(skipRows.begin(), skipRows.end(), y) != skipRows.end())
            continue;
        std::map<unsigned, int> counts;
        for (int x = x0; x < x1; ++x)
            ++counts[w.at(x, y)];
        unsigned background = 0;
        int most = -1;
        for (const auto& [colour, n] : counts)
            if (n > most) {
                most = n;
                background = colour;
            }
        for (int x = x0; x < x1; ++x)
            best = std::max(best, ratio(w.at(x, y), background));
    }
    return best;
}

int floorOf(float v)
{
    return static_cast<int>(std::floor(v));
}
int ceilOf(float v)
{
    return static_cast<int>(std::ceil(v));
}

// One measured text: what it is, where (a rectangle of the screenshot, rows left out) and its figure.
struct Item {
    std::string name, shot;
    int x0, y0, x1, y1;
    std::vector<int> skip;
    double value;
};

Item measured(const Window& w, const std::string& name, const std::string& shot, int x0, int y0, int x1, int y1,
              const std::vector<int>& skip = {})
{
    return {name, shot, x0, y0, x1, y1, skip, strongest(w, x0, y0, x1, y1, skip)};
}

// Inside a button's outline: the zone less its 1 px border and a pixel of antialiasing.
Item insideZone(const Window& w, const std::string& name, const std::string& shot, const HitZone* z)
{
    if (!z) {
        ADD_FAILURE() << name << ": zone missing";
        return {name, shot, 0, 0, 0, 0, {}, 0.0};
    }
    return measured(w, name, shot, ceilOf(z->x) + 3, ceilOf(z->y) + 3, floorOf(z->x + z->w) - 3,
                    floorOf(z->y + z->h) - 3);
}

StageRow stage(const std::string& name, const std::string& badge, bool muted = false)
{
    StageRow row;
    row.name = name;
    row.badge = badge;
    row.muted = muted;
    return row;
}

const char* const isoCaption = "ISO 3382 \xC2\xB7 IMPULSE \xC2\xB7 STEPPED SINE";

// Each measured text of the window in one theme: name and ratio.
std::vector<Item> measureTheme(int theme, const std::string& shotsFolder)
{
    std::vector<Item> found;
    const auto shot = [&](const Window& w, const std::string& name) {
        if (!shotsFolder.empty())
            frame::writePng(shotsFolder + "/" + name + "-theme" + std::to_string(theme) + ".png", w.image);
    };

    // Chain A's panel: a stereo and a mono badge, a muted stage, "Close ×" and the footer.
    const Window chain = paint(theme, [](ViewState& s) {
        s.chainA.rows = {stage("Tube EQ", "STEREO"), stage("Tape EQ", "MONO"), stage("Old Compressor", "", true)};
        s.openPanel = PanelKind::ChainA;
        s.statusText.clear();
        s.versionText = "V1.0.2";
    }, {{"STEREO", 7.0f, 0.8f, fontMichroma}, {"MONO", 7.0f, 0.8f, fontMichroma},
        {"Old Compressor", 10.0f, 0.1f, fontSaira}, {isoCaption, 7.5f, 1.6f, fontMichroma},
        {"V1.0.2", 7.5f, 1.6f, fontMichroma}, {"TARNEL AUDIO", 7.5f, 0.9f, fontMichroma}});
    shot(chain, "chain-panel");
    found.push_back(insideZone(chain, "Close \xC3\x97 (chain panel)", "chain-panel", chain.zone(ZoneKind::ClosePanel)));
    for (int row : {0, 1}) {
        const HitZone* z = chain.zone(ZoneKind::ChainRow, row);
        const std::string badge = row == 0 ? "STEREO" : "MONO";
        if (!z) {
            ADD_FAILURE() << "chain row missing";
            continue;
        }
        const float x = z->x + 44.0f, c = z->y + 17.0f, bw = chain.widths.at(badge) + 10.0f;
        found.push_back(measured(chain, badge + " badge", "chain-panel", ceilOf(x) + 2, floorOf(c) - 6,
                                 floorOf(x + bw) - 2, ceilOf(c) + 7));
    }
    if (const HitZone* z = chain.zone(ZoneKind::ChainRow, 2)) {
        const float x = z->x + 44.0f, c = z->y + 17.0f;
        const int strike = floorOf(c);
        found.push_back(measured(chain, "muted stage name", "chain-panel", floorOf(x), strike - 8,
                                 ceilOf(x + chain.widths.at("Old Compressor")), strike + 9, {strike, strike + 1}));
        // The line through it against the row's fill just left of the name.
        Item line{"muted stage strike-through", "chain-panel", floorOf(x) - 6, strike, floorOf(x) + 30, strike + 1, {},
                  ratio(chain.at(floorOf(x) + 10, strike), chain.at(floorOf(x) - 6, strike))};
        found.push_back(line);
    } else {
        ADD_FAILURE() << "muted row missing";
    }
    const float F = kHeight - 27.0f;
    found.push_back(measured(chain, "footer caption", "chain-panel", 22, floorOf(F) - 9,
                             ceilOf(24.0f + chain.widths.at(isoCaption)) + 2, ceilOf(F) + 9));
    const float versionLeft = kWidth - 24.0f - chain.widths.at("V1.0.2");
    found.push_back(measured(chain, "footer version", "chain-panel", floorOf(versionLeft) - 2, floorOf(F) - 9,
                             kWidth - 22, ceilOf(F) + 9));
    const float makerRight = versionLeft - 10.0f;
    found.push_back(measured(chain, "footer maker", "chain-panel",
                             floorOf(makerRight - chain.widths.at("TARNEL AUDIO")) - 1, floorOf(F) - 9,
                             ceilOf(makerRight) + 2, ceilOf(F) + 9));

    // The plug-in browser: column headers, the unselected grouping tab and its "Close ×".
    const Window browser = paint(theme, [](ViewState& s) {
        s.browser.open = true;
        s.browser.filters = {{"All", 3}, {"EQ", 3}};
        s.browser.rows = {{"Band EQ", "Acme", "EQ", 0, {}}, {"Tilt", "", "EQ", 1, {}}, {"Air", "Acme", "EQ", 2, {}}};
        s.browser.catalogCount = 3;
        s.browser.groupBy = 0;
    });
    shot(browser, "browser");
    found.push_back(insideZone(browser, "Close \xC3\x97 (browser)", "browser", browser.zone(ZoneKind::ClosePanel)));
    found.push_back(
        insideZone(browser, "unselected browser tab", "browser", browser.zone(ZoneKind::BrowserGrouping, 1)));
    if (const HitZone* list = browser.zone(ZoneKind::BrowserRowList)) {
        const float L = list->y - 34.0f, R = list->x, rw = list->w;
        const float columns[] = {R + 14.0f, R + rw * 0.5f, R + rw * 0.78f, R + rw - 10.0f};
        const char* names[] = {"column header Name", "column header Vendor", "column header Type"};
        for (int i = 0; i < 3; ++i)
            found.push_back(measured(browser, names[i], "browser", floorOf(columns[i]) - 2, floorOf(L) + 6,
                                     floorOf(columns[i + 1]) - 4, ceilOf(L) + 27));
    } else {
        ADD_FAILURE() << "browser list missing";
    }
    // The main window: the zoom panel's "Mouse wheel" caption in the notes box.
    const Window main = paint(theme, [](ViewState& s) { s.statusText.clear(); },
                              {{"Mouse wheel", 10.0f, 0.2f, fontSaira}});
    shot(main, "main");
    {
        const float notesBottom = kHeight - 268.0f + 112.0f, left = kWidth - 24.0f - 170.0f + 16.0f;
        const float middle = notesBottom - 18.0f;
        found.push_back(measured(main, "zoom caption Mouse wheel", "main", floorOf(left) - 2, floorOf(middle) - 8,
                                 ceilOf(left + main.widths.at("Mouse wheel")) + 2, ceilOf(middle) + 8));
    }
    if (!shotsFolder.empty()) {
        // For a person to look at: two entries listed while a scan runs.
        shot(paint(theme, [](ViewState& s) {
            s.browser.open = true;
            s.browser.filters = {{"All", 2}, {"EQ", 2}};
            s.browser.rows = {{"Band EQ", "Acme", "EQ", 0, {}}, {"Tilt", "", "EQ", 1, {}}};
            s.browser.catalogCount = 2;
            s.busy = true;
            s.scanFraction = 0.4f;
            s.progressText = "Scanning 2 of 5 modules";
        }), "browser-scanning");
    }
    return found;
}

TEST(SmallTextAsRendered, EveryItemReachesFourAndAHalfInEveryTheme)
{
    REQUIRE_DISPLAY();
    const char* folder = std::getenv("KELVANE_CONTRAST_SHOTS");
    const std::string shots = folder ? folder : "";
    if (!shots.empty())
        std::filesystem::create_directories(shots);
    for (int theme = 0; theme < colourThemeCount; ++theme) {
        const auto found = measureTheme(theme, shots);
        EXPECT_EQ(found.size(), 14u);
        for (const Item& item : found) {
            // One line per item: the figure, then where it was read (for scripts/text-contrast --list).
            std::string skip;
            for (int row : item.skip)
                skip += " " + std::to_string(row);
            std::printf("%-8s %-28s %5.2f   %s-theme%d.png %d %d %d %d%s\n", themeAt(theme).name, item.name.c_str(),
                        item.value, item.shot.c_str(), theme, item.x0, item.y0, item.x1, item.y1, skip.c_str());
            EXPECT_GE(item.value, 4.5) << themeAt(theme).name << ": " << item.name;
        }
    }
}

} // namespace
