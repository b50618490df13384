/*
 * Builds popup menu contents, lays them out in window pixels, finds items by point or by keyboard
 * stepping, and paints an open menu. layoutPopupMenu makes one rectangle per item, in the same
 * order as items(), so an index from menuItemAt addresses the menu directly and drawPopupMenu
 * reads layout.items by item index. setChosenIndex and nextSelectableItem both skip every item
 * that is not selectable.
 */
#include "frame/PopupMenu.h"

#include "frame/Fonts.h"

#include <nanovg.h>

#include <algorithm>

namespace frame {

void PopupMenu::clear()
{
    items_.clear();
    // Dropping the function means a menu refilled after clear() has no completion until
    // setFunction is called again.
    function_ = nullptr;
    chosen_ = -1;
}

PopupMenu::Item& PopupMenu::addItem(const std::string& text, int tag, int flags)
{
    // Separators and titles carry tag -1 whatever tag was passed, and a separator's text is
    // dropped.
    if (flags & (Separator | Title))
        tag = -1;
    items_.push_back(Item{(flags & Separator) ? std::string() : text, flags, tag});
    // The reference is valid only until the next addItem, since push_back may reallocate items_.
    return items_.back();
}

void PopupMenu::runFunction()
{
    if (function_) {
        // The copy keeps the running function alive if it calls clear() or setFunction() on this
        // menu, which would otherwise destroy it mid-call.
        auto f = function_; // the function may refill the menu
        f(*this);
    }
}

const PopupMenu::Item* PopupMenu::chosenItem() const
{
    if (chosen_ < 0 || chosen_ >= itemCount())
        return nullptr;
    return &items_[static_cast<size_t>(chosen_)];
}

void PopupMenu::setChosenIndex(int index)
{
    chosen_ = (index >= 0 && index < itemCount() && items_[static_cast<size_t>(index)].selectable()) ? index : -1;
}

MenuLayout layoutPopupMenu(const PopupMenu& menu, const Rect& anchor, float windowWidth, float windowHeight,
                           const std::function<float(const std::string&)>& textWidth)
{
    using namespace menu_metrics;
    MenuLayout layout;
    float width = minWidth;
    // For example, three items and one separator give 2*4 + 3*24 + 9 = 89 pixels.
    float height = 2 * padding;
    for (const auto& item : menu.items()) {
        if (item.isSeparator()) {
            height += separatorHeight;
        } else {
            height += itemHeight;
            // A 120-pixel text needs 26 + 120 + 18 = 164 pixels, which beats minWidth 140.
            width = std::max(width, textLeft + textWidth(item.text) + textRight);
        }
    }
    width = std::min(width, std::max(windowWidth, 1.0f));

    float x = anchor.x;
    float y = anchor.bottom();
    // Anchor y 300, h 20, menu 89, window 360: below would end at 409, so y becomes 300 - 89 =
    // 211.
    if (y + height > windowHeight) {
        y = anchor.y - height; // above the anchor
        if (y < 0)
            y = windowHeight - height; // neither fits: as low as the window allows
    }
    // A menu taller than the window gets a negative y from the fallback; it is lifted to 0, so its
    // bottom rows overflow instead.
    y = std::max(y, 0.0f);
    // std::clamp needs low <= high; the max with 0 holds that when the window is narrower than one
    // pixel.
    x = std::clamp(x, 0.0f, std::max(windowWidth - width, 0.0f));
    layout.box = {x, y, width, height};

    float top = y + padding;
    for (const auto& item : menu.items()) {
        float h = item.isSeparator() ? separatorHeight : itemHeight;
        layout.items.push_back({x, top, width, h});
        top += h;
    }
    return layout;
}

int menuItemAt(const MenuLayout& layout, float x, float y)
{
    for (size_t i = 0; i < layout.items.size(); ++i)
        if (layout.items[i].contains(x, y))
            return static_cast<int>(i);
    return -1;
}

int nextSelectableItem(const PopupMenu& menu, int from, int dir)
{
    int n = menu.itemCount();
    if (n == 0)
        return -1;
    dir = dir >= 0 ? 1 : -1;
    int i = from;
    if (i < 0 || i >= n)
        i = dir > 0 ? -1 : n;
    // Up to n steps cover each item once, with an in-range `from` visited last.
    for (int step = 0; step < n; ++step) {
        // The double modulo wraps negatives: (-1 % 5 + 5) % 5 = 4.
        i = ((i + dir) % n + n) % n;
        if (menu.item(i).selectable())
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- an open menu

void drawPopupMenu(NVGcontext* vg, const OpenPopupMenu& m, const std::string& face, float size,
                   const ControlColours& colours)
{
    const Rect& b = m.layout.box;
    // Shadow, body and border.
    NVGpaint shadow = nvgBoxGradient(vg, b.x, b.y + 4, b.w, b.h, 6, 14, colours.menuShadow, colours.menuShadowFade);
    nvgBeginPath(vg);
    nvgRect(vg, b.x - 16, b.y - 12, b.w + 32, b.h + 32);
    nvgFillPaint(vg, shadow);
    nvgFill(vg);
    drawBorderedPanel(vg, b, 6, colours.menuBackground, colours.menuBorder);

    // When no face is found, the text is skipped but highlights and check marks are still painted.
    int faceId = findFontFace(vg, face);
    for (int i = 0; i < m.menu->itemCount(); ++i) {
        const PopupMenu::Item& item = m.menu->item(i);
        const Rect& r = m.layout.items[static_cast<size_t>(i)];
        if (item.isSeparator()) {
            nvgBeginPath(vg);
            nvgRect(vg, r.x + 8, r.y + r.h / 2, r.w - 16, 1);
            nvgFillColor(vg, colours.menuSeparator);
            nvgFill(vg);
            continue;
        }
        bool highlighted = i == m.highlight;
        if (highlighted) {
            nvgBeginPath(vg);
            nvgRoundedRect(vg, r.x + 3, r.y + 1, r.w - 6, r.h - 2, 4);
            nvgFillColor(vg, colours.menuHighlight);
            nvgFill(vg);
        }
        // Disabled wins over title, which wins over highlight.
        NVGcolor colour = !item.isEnabled() ? colours.menuDisabledText
                          : item.isTitle()  ? colours.menuTitleText
                          : highlighted     ? colours.menuHighlightedText
                                            : colours.menuItemText;
        if (item.isChecked()) {
            float cx = r.x + 13, cy = r.y + r.h / 2;
            nvgBeginPath(vg);
            nvgMoveTo(vg, cx - 4.5f, cy);
            nvgLineTo(vg, cx - 1.5f, cy + 3.5f);
            nvgLineTo(vg, cx + 4.5f, cy - 4);
            nvgStrokeColor(vg, colour);
            nvgStrokeWidth(vg, 1.8f);
            nvgLineCap(vg, NVG_ROUND);
            nvgLineJoin(vg, NVG_ROUND);
            nvgStroke(vg);
        }
        if (faceId >= 0) {
            nvgFontFaceId(vg, faceId);
            nvgFontSize(vg, item.isTitle() ? size * 0.85f : size);
            nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            nvgFillColor(vg, colour);
            // Titles start 10 px in at 85% size; other items start at textLeft, past the check
            // mark.
            nvgText(vg, r.x + (item.isTitle() ? 10 : menu_metrics::textLeft), r.y + r.h / 2 + 0.5f, item.text.c_str(), nullptr);
        }
    }
}

} // namespace frame
