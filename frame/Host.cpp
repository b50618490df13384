#include "frame/Host.h"

#include <algorithm>

namespace frame {

// ---------------------------------------------------------------- corner resizer

namespace {

// The handle in the bottom-right corner: dragging it asks the window for a new size.
class CornerResizer : public Control {
public:
    explicit CornerResizer(float size) : size_(size) {}

    void place(float w, float h)
    {
        Rect r{w - size_, h - size_, size_, size_};
        setRect(r);
        setTargetRect(r);
    }

    void OnMouseDown(float x, float y, const MouseMod&) override
    {
        startX_ = x;
        startY_ = y;
        startW_ = host()->width();
        startH_ = host()->height();
    }

    void OnMouseDrag(float x, float y, float, float, const MouseMod&) override
    {
        host()->requestWindowSize(startW_ + (x - startX_), startH_ + (y - startY_));
    }

    void OnMouseOver(float, float, const MouseMod&) override
    {
        if (!hover_) {
            hover_ = true;
            SetDirty();
        }
    }

    void OnMouseOut() override
    {
        hover_ = false;
        SetDirty();
    }

    void Draw(NVGcontext* vg) override
    {
        const Rect& r = rect();
        nvgStrokeColor(vg, hover_ ? nvgRGBA(200, 203, 208, 230) : nvgRGBA(120, 123, 128, 160));
        nvgStrokeWidth(vg, 1.2f);
        nvgBeginPath(vg);
        for (int i = 1; i <= 3; ++i) {
            float d = r.w * static_cast<float>(i) / 4.0f;
            nvgMoveTo(vg, r.right() - d, r.bottom() - 2);
            nvgLineTo(vg, r.right() - 2, r.bottom() - d);
        }
        nvgStroke(vg);
    }

private:
    float size_;
    float startX_ = 0, startY_ = 0, startW_ = 0, startH_ = 0;
    bool hover_ = false;
};

int findFace(NVGcontext* vg, const std::string& face)
{
    int id = nvgFindFont(vg, face.c_str());
    if (id < 0)
        id = nvgFindFont(vg, fallbackFontName);
    return id;
}

} // namespace

// ---------------------------------------------------------------- overlays

struct Host::OpenEntry {
    TextEntry edit;
    Rect rect;
    TextStyle style;
    std::string prompt; // non-empty for the modal path entry
    std::function<void(const char*)> done;
};

struct Host::OpenMenu {
    PopupMenu* menu = nullptr;
    Control* control = nullptr;
    int valIdx = 0;
    MenuLayout layout;
    int highlight = -1;
};

// ---------------------------------------------------------------- host

Host::Host(float width, float height) : width_(width), height_(height) {}

Host::~Host() = default;

void Host::setMinimumSize(float w, float h)
{
    minWidth_ = std::max(w, 1.0f);
    minHeight_ = std::max(h, 1.0f);
}

void Host::runLayout()
{
    if (layout_)
        layout_(*this);
    setDirty();
}

void Host::resize(float w, float h)
{
    if (w == width_ && h == height_)
        return;
    width_ = w;
    height_ = h;
    if (resizer_)
        static_cast<CornerResizer*>(resizer_)->place(w, h);
    if (menu_)
        finishPopupMenu(-1);
    runLayout();
}

void Host::requestWindowSize(float w, float h)
{
    resize(std::max(w, minWidth_), std::max(h, minHeight_));
}

Control* Host::attachControl(std::unique_ptr<Control> control)
{
    if (!control)
        return nullptr;
    control->host_ = this;
    Control* c = control.get();
    // The corner resizer stays the topmost control.
    auto at = controls_.end();
    if (resizer_ && !controls_.empty() && controls_.back().get() == resizer_)
        at = controls_.end() - 1;
    controls_.insert(at, std::move(control));
    setDirty();
    return c;
}

Control* Host::control(int index) const
{
    if (index < 0 || index >= controlCount())
        return nullptr;
    return controls_[static_cast<size_t>(index)].get();
}

void Host::removeAllControls()
{
    entry_.reset();
    menu_.reset();
    captured_ = hovered_ = resizer_ = nullptr;
    controls_.clear();
}

void Host::attachCornerResizer(float size)
{
    if (resizer_)
        return;
    auto r = std::make_unique<CornerResizer>(size);
    r->place(width_, height_);
    r->host_ = this;
    resizer_ = r.get();
    controls_.push_back(std::move(r));
    setDirty();
}

void Host::setDirtyRegion(const Rect& region)
{
    if (region.w <= 0 || region.h <= 0)
        return;
    parts_.push_back(region);
    if (!regionDirty_) {
        region_ = region;
        regionDirty_ = true;
        return;
    }
    region_ = Rect::fromEdges(std::min(region_.x, region.x), std::min(region_.y, region.y),
                              std::max(region_.right(), region.right()), std::max(region_.bottom(), region.bottom()));
}

void Host::setNamedRegion(int id, const Rect& region)
{
    for (auto& [known, rect] : namedRegions_)
        if (known == id) {
            rect = region;
            return;
        }
    namedRegions_.emplace_back(id, region);
}

void Host::setDirtyNamedRegion(int id)
{
    for (const auto& [known, rect] : namedRegions_)
        if (known == id && rect.w > 0 && rect.h > 0) {
            setDirtyRegion(rect);
            return;
        }
    setDirty();
}

std::vector<Rect> Host::dirtyParts() const
{
    // Two parts become one while their union costs little more than both (neighbouring positions of
    // one read-out line, say), and the two cheapest to join while there are more than four.
    const auto area = [](const Rect& r) { return std::max(r.w, 0.0f) * std::max(r.h, 0.0f); };
    const auto join = [](const Rect& a, const Rect& b) {
        return Rect::fromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()),
                               std::max(a.bottom(), b.bottom()));
    };
    std::vector<Rect> parts = parts_;
    for (;;) {
        std::size_t bestI = 0, bestJ = 0;
        float bestCost = 0.0f;
        bool found = false;
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const float cost = area(join(parts[i], parts[j])) - area(parts[i]) - area(parts[j]);
                if (!found || cost < bestCost) {
                    bestI = i, bestJ = j, bestCost = cost;
                    found = true;
                }
            }
        if (!found || (bestCost > 4096.0f && parts.size() <= 4))
            break;
        parts[bestI] = join(parts[bestI], parts[bestJ]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bestJ));
    }
    return parts;
}

bool Host::isDirty() const
{
    return regionDirty_ || fullyDirty();
}

bool Host::fullyDirty() const
{
    if (dirty_)
        return true;
    for (const auto& c : controls_)
        if (c->isDirty())
            return true;
    return false;
}

void Host::clearDirty()
{
    dirty_ = false;
    regionDirty_ = false;
    region_ = Rect{};
    parts_.clear();
    for (auto& c : controls_)
        c->clearDirty();
}

Control* Host::controlAt(float x, float y) const
{
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if ((*it)->targetRect().contains(x, y))
            return it->get();
    return nullptr;
}

void Host::setHover(Control* c, float x, float y, const MouseMod& mod)
{
    if (c != hovered_) {
        if (hovered_)
            hovered_->OnMouseOut();
        hovered_ = c;
    }
    if (c)
        c->OnMouseOver(x, y, mod);
}

// ---------------------------------------------------------------- input

void Host::mouseDown(float x, float y, const MouseMod& mod, int clicks)
{
    lastX_ = x;
    lastY_ = y;
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        if (i < 0 && !menu_->layout.box.contains(x, y))
            finishPopupMenu(-1); // a click outside closes the menu and chooses nothing
        else if (i >= 0 && menu_->menu->item(i).selectable())
            menu_->highlight = i;
        setDirty();
        return;
    }
    if (entry_) {
        if (entry_->rect.contains(x, y) && clicks >= 2 && clicks % 2 == 0) {
            entry_->edit.selectAll(); // a double click selects the whole text
            setDirty();
        } else if (entry_->rect.contains(x, y)) {
            const OpenEntry& e = *entry_;
            float tx = textEntryTextX(e);
            entry_->edit.setCaret(e.edit.caretAt(x - tx, [&](const std::string& prefix) {
                return measureText(e.style.font, e.style.size, prefix);
            }));
            setDirty();
        } else if (entry_->prompt.empty()) {
            finishTextEntry(true); // leaving the entry keeps what was typed
        }
        return;
    }
    if (inputBlocked())
        return;
    Control* c = controlAt(x, y);
    if (!c)
        return;
    captured_ = c;
    if (clicks >= 2 && clicks % 2 == 0)
        c->OnMouseDblClick(x, y, mod);
    else
        c->OnMouseDown(x, y, mod);
}

void Host::mouseUp(float x, float y, const MouseMod& mod)
{
    lastX_ = x;
    lastY_ = y;
    if (captured_) {
        Control* c = captured_;
        captured_ = nullptr;
        c->OnMouseUp(x, y, mod);
    }
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        if (i >= 0 && menu_->menu->item(i).selectable())
            finishPopupMenu(i);
        return;
    }
    if (entry_ || inputBlocked())
        return;
    MouseMod hoverMod = mod; // the pointer now hovers with no button held
    hoverMod.left = hoverMod.right = false;
    setHover(controlAt(x, y), x, y, hoverMod);
}

void Host::mouseMove(float x, float y, const MouseMod& mod)
{
    float dx = lastX_ < 0 ? 0 : x - lastX_;
    float dy = lastY_ < 0 ? 0 : y - lastY_;
    lastX_ = x;
    lastY_ = y;
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        int h = (i >= 0 && menu_->menu->item(i).selectable()) ? i : -1;
        if (h != menu_->highlight && (h >= 0 || menu_->layout.box.contains(x, y))) {
            menu_->highlight = h;
            setDirty();
        }
        return;
    }
    if (captured_) {
        if (mod.left || mod.right) {
            captured_->OnMouseDrag(x, y, dx, dy, mod);
            return;
        }
        captured_ = nullptr; // the release was missed
    }
    if (entry_ || inputBlocked())
        return;
    setHover(controlAt(x, y), x, y, mod);
}

void Host::mouseWheel(float d, const MouseMod& mod)
{
    if (menu_ || entry_ || inputBlocked() || d == 0)
        return;
    if (Control* c = controlAt(lastX_, lastY_))
        c->OnMouseWheel(lastX_, lastY_, mod, d);
}

void Host::mouseLeave()
{
    if (hovered_ && !captured_) {
        hovered_->OnMouseOut();
        hovered_ = nullptr;
    }
}

void Host::keyDown(const KeyPress& k)
{
    if (k.ctrl && k.shift && k.vk == 'S' && screenshotKey_) {
        screenshotKey_();
        return;
    }
    if (entry_) {
        switch (entry_->edit.key(k)) {
        case TextEntry::Outcome::Commit: finishTextEntry(true); break;
        case TextEntry::Outcome::Cancel: finishTextEntry(false); break;
        case TextEntry::Outcome::Editing: setDirty(); break;
        }
        return;
    }
    if (menu_) {
        if (k.vk == key::Down || k.vk == key::Up) {
            menu_->highlight = nextSelectableItem(*menu_->menu, menu_->highlight, k.vk == key::Down ? 1 : -1);
            setDirty();
        } else if (k.vk == key::Enter) {
            if (menu_->highlight >= 0)
                finishPopupMenu(menu_->highlight);
        } else if (k.vk == key::Escape) {
            finishPopupMenu(-1);
        }
        return;
    }
    if (inputBlocked())
        return;
    if (keyHandler_ && keyHandler_(k, false))
        return;
    Control* c = hovered_ ? hovered_ : controlAt(lastX_, lastY_);
    if (c)
        c->OnKeyDown(lastX_, lastY_, k);
}

void Host::keyUp(const KeyPress& k)
{
    if (entry_ || menu_ || inputBlocked())
        return;
    if (keyHandler_ && keyHandler_(k, true))
        return;
    Control* c = hovered_ ? hovered_ : controlAt(lastX_, lastY_);
    if (c)
        c->OnKeyUp(lastX_, lastY_, k);
}

void Host::textInput(const std::string& utf8)
{
    size_t i = 0;
    while (i < utf8.size()) {
        size_t n = std::min<size_t>(static_cast<size_t>(utf8CharLength(static_cast<unsigned char>(utf8[i]))), utf8.size() - i);
        KeyPress k;
        k.utf8 = utf8.substr(i, n);
        k.vk = keyCodeFromText(k.utf8);
        keyDown(k);
        i += n;
    }
}

// ---------------------------------------------------------------- text entry

void Host::createTextEntry(Control& control, const TextStyle& style, const Rect& bounds, const std::string& text,
                           int valIdx)
{
    if (menu_)
        finishPopupMenu(-1);
    if (entry_)
        finishTextEntry(true);
    auto e = std::make_unique<OpenEntry>();
    e->edit.open(text);
    e->rect = bounds;
    e->style = style;
    Control* target = &control;
    e->done = [this, target, valIdx](const char* s) {
        // The control may have been removed while the entry was open.
        for (const auto& c : controls_)
            if (c.get() == target) {
                target->OnTextEntryCompletion(s, valIdx);
                return;
            }
    };
    entry_ = std::move(e);
    setDirty();
}

void Host::openPathEntry(const std::string& prompt, const std::string& initial, std::function<void(const char*)> done)
{
    if (menu_)
        finishPopupMenu(-1);
    if (entry_)
        finishTextEntry(true);
    auto e = std::make_unique<OpenEntry>();
    e->edit.open(initial);
    e->edit.end();
    float w = std::min(640.0f, std::max(width_ - 80, 120.0f));
    e->rect = {(width_ - w) / 2, height_ / 2 - 17, w, 34};
    e->style.font = fallbackFontName;
    e->style.size = 15;
    e->prompt = prompt.empty() ? std::string("Path") : prompt;
    e->done = std::move(done);
    entry_ = std::move(e);
    setDirty();
}

const TextEntry* Host::textEntry() const { return entry_ ? &entry_->edit : nullptr; }
Rect Host::textEntryRect() const { return entry_ ? entry_->rect : Rect{}; }
const std::string* Host::pathEntryPrompt() const { return entry_ && !entry_->prompt.empty() ? &entry_->prompt : nullptr; }

void Host::commitTextEntry()
{
    if (entry_)
        finishTextEntry(true);
}

void Host::finishTextEntry(bool commit)
{
    std::unique_ptr<OpenEntry> e = std::move(entry_);
    setDirty();
    if (!e || !e->done)
        return;
    if (commit) {
        std::string text = e->edit.text();
        e->done(text.c_str());
    } else {
        e->done(nullptr);
    }
}

float Host::textEntryTextX(const OpenEntry& e) const
{
    const float pad = 6;
    if (e.style.align == TextAlign::Left) {
        // A text longer than the field scrolls so that the caret stays visible.
        float room = e.rect.w - 2 * pad;
        size_t visibleEnd = e.edit.allSelected() ? e.edit.text().size() : e.edit.caret();
        float caretX = measureText(e.style.font, e.style.size, e.edit.text().substr(0, visibleEnd));
        return e.rect.x + pad - std::max(0.0f, caretX - room);
    }
    float w = measureText(e.style.font, e.style.size, e.edit.text());
    if (e.style.align == TextAlign::Centre)
        return e.rect.x + (e.rect.w - w) / 2;
    return e.rect.right() - pad - w;
}

// ---------------------------------------------------------------- popup menu

void Host::createPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor, int valIdx)
{
    if (entry_)
        finishTextEntry(true);
    if (menu_)
        finishPopupMenu(-1);
    auto m = std::make_unique<OpenMenu>();
    m->menu = &menu;
    m->control = &control;
    m->valIdx = valIdx;
    m->layout = layoutPopupMenu(menu, anchor, width_, height_,
                                [this](const std::string& t) { return measureText(menuFace_, menuSize_, t); });
    menu.setChosenIndex(-1);
    menu_ = std::move(m);
    setDirty();
    if (menu.itemCount() == 0)
        finishPopupMenu(-1);
}

const MenuLayout* Host::popupMenuLayout() const { return menu_ ? &menu_->layout : nullptr; }
int Host::popupMenuHighlight() const { return menu_ ? menu_->highlight : -1; }

void Host::finishPopupMenu(int chosen)
{
    std::unique_ptr<OpenMenu> m = std::move(menu_);
    setDirty();
    if (!m)
        return;
    m->menu->setChosenIndex(chosen);
    if (m->menu->hasFunction()) {
        m->menu->runFunction();
        return;
    }
    for (const auto& c : controls_)
        if (c.get() == m->control) {
            m->control->OnPopupMenuSelection(m->menu, m->valIdx);
            return;
        }
}

void Host::setMenuFont(const std::string& face, float size)
{
    menuFace_ = face;
    menuSize_ = size;
}

// ---------------------------------------------------------------- painting

float Host::measureText(const std::string&, float size, const std::string& text) const
{
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++chars;
    return static_cast<float>(chars) * size * 0.55f;
}

void Host::drawAll(NVGcontext* vg)
{
    for (const auto& c : controls_) {
        nvgSave(vg);
        c->Draw(vg);
        nvgRestore(vg);
    }
    if (entry_) {
        nvgSave(vg);
        drawTextEntry(vg);
        nvgRestore(vg);
    }
    if (menu_) {
        nvgSave(vg);
        drawPopupMenu(vg);
        nvgRestore(vg);
    }
}

void Host::drawTextEntry(NVGcontext* vg)
{
    const OpenEntry& e = *entry_;
    const Rect& r = e.rect;
    if (!e.prompt.empty()) {
        // Modal path entry: dimmed window, a panel with the prompt above the field and a hint below.
        nvgBeginPath(vg);
        nvgRect(vg, 0, 0, width_, height_);
        nvgFillColor(vg, nvgRGBA(6, 7, 9, 190));
        nvgFill(vg);
        Rect panel{r.x - 16, r.y - 46, r.w + 32, r.h + 46 + 40};
        nvgBeginPath(vg);
        nvgRoundedRect(vg, panel.x, panel.y, panel.w, panel.h, 8);
        nvgFillColor(vg, nvgRGBA(40, 42, 46, 255));
        nvgFill(vg);
        nvgStrokeColor(vg, nvgRGBA(90, 93, 98, 255));
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
        int face = findFace(vg, fallbackFontName);
        if (face >= 0) {
            nvgFontFaceId(vg, face);
            nvgFontSize(vg, 15);
            nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            nvgFillColor(vg, nvgRGBA(240, 241, 243, 255));
            nvgText(vg, r.x, r.y - 22, e.prompt.c_str(), nullptr);
            nvgFontSize(vg, 12);
            nvgFillColor(vg, nvgRGBA(150, 153, 159, 255));
            nvgText(vg, r.x, r.bottom() + 20, "Enter: OK    Escape: Cancel", nullptr);
        }
    }

    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, e.style.entryBackground);
    nvgFill(vg);
    nvgStrokeColor(vg, nvgRGBA(110, 113, 118, 255));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    int face = findFace(vg, e.style.font);
    if (face < 0)
        return;
    nvgScissor(vg, r.x + 1, r.y + 1, r.w - 2, r.h - 2);
    nvgFontFaceId(vg, face);
    nvgFontSize(vg, e.style.size);
    nvgFontBlur(vg, 0);
    nvgTextLetterSpacing(vg, 0);
    float tx = textEntryTextX(e);
    float ty = e.style.verticalCentre ? r.y + r.h / 2 : r.y + 4;
    nvgTextAlign(vg, NVG_ALIGN_LEFT | (e.style.verticalCentre ? NVG_ALIGN_MIDDLE : NVG_ALIGN_TOP));
    const std::string& text = e.edit.text();
    if (e.edit.allSelected()) {
        float w = nvgTextBounds(vg, 0, 0, text.c_str(), nullptr, nullptr);
        nvgBeginPath(vg);
        nvgRect(vg, tx - 1, r.y + 4, w + 2, r.h - 8);
        nvgFillColor(vg, nvgRGBA(38, 110, 170, 200));
        nvgFill(vg);
    }
    nvgFillColor(vg, e.style.entryTextColour);
    nvgText(vg, tx, ty, text.c_str(), nullptr);
    if (!e.edit.allSelected()) {
        float cx = tx + nvgTextBounds(vg, 0, 0, text.c_str(), text.c_str() + e.edit.caret(), nullptr);
        nvgBeginPath(vg);
        nvgRect(vg, cx, r.y + 5, 1.2f, r.h - 10);
        nvgFillColor(vg, e.style.entryTextColour);
        nvgFill(vg);
    }
}

void Host::drawPopupMenu(NVGcontext* vg)
{
    const OpenMenu& m = *menu_;
    const Rect& b = m.layout.box;
    // Shadow, body and border.
    NVGpaint shadow = nvgBoxGradient(vg, b.x, b.y + 4, b.w, b.h, 6, 14, nvgRGBA(0, 0, 0, 140), nvgRGBA(0, 0, 0, 0));
    nvgBeginPath(vg);
    nvgRect(vg, b.x - 16, b.y - 12, b.w + 32, b.h + 32);
    nvgFillPaint(vg, shadow);
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, b.x, b.y, b.w, b.h, 6);
    nvgFillColor(vg, nvgRGBA(36, 38, 42, 250));
    nvgFill(vg);
    nvgStrokeColor(vg, nvgRGBA(80, 83, 88, 255));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);

    int face = findFace(vg, menuFace_);
    for (int i = 0; i < m.menu->itemCount(); ++i) {
        const PopupMenu::Item& item = m.menu->item(i);
        const Rect& r = m.layout.items[static_cast<size_t>(i)];
        if (item.isSeparator()) {
            nvgBeginPath(vg);
            nvgRect(vg, r.x + 8, r.y + r.h / 2, r.w - 16, 1);
            nvgFillColor(vg, nvgRGBA(70, 73, 78, 255));
            nvgFill(vg);
            continue;
        }
        bool highlighted = i == m.highlight;
        if (highlighted) {
            nvgBeginPath(vg);
            nvgRoundedRect(vg, r.x + 3, r.y + 1, r.w - 6, r.h - 2, 4);
            nvgFillColor(vg, nvgRGBA(14, 60, 66, 255));
            nvgFill(vg);
        }
        NVGcolor colour = !item.isEnabled() ? nvgRGBA(100, 103, 109, 255)
                          : item.isTitle()  ? nvgRGBA(140, 143, 149, 255)
                          : highlighted     ? nvgRGBA(62, 232, 242, 255)
                                            : nvgRGBA(214, 216, 220, 255);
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
        if (face >= 0) {
            nvgFontFaceId(vg, face);
            nvgFontSize(vg, item.isTitle() ? menuSize_ * 0.85f : menuSize_);
            nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            nvgFillColor(vg, colour);
            nvgText(vg, r.x + (item.isTitle() ? 10 : menu_metrics::textLeft), r.y + r.h / 2 + 0.5f, item.text.c_str(), nullptr);
        }
    }
}

} // namespace frame
