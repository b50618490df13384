/*
 * Implements the window services that every host shares: it owns the controls, routes mouse and
 * key events, tracks repaint state, and runs the in-window text entry and popup menu overlays. An
 * open overlay takes events first. Only after that do events reach the controls, through
 * InputRouting, which reads the same controls_ vector by reference. The overlays are owned through
 * entry_ and menu_. They close through finishTextEntry and finishPopupMenu, which move them out
 * before calling back, so a callback may open a new overlay. drawAll paints the controls in
 * attachment order and then the overlays on top.
 */
#include "frame/Host.h"

#include <algorithm>

namespace frame {

// ---------------------------------------------------------------- corner resizer

namespace {

// The handle in the bottom-right corner: dragging it asks the window for a new size.
class CornerResizer : public Control {
public:
    explicit CornerResizer(float size) : size_(size) {}

    // Covers a size_ square at the bottom-right corner; the same rectangle becomes the target rect
    // so hit tests find it. A 20 px handle in an 800 x 600 window starts at 780, 580.
    void place(float w, float h)
    {
        Rect r{w - size_, h - size_, size_, size_};
        setRect(r);
        setTargetRect(r);
    }

    // Each drag is measured from this press and the size at the press, not from the previous drag
    // step, so clamping in earlier steps does not accumulate.
    void OnMouseDown(float x, float y, const MouseMod&) override
    {
        startX_ = x;
        startY_ = y;
        startW_ = host()->width();
        startH_ = host()->height();
    }

    void OnMouseDrag(float x, float y, float, float, const MouseMod&) override
    {
        // Pressed at 790, 590 in an 800 x 600 window and dragged to 830, 570, this requests 840 x
        // 580 before the minimum clamp.
        host()->requestWindowSize(startW_ + (x - startX_), startH_ + (y - startY_));
    }

    void OnMouseOver(float, float, const MouseMod&) override
    {
        // OnMouseOver arrives on every move over the handle, so the repaint is asked for only on
        // entering.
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
        const ControlColours& colours = host() ? host()->controlColours() : defaultColours_;
        nvgStrokeColor(vg, hover_ ? colours.resizerHover : colours.resizer);
        nvgStrokeWidth(vg, 1.2f);
        nvgBeginPath(vg);
        // Three diagonal strokes at a quarter, a half and three quarters of the width, inset 2 px
        // from the right and bottom edges; for a 20 px handle d is 5, 10 and 15.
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
    ControlColours defaultColours_;
};

} // namespace

// ---------------------------------------------------------------- host

Host::Host(float width, float height) : width_(width), height_(height) {}

Host::~Host() = default;

void Host::setMinimumSize(float w, float h)
{
    // The minimum is at least 1, so requestWindowSize never asks for a zero or negative size.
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
    // An unchanged size runs no layout and causes no repaint.
    if (w == width_ && h == height_)
        return;
    width_ = w;
    height_ = h;
    // The cast holds because resizer_ is only ever set to the CornerResizer made in
    // attachCornerResizer.
    if (resizer_)
        static_cast<CornerResizer*>(resizer_)->place(w, h);
    // An open menu was laid out for the old size, so it is closed with nothing chosen.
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
    // When the resizer is last, new controls go in just before it, so it stays the last to paint
    // and the first hit.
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
    // The overlays and the routing's control pointers are dropped before the controls are
    // destroyed; the overlays close here without calling back.
    entry_.reset();
    menu_.reset();
    routing_.reset();
    resizer_ = nullptr;
    controls_.clear();
}

void Host::attachCornerResizer(float size)
{
    // A second call keeps the first resizer and ignores the new size.
    if (resizer_)
        return;
    auto r = std::make_unique<CornerResizer>(size);
    r->place(width_, height_);
    r->host_ = this;
    resizer_ = r.get();
    controls_.push_back(std::move(r));
    setDirty();
}

void Host::setDirtyRegion(const Rect& region) { dirty_.add(region); }

void Host::setDirtyNamedRegion(int id)
{
    // addNamed gives false while the named part is unknown; the fallback is a full repaint.
    if (!dirty_.addNamed(id))
        setDirty();
}

bool Host::isDirty() const
{
    return dirty_.hasRegion() || fullyDirty();
}

bool Host::fullyDirty() const
{
    if (dirty_.all())
        return true;
    // A control marked dirty counts as a full repaint, not as a region.
    for (const auto& c : controls_)
        if (c->isDirty())
            return true;
    return false;
}

void Host::clearDirty()
{
    dirty_.clear();
    for (auto& c : controls_)
        c->clearDirty();
}

// ---------------------------------------------------------------- input

void Host::mouseDown(float x, float y, const MouseMod& mod, int clicks)
{
    // The position is recorded even when an overlay takes the press, so the next move's delta and
    // the wheel and key targets follow the pointer.
    routing_.moveTo(x, y);
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        // An open menu takes every press: outside its box it closes with nothing chosen, and on a
        // selectable item the item is only highlighted, because choosing happens on release.
        if (i < 0 && !menu_->layout.box.contains(x, y))
            finishPopupMenu(-1); // a click outside closes the menu and chooses nothing
        else if (i >= 0 && menu_->menu->item(i).selectable())
            menu_->highlight = i;
        setDirty();
        return;
    }
    if (entry_) {
        // Even click counts select all, so a fourth click does it again; a third click places the
        // caret like a single click.
        if (entry_->rect.contains(x, y) && clicks >= 2 && clicks % 2 == 0) {
            entry_->edit.selectAll(); // a double click selects the whole text
            setDirty();
        } else if (entry_->rect.contains(x, y)) {
            const OpenTextEntry& e = *entry_;
            // The click is turned into an offset from where the text starts, and caretAt measures
            // prefixes in the entry's font to place the caret.
            float tx = textEntryTextX(e, textMeasure());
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
    routing_.press(x, y, mod, clicks);
}

void Host::mouseUp(float x, float y, const MouseMod& mod)
{
    // The release reaches the captured control even with an overlay open or input blocked, so a
    // capture begun earlier still ends.
    routing_.moveTo(x, y);
    routing_.release(x, y, mod);
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        if (i >= 0 && menu_->menu->item(i).selectable())
            finishPopupMenu(i);
        return;
    }
    if (entry_ || inputBlocked())
        return;
    // After the release the pointer only hovers, so the hover goes out with both button flags
    // cleared.
    MouseMod hoverMod = mod; // the pointer now hovers with no button held
    hoverMod.left = hoverMod.right = false;
    routing_.hover(x, y, hoverMod);
}

void Host::mouseMove(float x, float y, const MouseMod& mod)
{
    const auto [dx, dy] = routing_.moveTo(x, y);
    if (menu_) {
        int i = menuItemAt(menu_->layout, x, y);
        int h = (i >= 0 && menu_->menu->item(i).selectable()) ? i : -1;
        // Outside the box the last highlight is kept; inside it, a non-selectable spot clears the
        // highlight.
        if (h != menu_->highlight && (h >= 0 || menu_->layout.box.contains(x, y))) {
            menu_->highlight = h;
            setDirty();
        }
        return;
    }
    // The captured control's drag goes ahead even with an entry open or input blocked, and no
    // hover is sent during the drag.
    if (routing_.drag(x, y, dx, dy, mod))
        return;
    if (entry_ || inputBlocked())
        return;
    routing_.hover(x, y, mod);
}

void Host::mouseWheel(float d, const MouseMod& mod)
{
    if (menu_ || entry_ || inputBlocked() || d == 0)
        return;
    routing_.wheel(d, mod);
}

void Host::mouseLeave() { routing_.leave(); }

void Host::keyDown(const KeyPress& k)
{
    // Checked before the overlays, so the shortcut works with an entry or a menu open; vk is
    // compared with upper-case 'S'.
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
            // Enter with nothing highlighted leaves the menu open.
            if (menu_->highlight >= 0)
                finishPopupMenu(menu_->highlight);
        } else if (k.vk == key::Escape) {
            finishPopupMenu(-1);
        }
        return;
    }
    if (inputBlocked())
        return;
    // The application's handler sees each key before the controls and can consume it by returning
    // true.
    if (keyHandler_ && keyHandler_(k, false))
        return;
    routing_.keyDown(k);
}

void Host::keyUp(const KeyPress& k)
{
    if (entry_ || menu_ || inputBlocked())
        return;
    if (keyHandler_ && keyHandler_(k, true))
        return;
    routing_.keyUp(k);
}

void Host::textInput(const std::string& utf8)
{
    size_t i = 0;
    while (i < utf8.size()) {
        // n is clamped to the bytes left, so a cut-off sequence at the end is not read past. "aé"
        // sends "a" with code 'A', then the two bytes of "é" with code None.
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
    // Opening closes a menu with nothing chosen and commits an entry, so at most one overlay is
    // open.
    if (menu_)
        finishPopupMenu(-1);
    if (entry_)
        finishTextEntry(true);
    auto e = std::make_unique<OpenTextEntry>();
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
    auto e = std::make_unique<OpenTextEntry>();
    e->edit.open(initial);
    e->edit.end();
    // Centred, and the window width less 80, kept within 120..640: an 800 px window gives w 640 at
    // x 80, with the 34 px box centred vertically.
    float w = std::min(640.0f, std::max(width_ - 80, 120.0f));
    e->rect = {(width_ - w) / 2, height_ / 2 - 17, w, 34};
    e->style.font = fallbackFontName;
    e->style.size = 15;
    // A non-empty prompt marks a path entry, which a click outside leaves open.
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
    // entry_ is already null when done runs, so done may open a new entry.
    std::unique_ptr<OpenTextEntry> e = std::move(entry_);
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

TextMeasure Host::textMeasure() const
{
    // Routes through the virtual measureText so overrides are used; the lambda holds this and must
    // not outlive the host.
    return [this](const std::string& face, float size, const std::string& text) { return measureText(face, size, text); };
}

// ---------------------------------------------------------------- popup menu

void Host::createPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor, int valIdx)
{
    if (entry_)
        finishTextEntry(true);
    if (menu_)
        finishPopupMenu(-1);
    auto m = std::make_unique<OpenPopupMenu>();
    m->menu = &menu;
    m->control = &control;
    m->valIdx = valIdx;
    m->layout = layoutPopupMenu(menu, anchor, width_, height_,
                                [this](const std::string& t) { return measureText(menuFace_, menuSize_, t); });
    // Reset first, so a menu closed without a choice reports -1.
    menu.setChosenIndex(-1);
    menu_ = std::move(m);
    setDirty();
    // An empty menu closes at once, still running its function or notifying the control with no
    // choice.
    if (menu.itemCount() == 0)
        finishPopupMenu(-1);
}

const MenuLayout* Host::popupMenuLayout() const { return menu_ ? &menu_->layout : nullptr; }
int Host::popupMenuHighlight() const { return menu_ ? menu_->highlight : -1; }

void Host::finishPopupMenu(int chosen)
{
    std::unique_ptr<OpenPopupMenu> m = std::move(menu_);
    setDirty();
    if (!m)
        return;
    m->menu->setChosenIndex(chosen);
    // A menu function, when set, takes the place of the control's notification.
    if (m->menu->hasFunction()) {
        m->menu->runFunction();
        return;
    }
    // The control is notified only while it is still attached.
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

void Host::setControlColours(const ControlColours& colours)
{
    // Equal colours change nothing and cause no repaint.
    if (colours == colours_)
        return;
    colours_ = colours;
    // Set while a control paints, the colours serve the rest of this paint (menus, entries and the
    // resizer are painted after the controls); otherwise the window shows them at its next paint.
    if (!painting_)
        setDirty();
}

// ---------------------------------------------------------------- painting

float Host::measureText(const std::string&, float size, const std::string& text) const
{
    // Counts the bytes that are not continuation bytes (10xxxxxx) and rates each character at 0.55
    // of the size, ignoring the face: "héllo" at 14 px is 5 characters, 38.5 px.
    size_t chars = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    return static_cast<float>(chars) * size * 0.55f;
}

void Host::drawAll(NVGcontext* vg)
{
    painting_ = true;
    for (const auto& c : controls_) {
        // Save and restore around each control, so a state one control sets does not reach the
        // next.
        nvgSave(vg);
        c->Draw(vg);
        nvgRestore(vg);
    }
    if (entry_) {
        nvgSave(vg);
        drawTextEntry(vg, *entry_, textMeasure(), width_, height_, colours_);
        nvgRestore(vg);
    }
    if (menu_) {
        nvgSave(vg);
        drawPopupMenu(vg, *menu_, menuFace_, menuSize_, colours_);
        nvgRestore(vg);
    }
    painting_ = false;
}

} // namespace frame
