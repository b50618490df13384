#pragma once

#include "frame/ControlColours.h"
#include "frame/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace frame {

// A popup menu: items with a text, flags and an integer tag. The application fills it, sets its
// completion function and asks the host to show it; when the menu closes, the function runs with
// chosenItem() set to the chosen item, or null when none was chosen.
class PopupMenu {
public:
    enum Flags { Disabled = 1, Title = 2, Checked = 4, Separator = 8 };

    struct Item {
        std::string text;
        int flags = 0;
        int tag = -1;
        bool isSeparator() const { return (flags & Separator) != 0; }
        bool isTitle() const { return (flags & Title) != 0; }
        bool isChecked() const { return (flags & Checked) != 0; }
        bool isEnabled() const { return (flags & Disabled) == 0; }
        // Only enabled plain items can be chosen.
        bool selectable() const { return isEnabled() && !isSeparator() && !isTitle(); }
    };

    // Removes the items, the choice and the completion function.
    void clear();
    Item& addItem(const std::string& text, int tag = -1, int flags = 0);
    void addTitle(const std::string& text) { addItem(text, -1, Title); }
    void addSeparator() { addItem("", -1, Separator); }

    int itemCount() const { return static_cast<int>(items_.size()); }
    const Item& item(int index) const { return items_.at(static_cast<size_t>(index)); }
    const std::vector<Item>& items() const { return items_; }

    void setFunction(std::function<void(PopupMenu&)> f) { function_ = std::move(f); }
    bool hasFunction() const { return static_cast<bool>(function_); }
    void runFunction();

    // The chosen item after the menu closed; null when none was chosen.
    const Item* chosenItem() const;
    int chosenIndex() const { return chosen_; }
    // An index that is not a selectable item chooses nothing.
    void setChosenIndex(int index);

private:
    std::vector<Item> items_;
    std::function<void(PopupMenu&)> function_;
    int chosen_ = -1;
};

// Geometry of an open menu in window pixels.
struct MenuLayout {
    Rect box;
    std::vector<Rect> items; // one per menu item, separators included
};

namespace menu_metrics {
constexpr float itemHeight = 24;
constexpr float separatorHeight = 9;
constexpr float padding = 4;      // above the first and below the last item
constexpr float textLeft = 26;    // room for the check mark
constexpr float textRight = 18;
constexpr float minWidth = 140;
} // namespace menu_metrics

// Places the menu below the anchor (left edges aligned), above it when there is no room below, and
// keeps it inside the window. textWidth measures an item's text in pixels.
MenuLayout layoutPopupMenu(const PopupMenu& menu, const Rect& anchor, float windowWidth, float windowHeight,
                           const std::function<float(const std::string&)>& textWidth);

// The item under a point, -1 when the point is outside every item.
int menuItemAt(const MenuLayout& layout, float x, float y);

class Control;

// A menu open over the window: the menu, the control it belongs to, where it lies and the
// highlighted item (-1: none).
struct OpenPopupMenu {
    PopupMenu* menu = nullptr;
    Control* control = nullptr;
    int valIdx = 0;
    MenuLayout layout;
    int highlight = -1;
};

// Paints an open menu (shadow, body, border, items, check marks and separators) with its text in a
// face (the fallback face when it is not loaded) at a size.
void drawPopupMenu(NVGcontext* vg, const OpenPopupMenu& menu, const std::string& face, float size,
                   const ControlColours& colours);

// The next selectable item after `from` in direction dir (+1 down, -1 up), wrapping around;
// from = -1 starts before the first (down) or after the last (up). -1 when none is selectable.
int nextSelectableItem(const PopupMenu& menu, int from, int dir);

} // namespace frame
