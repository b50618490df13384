#pragma once

// A plug-in's own editor in a top-level X11 window of the UI thread, one per plug-in
// stage, with an optional bar holding a "Bypass" toggle. The plug-in's view is embedded
// into a child window (X11EmbedWindowID). Every function here runs on the UI thread, and
// serviceEditors (EditorLoop.h) must run on every idle tick while editors are open.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Steinberg {
class IPlugView;
namespace Vst {
class IEditController;
}
} // namespace Steinberg

namespace tarnel::host {
class Vst3Plugin;
}

namespace pk_editor {

class Frame;

// Bar height with a Bypass button, the button's size and its gap to the right edge.
inline constexpr int kBarHeight = 30;
inline constexpr int kButtonWidth = 90;
inline constexpr int kButtonHeight = 22;
inline constexpr int kButtonRightGap = 96;
inline constexpr int kButtonTop = 4;
inline constexpr int kBypassButtonId = 1001;
inline constexpr int kDefaultViewWidth = 640;
inline constexpr int kDefaultViewHeight = 400;
inline constexpr const char* kEditorWindowClass = "TNPluginKelvaneEditor";
inline constexpr const char* kEditorHostClass = "TNPluginKelvaneEditorHost";
inline constexpr const char* kBypassText = "Bypass";
// Appended to the title while bypassed: two blanks, a middle dot, two blanks, "Bypass".
inline constexpr const char* kBypassSuffix = "  \xC2\xB7  Bypass";
// The platform type the views are asked for.
inline constexpr const char* kEditorPlatformType = "X11EmbedWindowID";

// Window style flags; the resizable two are added when the view can resize.
enum EditorStyle : unsigned {
    kStyleClipChildren = 1u << 0,
    kStyleCaption = 1u << 1,
    kStyleSysMenu = 1u << 2,
    kStyleMinimizeBox = 1u << 3,
    kStyleThickFrame = 1u << 4,
    kStyleMaximizeBox = 1u << 5,
};
inline constexpr unsigned kFixedStyle = kStyleClipChildren | kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
inline constexpr unsigned kResizableStyle = kStyleThickFrame | kStyleMaximizeBox;

using WindowHandle = unsigned long; // an X11 window id; 0 is none

struct EditorWindow {
    EditorWindow() = default;
    // Closes the window if it is still open and releases what the record holds.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    Steinberg::IPlugView* view = nullptr; // one reference, released exactly once
    Frame* frame = nullptr;               // one reference
    WindowHandle bypassButton = 0;        // 0 when there is no bar
    WindowHandle hostChild = 0;
    WindowHandle window = 0;              // 0 once closed
    std::function<void(bool)> onBypass;   // empty: no bar and no button
    std::string title;                    // without the bypass suffix
    bool open = false;
    bool resizing = false;
    unsigned style = kFixedStyle;

    // Check state of the Bypass button and whether a press on it is in progress.
    bool bypassChecked = false;
    bool buttonPressed = false;
    // The client size last laid out.
    int clientWidth = 0;
    int clientHeight = 0;
    // Client sizes this window asked the server for and has not yet seen confirmed. X11
    // reports a finished resize later, so a report of one of these is the window's own
    // resize, not the user's, and is not fed back to the view.
    std::vector<std::pair<int, int>> requestedSizes;
    // The last size reported that nobody here asked for, until one of ours is confirmed. A
    // window manager that insists on a size reports it again; it is then not fought over.
    std::pair<int, int> outsideSize{-1, -1};
};

// The view of type "editor" for the platform type, or null with the error text set.
Steinberg::IPlugView* createEditorView(Steinberg::Vst::IEditController* controller, const char* platformType,
                                       std::string& error);

// Opens and shows an editor window; an empty pointer with the error text on failure:
// "Plugin has no edit controller"; "Plugin has no editor; use the generic parameter list in
// a later version"; "Plugin editor does not support this platform"; "Could not create editor
// window"; "Plugin editor could not be attached".
std::unique_ptr<EditorWindow> openEditorWindow(Steinberg::Vst::IEditController* controller, const std::string& title,
                                               std::string& error, std::function<void(bool)> onBypass,
                                               bool bypassed);
// The same for an opened plug-in (null: no edit controller).
std::unique_ptr<EditorWindow> openEditorWindow(tarnel::host::Vst3Plugin* plugin, const std::string& title,
                                               std::string& error, std::function<void(bool)> onBypass,
                                               bool bypassed);

// Detaches and releases the view and destroys the window; the record stays, not open.
void closeEditorWindow(EditorWindow& editor);
// Frees the record (closing its window first if that was not done).
void destroyEditorWindow(std::unique_ptr<EditorWindow>& editor);
void closeAndDestroyEditorWindow(std::unique_ptr<EditorWindow>& editor);
bool isEditorOpen(const EditorWindow& editor);
// Maps the window again if it was minimised or hidden and raises it.
void showEditorWindow(EditorWindow& editor);
// Check mark and title for a bypass state set by the application (onBypass is not called).
void setEditorBypassed(EditorWindow& editor, bool bypassed);
bool isEditorBypassed(const EditorWindow& editor);
void updateEditorTitle(EditorWindow& editor, bool bypassed);
void layoutEditorWindow(EditorWindow& editor, int clientWidth, int clientHeight);
// Resizes the window to a client area of width x (height + bar); false when the window is
// gone or the size is not a valid window size.
bool resizeEditorClient(EditorWindow& editor, int width, int height);

} // namespace pk_editor
