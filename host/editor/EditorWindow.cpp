// Editor windows: the plug-in's view in a child of a top-level X11 window, the Bypass bar,
// sizing in both directions, closing.

#include "host/editor/EditorWindow.h"

#include "host/Guarded.h"
#include "host/vst3/Vst3Plugin.h"
#include "host/editor/EditorDisplay.h"
#include "host/editor/Frame.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pk_editor {

using namespace Steinberg;
using tarnel::host::guarded;

namespace {

// The largest side of an X11 window.
constexpr int kMaxSide = 32767;

// The result of a call into the plug-in; what it throws counts as `failed`.
template <typename Call>
tresult guardedResult(Call call, tresult failed = kResultFalse)
{
    // Runs one call into the plug-in and turns any exception into `failed`. For example, an
    // isPlatformTypeSupported that throws reads as kResultFalse, so the platform counts as
    // unsupported.
    try {
        return call();
    } catch (...) {
        return failed;
    }
}

// The bar exists only when an onBypass callback is set. Every conversion between view height and
// window client height adds or subtracts this value: 30 with a callback, 0 without.
int barOf(const EditorWindow& editor) { return editor.onBypass ? kBarHeight : 0; }

// A view size this window can take.
bool validViewSize(int width, int height, int bar)
{
    // With a bar of 30, a view height of 0 is valid because the window is still 30 tall, and
    // heights up to 32737 fit. Without a bar, height + bar >= 1 rules out a height of 0.
    return width >= 1 && width <= kMaxSide && height >= 0 && height <= kMaxSide - bar && height + bar >= 1;
}

// Writes the same UTF-8 bytes, typed utf8String, to both the netWmName property and WM_NAME, so a
// reader of either property sees the same title.
void setTitleProperties(EditorDisplay& d, Window window, const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    XChangeProperty(d.display, window, d.netWmName, d.utf8String, 8, PropModeReplace, bytes, length);
    XChangeProperty(d.display, window, XA_WM_NAME, d.utf8String, 8, PropModeReplace, bytes, length);
}

// Size hints: a window of a view that cannot resize has one size only.
void setSizeHints(EditorDisplay& d, const EditorWindow& editor, int width, int height)
{
    // When allocation fails, the window simply keeps its previous hints.
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // A resizable window gets only a minimum size. The minimum height is the bar height, so the
    // Bypass bar can never be squeezed out: 30 with a bar, 1 without.
    if (editor.style & kStyleThickFrame) {
        hints->flags = PMinSize;
        hints->min_width = 1;
        hints->min_height = std::max(barOf(editor), 1);
    } else {
        // A fixed window gets equal minimum and maximum sizes, e.g. 640 x 430 for a 640 x 400 view
        // with a bar. This is why resizeEditorClient sets the hints before resizing.
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(d.display, editor.window, hints);
    // Frees the structure that XAllocSizeHints returned; XSetWMNormalHints has already written it
    // to the window property.
    XFree(hints);
}

// Decorations and functions the window manager offers, after the window style.
void setStyleHints(EditorDisplay& d, const EditorWindow& editor)
{
    enum : long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
    enum : long { kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                  kDecorMaximize = 64 };
    // Moving, closing and a border are offered whatever the style; each style flag below adds its
    // own function bit and decoration bit.
    long functions = kFuncMove | kFuncClose;
    long decorations = kDecorBorder;
    if (editor.style & kStyleCaption)
        decorations |= kDecorTitle;
    if (editor.style & kStyleSysMenu)
        decorations |= kDecorMenu;
    if (editor.style & kStyleMinimizeBox) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
    }
    if (editor.style & kStyleThickFrame) {
        functions |= kFuncResize;
        decorations |= kDecorResize;
    }
    if (editor.style & kStyleMaximizeBox) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    // Five longs are written in 32-bit format, because Xlib takes format-32 property data as an
    // array of long. The functions and decorations go in the second and third items.
    long hints[5] = {1 | 2, functions, decorations, 0, 0};
    XChangeProperty(d.display, editor.window, d.motifWmHints, d.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

void setClassHint(EditorDisplay& d, Window window, const char* name)
{
    XClassHint hint;
    // The casts are needed only because XClassHint declares its fields as non-const char*. The
    // same name is used for both the instance and the class.
    hint.res_name = const_cast<char*>(name);
    hint.res_class = const_cast<char*>(name);
    XSetClassHint(d.display, window, &hint);
}

// Drops the window's entries from the event table and forgets its handles.
void forgetWindows(EditorDisplay* d, EditorWindow& editor)
{
    // The display may be null when it is not open. The handles are zeroed in any case, so a later
    // close does not destroy these ids again. Erasing the entries means handleEditorEvent can no
    // longer map events to this record.
    if (d) {
        d->records.erase(editor.window);
        if (editor.bypassButton)
            d->records.erase(editor.bypassButton);
    }
    editor.window = 0;
    editor.hostChild = 0;
    editor.bypassButton = 0;
}

// Detaches the frame and gives the view back: setFrame(null), removed (when attached),
// then the one reference this record holds.
void releaseView(EditorWindow& editor, bool attached)
{
    // editor.view is cleared before any call into the plug-in, so a close reached again from
    // inside those calls finds no view and cannot release it a second time. removed() is sent only
    // when attached() had succeeded.
    if (IPlugView* view = editor.view) {
        editor.view = nullptr;
        guarded([&] { view->setFrame(nullptr); });
        if (attached)
            guarded([&] { view->removed(); });
        guarded([&] { view->release(); });
    }
    // The frame is only detached here, which empties its resize callback and drops its run-loop
    // registrations. Its reference stays with the record until the destructor releases it.
    if (editor.frame)
        editor.frame->detach();
}

} // namespace

EditorWindow::~EditorWindow()
{
    // The window may still exist without `open`, e.g. after a failed attach path left the record;
    // closing here destroys the window and removes its event-table entries before the record is
    // freed.
    if (open || window)
        closeEditorWindow(*this);
    // A view that was never closed (a failed open) is released here, once.
    if (IPlugView* v = view) {
        view = nullptr;
        guarded([&] { v->release(); });
    }
    // The frame is detached and then given up; once this reference is released, the frame is
    // deleted if the plug-in holds no reference of its own.
    if (frame) {
        frame->detach();
        frame->release();
        frame = nullptr;
    }
}

IPlugView* createEditorView(Vst::IEditController* controller, const char* platformType, std::string& error)
{
    // The three failures happen in order: no controller, no view, unsupported platform. On the
    // last one the view is released here, so the caller never receives a reference to release.
    if (!controller) {
        error = "Plugin has no edit controller";
        return nullptr;
    }
    IPlugView* view = nullptr;
    guarded([&] { view = controller->createView(Vst::ViewType::kEditor); });
    if (!view) {
        error = "Plugin has no editor; use the generic parameter list in a later version";
        return nullptr;
    }
    if (guardedResult([&] { return view->isPlatformTypeSupported(platformType); }) != kResultTrue) {
        guarded([&] { view->release(); });
        error = "Plugin editor does not support this platform";
        return nullptr;
    }
    return view;
}

std::unique_ptr<EditorWindow> openEditorWindow(tarnel::host::Vst3Plugin* plugin, const std::string& title,
                                               std::string& error, std::function<void(bool)> onBypass,
                                               bool bypassed)
{
    // A null plugin becomes a null controller, so the error is "Plugin has no edit controller".
    return openEditorWindow(plugin ? plugin->editController() : nullptr, title, error, std::move(onBypass),
                            bypassed);
}

std::unique_ptr<EditorWindow> openEditorWindow(Vst::IEditController* controller, const std::string& title,
                                               std::string& error, std::function<void(bool)> onBypass,
                                               bool bypassed)
{
    // The record exists before the view is created, so on every later early return its destructor
    // releases the view and frame.
    auto editor = std::make_unique<EditorWindow>();
    editor->style = kFixedStyle;
    editor->view = createEditorView(controller, kEditorPlatformType, error);
    if (!editor->view)
        return {};
    IPlugView* view = editor->view;

    editor->title = title;
    editor->onBypass = std::move(onBypass);
    const int bar = barOf(*editor);

    ViewRect size;
    int width = kDefaultViewWidth;
    int height = kDefaultViewHeight;
    // The plug-in's size is used only when getSize succeeds, fits with the bar, and has a height
    // of at least 1. Otherwise the default is kept: a reported 800 x 0 falls back to 640 x 400.
    if (guardedResult([&] { return view->getSize(&size); }) == kResultOk &&
        validViewSize(size.getWidth(), size.getHeight(), bar) && size.getHeight() >= 1) {
        width = size.getWidth();
        height = size.getHeight();
    }
    // Only a view that answers kResultTrue gets the thick frame and maximize style, which decides
    // the hints set below.
    if (guardedResult([&] { return view->canResize(); }) == kResultTrue)
        editor->style |= kResizableStyle;

    // This may open the connection; when no X server can be reached, the record's destructor
    // releases the view.
    EditorDisplay* d = editorDisplay();
    if (!d) {
        error = "Could not create editor window";
        return {}; // the record releases the view
    }
    Display* display = d->display;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = d->windowColour;
    // The top level listens only for structure events, so its ConfigureNotify and DestroyNotify
    // reach handleEditorEvent; the child, which the plug-in draws into, gets no mask here.
    attributes.event_mask = StructureNotifyMask;
    // The window's height includes the bar: a 640 x 400 view with a bar gives a window of 640 x
    // 430.
    editor->window = XCreateWindow(display, d->root, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height + bar), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    if (!editor->window) {
        error = "Could not create editor window";
        return {};
    }
    setClassHint(*d, editor->window, kEditorWindowClass);
    // With this protocol registered, the window manager's close arrives as a ClientMessage for
    // handleEditorEvent.
    XSetWMProtocols(display, editor->window, &d->wmDeleteWindow, 1);
    // The pid is widened to long because 32-bit-format property data is passed as long.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, editor->window, d->netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The style and size hints are set before the window is first mapped, so the window manager
    // sees them when it adopts the window.
    setStyleHints(*d, *editor);
    setSizeHints(*d, *editor, width, height + bar);

    XSetWindowAttributes childAttributes{};
    childAttributes.background_pixel = d->windowColour;
    // The view's host sits below the bar at y = bar, at the view's own size.
    editor->hostChild = XCreateWindow(display, editor->window, 0, bar, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel, &childAttributes);
    // When the child cannot be created, the view is attached to the top-level window instead (see
    // parent below).
    if (editor->hostChild) {
        setClassHint(*d, editor->hostChild, kEditorHostClass);
        XMapWindow(display, editor->hostChild);
    }
    if (editor->onBypass) {
        XSetWindowAttributes buttonAttributes{};
        buttonAttributes.background_pixel = d->faceColour;
        buttonAttributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
        // The button keeps a fixed gap to the right edge: x = 640 - 96 = 544 for a 640-wide
        // window. A 50-wide window clamps x to 4.
        editor->bypassButton = XCreateWindow(display, editor->window, std::max(width - kButtonRightGap, 4),
                                             kButtonTop, kButtonWidth, kButtonHeight, 0, CopyFromParent, InputOutput,
                                             CopyFromParent, CWBackPixel | CWEventMask, &buttonAttributes);
        XMapWindow(display, editor->bypassButton);
    }
    // The initial size is recorded as laid out, so a first ConfigureNotify at this size counts as
    // no change.
    editor->clientWidth = width;
    editor->clientHeight = height + bar;

    EditorWindow* record = editor.get();
    // Both the window and the button map to the same raw record. forgetWindows removes both
    // entries before the window is destroyed.
    d->records[editor->window] = record;
    if (editor->bypassButton)
        d->records[editor->bypassButton] = record;
    // This sets the button's check state and the title, with the suffix when `bypassed` is true.
    updateEditorTitle(*editor, bypassed);

    // The frame starts with the record's one reference. Its callback holds a raw pointer to the
    // record, and detach() empties it on close, so the callback cannot outlive the window.
    editor->frame = new Frame([record](int32 w, int32 h) { return resizeEditorClient(*record, w, h); });
    // The frame is set before attached(), so the view can reach the frame and its run loop while
    // it attaches.
    guarded([&] { view->setFrame(editor->frame); });

    IPlugViewContentScaleSupport* scaling = nullptr;
    // A successful queryInterface adds a reference, which is released right after use. A result
    // other than kResultOk discards whatever pointer came back.
    if (guardedResult([&] { return view->queryInterface(IPlugViewContentScaleSupport::iid,
                                                        reinterpret_cast<void**>(&scaling)); }) != kResultOk)
        scaling = nullptr;
    if (scaling) {
        // The scale is relative to 96 DPI: an Xft.dpi of 144 gives 1.5. When the resource is unset
        // (0), no scale is sent.
        const double dpi = editorScreenDpi(*d);
        if (dpi > 0)
            guarded([&] { scaling->setContentScaleFactor(static_cast<float>(dpi / 96.0)); });
        guarded([&] { scaling->release(); });
    }

    const Window parent = editor->hostChild ? editor->hostChild : editor->window;
    // The X window id is passed as a pointer-sized integer, the form the X11EmbedWindowID platform
    // type takes.
    void* parentHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent));
    if (guardedResult([&] { return view->attached(parentHandle, kEditorPlatformType); }) != kResultOk) {
        error = "Plugin editor could not be attached";
        // The view is released without removed() because attached() failed. forgetWindows zeroes
        // editor->window, so the id is saved just before.
        releaseView(*editor, false);
        const Window window = editor->window;
        forgetWindows(d, *editor);
        XDestroyWindow(display, window);
        XFlush(display);
        return {};
    }

    ViewRect attachedSize;
    // The size is read again because the view may have changed it while attaching. The
    // editor->view check skips the resize if the view was released during that call.
    if (guardedResult([&] { return view->getSize(&attachedSize); }) == kResultOk && attachedSize.getWidth() > 0 &&
        attachedSize.getHeight() > 0 && editor->view)
        resizeEditorClient(*editor, attachedSize.getWidth(), attachedSize.getHeight());

    // `open` becomes true only now, so editorWindowConfigured ignores sizes from outside while the
    // window is still being built.
    editor->open = true;
    XMapRaised(display, editor->window);
    XFlush(display);
    return editor;
}

void closeEditorWindow(EditorWindow& editor)
{
    // The view goes first, so the plug-in is removed before its parent window is destroyed.
    releaseView(editor, true);
    EditorDisplay* d = openedEditorDisplay();
    // The window is 0 after an earlier close or after an external destroy. Then only the view and
    // frame are released, so repeated closes destroy nothing twice.
    if (editor.window) {
        const Window window = editor.window;
        forgetWindows(d, editor);
        if (d) {
            XDestroyWindow(d->display, window);
            XFlush(d->display);
        }
    }
    editor.open = false;
}

void editorWindowDestroyed(EditorWindow& editor)
{
    // The windows are gone with every child: nothing of them may be touched again.
    forgetWindows(openedEditorDisplay(), editor);
    // Because forgetWindows has already zeroed the handles, this close only releases the view and
    // clears `open`, without calling XDestroyWindow on ids that are gone.
    closeEditorWindow(editor);
}

// Resetting runs ~EditorWindow, which closes the window if it is still open or present.
void destroyEditorWindow(std::unique_ptr<EditorWindow>& editor) { editor.reset(); }

void closeAndDestroyEditorWindow(std::unique_ptr<EditorWindow>& editor)
{
    // An empty pointer is skipped; a closed record is then freed by the destructor with nothing
    // left to close.
    if (editor)
        closeEditorWindow(*editor);
    destroyEditorWindow(editor);
}

bool isEditorOpen(const EditorWindow& editor) { return editor.open; }

void showEditorWindow(EditorWindow& editor)
{
    EditorDisplay* d = openedEditorDisplay();
    if (!d || !editor.window)
        return;
    // Mapping an iconified window restores it; the window manager is asked to activate it.
    XMapRaised(d->display, editor.window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = editor.window;
    event.xclient.message_type = d->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // a request of an application
    event.xclient.data.l[1] = CurrentTime;
    // The activation request goes to the root window with both substructure masks, which is where
    // a window manager receives such client messages.
    XSendEvent(d->display, d->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d->display);
}

void setEditorBypassed(EditorWindow& editor, bool bypassed) { updateEditorTitle(editor, bypassed); }

// This is false whenever there is no button, whatever state was last passed to updateEditorTitle.
bool isEditorBypassed(const EditorWindow& editor) { return editor.bypassButton && editor.bypassChecked; }

void updateEditorTitle(EditorWindow& editor, bool bypassed)
{
    EditorDisplay* d = openedEditorDisplay();
    if (editor.bypassButton) {
        // The check state is stored only when there is a button; it is redrawn only while the
        // display is open.
        editor.bypassChecked = bypassed;
        if (d)
            drawBypassButton(*d, editor);
    }
    if (d && editor.window) {
        // While bypassed, a title of "Synth" becomes "Synth  ·  Bypass". The stored title never
        // carries the suffix.
        setTitleProperties(*d, editor.window, bypassed ? editor.title + kBypassSuffix : editor.title);
        XFlush(d->display);
    }
}

void layoutEditorWindow(EditorWindow& editor, int clientWidth, int clientHeight)
{
    EditorDisplay* d = openedEditorDisplay();
    const int bar = barOf(editor);
    // The size is stored even without a display, so a later ConfigureNotify compares against it.
    editor.clientWidth = clientWidth;
    editor.clientHeight = clientHeight;
    if (!d)
        return;
    // X11 windows are at least 1 x 1 pixel.
    const int childHeight = std::max(clientHeight - bar, 0);
    if (editor.hostChild)
        XMoveResizeWindow(d->display, editor.hostChild, 0, bar, static_cast<unsigned>(std::max(clientWidth, 1)),
                          static_cast<unsigned>(std::max(childHeight, 1)));
    if (editor.bypassButton)
        XMoveWindow(d->display, editor.bypassButton, std::max(clientWidth - kButtonRightGap, 4), kButtonTop);
}

bool resizeEditorClient(EditorWindow& editor, int width, int height)
{
    EditorDisplay* d = openedEditorDisplay();
    const int bar = barOf(editor);
    // `height` is the view's height; the window becomes height + bar.
    if (!d || !editor.window || !validViewSize(width, height, bar))
        return false;
    // While this flag is set, editorWindowConfigured ignores sizes nobody asked for.
    editor.resizing = true;
    const int clientHeight = height + bar;
    const std::pair<int, int> size{width, clientHeight};
    // Remember what was asked for: the server confirms it later with a ConfigureNotify.
    if (!editor.requestedSizes.empty() || size != std::pair<int, int>{editor.clientWidth, editor.clientHeight}) {
        // The queue is capped at 16 pending sizes; the oldest is dropped first.
        if (editor.requestedSizes.size() >= 16)
            editor.requestedSizes.erase(editor.requestedSizes.begin());
        editor.requestedSizes.push_back(size);
    }
    // The hints are set first, because a fixed window's minimum and maximum sizes must allow the
    // new size.
    setSizeHints(*d, editor, width, clientHeight);
    XResizeWindow(d->display, editor.window, static_cast<unsigned>(width), static_cast<unsigned>(clientHeight));
    // The layout is done now rather than on confirmation, which is why a confirmed size needs no
    // further layout.
    layoutEditorWindow(editor, width, clientHeight);
    editor.resizing = false;
    XFlush(d->display);
    return true;
}

void editorWindowConfigured(EditorWindow& editor, int clientWidth, int clientHeight)
{
    const std::pair<int, int> size{clientWidth, clientHeight};
    auto asked = std::find(editor.requestedSizes.begin(), editor.requestedSizes.end(), size);
    if (asked != editor.requestedSizes.end()) {
        // The window's own resize (or one before it) has finished: already laid out.
        editor.requestedSizes.erase(editor.requestedSizes.begin(), asked + 1);
        editor.outsideSize = {-1, -1};
        return;
    }
    // A size arriving while unopened, mid-resize, or equal to the current layout changes nothing.
    if (editor.resizing || !editor.open ||
        (clientWidth == editor.clientWidth && clientHeight == editor.clientHeight))
        return;
    // A size nobody here asked for: the user's or the window manager's.
    editor.requestedSizes.clear();
    // The same foreign size reported twice in a row is accepted as it is, without pushing back.
    const bool insisted = size == editor.outsideSize;
    editor.outsideSize = size;
    const int bar = barOf(editor);
    // The previous sizes are saved before layoutEditorWindow overwrites them; the fixed-view
    // branch restores them.
    const int previousWidth = editor.clientWidth;
    const int previousHeight = editor.clientHeight;
    layoutEditorWindow(editor, clientWidth, clientHeight);
    IPlugView* view = editor.view;
    if (!view)
        return;
    if (guardedResult([&] { return view->canResize(); }) == kResultTrue) {
        // Example: with a bar, a client of 900 x 630 gives a rect of 900 x 600. If the view
        // constrains it to 880 x 600, the window is asked for 880 x 630, and onSize receives the
        // constrained rect.
        ViewRect rect(0, 0, clientWidth, std::max(clientHeight - bar, 0));
        const tresult constrained = guardedResult([&] { return view->checkSizeConstraint(&rect); });
        if (constrained == kResultOk && !insisted &&
            (rect.getWidth() != clientWidth || rect.getHeight() != std::max(clientHeight - bar, 0)))
            resizeEditorClient(editor, rect.getWidth(), rect.getHeight());
        guarded([&] { view->onSize(&rect); });
    } else if (!insisted) {
        // Without a window manager nothing enforces the size hints: a view that cannot
        // resize gets its window's size back and never hears of the change.
        resizeEditorClient(editor, previousWidth, previousHeight - bar);
    }
}

void bypassButtonClicked(EditorWindow& editor)
{
    // The new state comes from the stored check state. The title and button are updated before the
    // callback runs.
    const bool state = !editor.bypassChecked;
    updateEditorTitle(editor, state);
    if (editor.onBypass) {
        // A copy: the callback may close or replace this window.
        std::function<void(bool)> callback = editor.onBypass;
        callback(state);
    }
}

} // namespace pk_editor
