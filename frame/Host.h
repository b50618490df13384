#pragma once

#include "frame/Control.h"
#include "frame/ControlColours.h"
#include "frame/DirtyRegions.h"
#include "frame/Fonts.h"
#include "frame/Geometry.h"
#include "frame/InputRouting.h"
#include "frame/Keys.h"
#include "frame/LoopTasks.h"
#include "frame/PopupMenu.h"
#include "frame/TextEntry.h"

#include <nanovg.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace frame {

// OpenBundle chooses a bundle: a folder whose name ends in the extension (a .vst3 plug-in on Linux),
// chosen as a whole where an open chooser would only walk into it.
enum class FileAction { Open, Save, OpenBundle };
enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum class MessageBoxResult { Ok, Cancel, Yes, No };

// Completion of a file chooser: the chosen file as a full path and its folder; both empty when the
// chooser was cancelled.
using FileCompletion = std::function<void(const std::string& fileName, const std::string& path)>;
// Completion of a folder chooser: the chosen folder, empty when cancelled.
using FolderCompletion = std::function<void(const std::string& path)>;
// The application's key handler: returns true when it handled the key.
using KeyHandler = std::function<bool(const KeyPress& key, bool isUp)>;

// The services of the window that the application and its controls use: controls and input routing,
// repaint state, the in-window text entry and popup menu, fonts, choosers, message boxes, opening
// addresses and screenshots. SdlHost implements the platform services on a real window; ScriptedHost
// answers them from a script in tests, without any window.
class Host {
public:
    Host(float width, float height);
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- size and layout
    float width() const { return width_; }
    float height() const { return height_; }
    float minWidth() const { return minWidth_; }
    float minHeight() const { return minHeight_; }
    void setMinimumSize(float w, float h);
    // The layout function runs when the window first opens (runLayout) and after every resize.
    void setLayoutFunction(std::function<void(Host&)> f) { layout_ = std::move(f); }
    void runLayout();
    // The window has a new size: controls keep theirs until the layout function moves them.
    void resize(float w, float h);
    // Asks the window to take a new size (the corner resizer); clamped to the minimum.
    virtual void requestWindowSize(float w, float h);

    // ---- controls: painted in attachment order; input goes to the topmost control under the pointer
    Control* attachControl(std::unique_ptr<Control> control);
    int controlCount() const { return static_cast<int>(controls_.size()); }
    Control* control(int index) const;
    void removeAllControls();
    // A handle in the bottom-right corner that resizes the window (the layout runs again); it stays on top.
    void attachCornerResizer(float size = 20);
    Control* cornerResizer() const { return resizer_; }

    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    // Ctrl+Shift+S, tried before everything else.
    void setScreenshotKeyHandler(std::function<void()> handler) { screenshotKey_ = std::move(handler); }

    // ---- timers and watched descriptors served by the window's loop on the UI thread
    LoopTasks& loopTasks() { return tasks_; }

    // ---- repaint (the parts are kept by DirtyRegions)
    void setDirty() { dirty_.setAll(); }
    // Only this part of the window (window coordinates) looks different; several calls add up. A
    // window that keeps its last frame repaints just that part, unless a full repaint is due anyway.
    void setDirtyRegion(const Rect& region);
    bool isDirty() const;
    // True when the whole window must be repainted (not only the dirty region).
    bool fullyDirty() const;
    const Rect& dirtyRegion() const { return dirty_.region(); }
    // The parts given since the last paint, merged where that saves little: at most a few
    // rectangles whose union is dirtyRegion(). Empty when no part was given.
    std::vector<Rect> dirtyParts() const { return dirty_.parts(); }
    void clearDirty();
    // A part of the window a control names so that others can repaint just it (a progress text,
    // say): the control records where it lies at every full paint. setDirtyNamedRegion repaints that
    // part only, or the whole window while the part is unknown (nothing painted yet, an empty part).
    void setNamedRegion(int id, const Rect& region) { dirty_.setNamed(id, region); }
    void setDirtyNamedRegion(int id);
    // While a window repaints only part of itself: that part (window coordinates); controls may
    // leave out what lies wholly outside it. Null during a full repaint.
    const Rect* paintClip() const { return paintClipSet_ ? &paintClip_ : nullptr; }

    // ---- platform services
    // A font face from a file: an absolute path, else looked up in the fonts folders. False on failure.
    virtual bool loadFont(const std::string& name, const std::string& fileName) = 0;
    virtual bool loadFont(const std::string& name, const std::vector<unsigned char>& bytes) = 0;
    // Opens the single-line text entry over bounds (window coordinates); the control's
    // OnTextEntryCompletion receives the text on Enter, null on Escape. An entry already open is committed.
    virtual void createTextEntry(Control& control, const TextStyle& style, const Rect& bounds,
                                 const std::string& text, int valIdx = 0);
    // Shows the menu at the anchor rectangle, modal. When it closes, the menu's function runs (else the
    // control's OnPopupMenuSelection) with the chosen item, or none after Escape or a click outside.
    // The menu must stay alive while it is open.
    virtual void createPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor, int valIdx = 0);
    // File chooser. fileName (default name) and path (start folder) receive the result and must stay
    // alive until the completion has run; the completion always runs, with empty strings on cancel.
    // extension: without the dot; several separated by spaces ("vst3 so"). A save chooser appends
    // "." + the first extension to a chosen name without one.
    virtual void promptForFile(std::string& fileName, std::string& path, FileAction action,
                               const std::string& extension, FileCompletion completion) = 0;
    // Folder chooser; path (start folder) receives the result and must stay alive until the completion ran.
    virtual void promptForDirectory(std::string& path, FolderCompletion completion) = 0;
    // Opens an address or a file with the desktop's handler; false when it could not be started.
    virtual bool openUrl(const std::string& url) = 0;
    // A modal message box; Cancel (OkCancel) or No (YesNo) when it could not be shown.
    virtual MessageBoxResult showMessageBox(const std::string& title, const std::string& text,
                                            MessageBoxButtons buttons) = 0;
    // Paints the window once off-screen and saves it as a PNG; false on failure.
    virtual bool captureWindowPng(const std::string& path) = 0;

    // ---- input: the window feeds its events here (tests may call these directly). An open popup
    // menu or text entry takes them first; the rest goes to the controls through InputRouting.
    // clicks: the click count of the press (2 = a double click).
    void mouseDown(float x, float y, const MouseMod& mod, int clicks = 1);
    void mouseUp(float x, float y, const MouseMod& mod);
    void mouseMove(float x, float y, const MouseMod& mod);
    // d: wheel notches at the last pointer position, positive = away from the user.
    void mouseWheel(float d, const MouseMod& mod);
    void mouseLeave();
    void keyDown(const KeyPress& key);
    void keyUp(const KeyPress& key);
    // Typed text: each UTF-8 character arrives as a key press with its text.
    void textInput(const std::string& utf8);

    // ---- in-window overlays
    bool textEntryOpen() const { return entry_ != nullptr; }
    const TextEntry* textEntry() const;
    Rect textEntryRect() const;
    // Commits an open text entry (as a click outside it does).
    void commitTextEntry();
    bool popupMenuOpen() const { return menu_ != nullptr; }
    const MenuLayout* popupMenuLayout() const;
    int popupMenuHighlight() const;
    // A path typed into an in-window entry (the choosers' fallback): done receives the text, null on Escape.
    void openPathEntry(const std::string& prompt, const std::string& initial, std::function<void(const char*)> done);
    const std::string* pathEntryPrompt() const;

    // Paints the controls and then the overlays.
    void drawAll(NVGcontext* vg);
    // Face and size of the popup menu's text: by default the fallback face at 14 px, like a system menu
    // (the fallback face is also used when the given face is not loaded).
    void setMenuFont(const std::string& face, float size);
    // The colours of every popup menu and text entry painted from now on.
    void setControlColours(const ControlColours& colours);
    const ControlColours& controlColours() const { return colours_; }

protected:
    // Width of a text in a face at a size; the window measures with NanoVG, the default estimates.
    virtual float measureText(const std::string& face, float size, const std::string& text) const;
    // True while input must not reach the controls (a chooser is open).
    virtual bool inputBlocked() const { return false; }

private:
    void finishTextEntry(bool commit);
    void finishPopupMenu(int chosen);
    TextMeasure textMeasure() const;

    float width_, height_;
    float minWidth_ = 1, minHeight_ = 1;
    std::function<void(Host&)> layout_;
    std::vector<std::unique_ptr<Control>> controls_;
    Control* resizer_ = nullptr;
    InputRouting routing_{controls_};
    KeyHandler keyHandler_;
    std::function<void()> screenshotKey_;
    DirtyRegions dirty_;
    std::unique_ptr<OpenTextEntry> entry_;
    std::unique_ptr<OpenPopupMenu> menu_;
    LoopTasks tasks_;
    std::string menuFace_ = fallbackFontName;
    float menuSize_ = 14;
    ControlColours colours_;
    bool painting_ = false; // drawAll is under way

protected:
    void setPaintClip(const Rect* clip)
    {
        paintClipSet_ = clip != nullptr;
        paintClip_ = clip ? *clip : Rect{};
    }

private:
    bool paintClipSet_ = false;
    Rect paintClip_{};
};

} // namespace frame
