#include "frame/PopupMenu.h"

#include <algorithm>

namespace frame {

void PopupMenu::clear()
{
    items_.clear();
    function_ = nullptr;
    chosen_ = -1;
}

PopupMenu::Item& PopupMenu::addItem(const std::string& text, int tag, int flags)
{
    if (flags & (Separator | Title))
        tag = -1;
    items_.push_back(Item{(flags & Separator) ? std::string() : text, flags, tag});
    return items_.back();
}

void PopupMenu::runFunction()
{
    if (function_) {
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
    float height = 2 * padding;
    for (const auto& item : menu.items()) {
        if (item.isSeparator()) {
            height += separatorHeight;
        } else {
            height += itemHeight;
            width = std::max(width, textLeft + textWidth(item.text) + textRight);
        }
    }
    width = std::min(width, std::max(windowWidth, 1.0f));

    float x = anchor.x;
    float y = anchor.bottom();
    if (y + height > windowHeight) {
        y = anchor.y - height; // above the anchor
        if (y < 0)
            y = windowHeight - height; // neither fits: as low as the window allows
    }
    y = std::max(y, 0.0f);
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
    for (int step = 0; step < n; ++step) {
        i = ((i + dir) % n + n) % n;
        if (menu.item(i).selectable())
            return i;
    }
    return -1;
}

} // namespace frame
