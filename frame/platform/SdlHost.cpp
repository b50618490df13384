#include "frame/platform/SdlHost.h"

#include "frame/Application.h"
#include "frame/Fonts.h"
#include "frame/platform/SdlKeys.h"
#include "frame/platform/Spawn.h"
#include "frame/platform/X11Platform.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <nanovg.h>
#define NANOVG_GL2 1
#include <nanovg_gl.h>

#include <SDL2/SDL.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace frame {

extern bool keepGlScissor; // NanoVgGl.cpp

namespace {

MouseMod currentMod(uint32_t buttons)
{
    MouseMod mod;
    mod.left = (buttons & SDL_BUTTON_LMASK) != 0;
    mod.right = (buttons & SDL_BUTTON_RMASK) != 0;
    SDL_Keymod keys = SDL_GetModState();
    mod.shift = (keys & KMOD_SHIFT) != 0;
    mod.ctrl = (keys & KMOD_CTRL) != 0;
    mod.alt = (keys & KMOD_ALT) != 0;
    return mod;
}

uint32_t mouseButtons()
{
    return SDL_GetMouseState(nullptr, nullptr);
}

// A frame buffer object with a colour and a depth/stencil render buffer of w x h pixels.
struct OffscreenTarget {
    GLuint fbo = 0, colour = 0, depthStencil = 0;
};

// Creates the target and leaves it bound; returns whether GL calls it complete.
bool createOffscreenTarget(int w, int h, OffscreenTarget& target)
{
    glGenFramebuffers(1, &target.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glGenRenderbuffers(1, &target.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, target.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
    glGenRenderbuffers(1, &target.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void deleteOffscreenTarget(OffscreenTarget target)
{
    if (target.depthStencil)
        glDeleteRenderbuffers(1, &target.depthStencil);
    if (target.colour)
        glDeleteRenderbuffers(1, &target.colour);
    if (target.fbo)
        glDeleteFramebuffers(1, &target.fbo);
}

} // namespace

SdlHost::SdlHost(const WindowOptions& options)
    : Host(static_cast<float>(options.width), static_cast<float>(options.height)),
      options_(options),
      throttle_(options.fps),
      idle_(static_cast<uint64_t>(std::max(options.idleMs, 1)) * 1000, steadyMicros())
{
    setMinimumSize(static_cast<float>(options.minWidth), static_cast<float>(options.minHeight));
}

SdlHost::~SdlHost()
{
    choosers_.cancel();
    removeAllControls();
    closeWindow();
}

bool SdlHost::open(std::string& error)
{
    if (isOpen())
        return true;
    // X11 (XWayland on Wayland desktops), so plug-in editors can embed; SDL_VIDEODRIVER still wins.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The X server may refuse a connection for a moment right after another one closed (seen with
    // Xvfb): try a few times before giving up.
    // X errors (plug-in editors send requests of their own on this thread) are recorded, never fatal.
    // Installed before SDL starts, SDL keeps it as the handler it restores when it quits.
    installXErrorHandler();
    installXIoErrorHandler();
    bool started = false;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0)
            SDL_Delay(20);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) == 0;
    }
    if (!started) {
        error = std::string("Could not start the window system: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    installXErrorHandler(); // SDL's own handler would hand errors on to Xlib's, which exits
    installXIoErrorHandler();
    if (wakeEvent_.load() == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type != static_cast<Uint32>(-1))
            wakeEvent_.store(type);
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (options_.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    int x = options_.x < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : options_.x;
    int y = options_.y < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : options_.y;
    window_ = SDL_CreateWindow(options_.title.c_str(), x, y, options_.width, options_.height, flags);
    if (!window_) {
        error = std::string("Could not create the window: ") + SDL_GetError();
        closeWindow();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, options_.minWidth, options_.minHeight);
    SDL_SetWindowMaximumSize(window_, options_.maxWidth, options_.maxHeight);
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
        error = std::string("Could not create the OpenGL context: ") + SDL_GetError();
        closeWindow();
        return false;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    SDL_GL_SetSwapInterval(0); // the loop paces the frames itself
    vg_ = nvgCreateGL2(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!vg_) {
        error = "Could not create the drawing context";
        closeWindow();
        return false;
    }
    layers_ = std::make_unique<LayerCache>(vg_);
    fallbackFont_ = nvgCreateFont(vg_, fallbackFontName, fallbackFontFile().c_str());
    choosers_.setParentWindow(nativeWindowId());

    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    Host::resize(static_cast<float>(w), static_cast<float>(h));
    setDirty();
    return true;
}

void SdlHost::closeWindow()
{
    if (vg_) {
        forceGlCurrent(window_, gl_);
        releaseFrameBuffer();
        layers_.reset();
        nvgDeleteGL2(vg_);
        vg_ = nullptr;
    }
    fallbackFont_ = -1;
    choosers_.setParentWindow(0);
    if (gl_) {
        SDL_GL_DeleteContext(gl_);
        gl_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        sdlStarted_ = false;
    }
}

int SdlHost::run(Application& app)
{
    std::string error;
    if (!isOpen() && !open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    app_ = &app;
    app.attachUi(this);
    setLayoutFunction([&app](Host& host) { app.layoutUi(host); });
    runLayout();
    // The first frame is painted and the first idle tick is due before the loop runs anything
    // else: a timer that fell due while a slow start was opening the window (the screenshot
    // after 500 ms) then sees a painted window and a running application.
    const uint64_t idleUs = static_cast<uint64_t>(std::max(options_.idleMs, 1)) * 1000;
    const uint64_t startUs = steadyMicros();
    paintNow();
    throttle_.painted(startUs);
    idle_ = PeriodicTick(idleUs, startUs >= idleUs ? startUs - idleUs : 0);
    closeRequested_ = false;
    // Nothing to do means sleeping: events, timers and posted jobs wake the loop; the bound is a
    // safety net only.
    while (pumpOnce(30000)) {
    }
    choosers_.cancel();
    removeAllControls();
    setLayoutFunction(nullptr);
    app.attachUi(nullptr);
    app.onUiClosed();
    app_ = nullptr;
    closeWindow();
    return 0;
}

void SdlHost::addTimer(int delayMs, std::function<void()> fn)
{
    loopTasks().addTimer(delayMs, false, std::move(fn), steadyMicros());
}

bool SdlHost::pumpOnce(int maxWaitMs)
{
    if (!isOpen())
        return false;
    uint64_t now = steadyMicros();
    uint64_t wait = static_cast<uint64_t>(std::max(maxWaitMs, 0)) * 1000;
    const bool idleWanted = app_ && app_->wantsIdle();
    if (idleWanted)
        wait = std::min(wait, idle_.waitUs(now));
    if (isDirty())
        wait = std::min(wait, throttle_.waitUs(now));
    if (choosers_.running() || !openers_.empty())
        wait = std::min<uint64_t>(wait, 10000);
    wait = std::min(wait, loopTasks().waitUs(now));
    if (loopTasks().hasFdWatches())
        wait = std::min<uint64_t>(wait, 5000); // descriptors are polled, not waited on

    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>((wait + 999) / 1000))) {
        handleEvent(event);
        while (SDL_PollEvent(&event))
            handleEvent(event);
    }

    runPosted();
    pollChildren();
    now = steadyMicros();
    loopTasks().runDue(now);
    if (app_ && idleWanted && idle_.due(now)) {
        idle_.ticked(now);
        app_->OnIdle();
    }
    now = steadyMicros();
    if (!closeRequested_ && throttle_.due(now, isDirty())) {
        paintNow();
        throttle_.painted(now);
    }
    return !closeRequested_;
}

unsigned long SdlHost::nativeWindowId() const
{
    return x11WindowId(window_);
}

void SdlHost::postFromAnyThread(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    if (const Uint32 type = wakeEvent_.load(); type != 0) {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake); // thread-safe; wakes SDL_WaitEventTimeout
    }
}

void SdlHost::runPosted()
{
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        jobs.swap(posted_);
    }
    for (auto& job : jobs)
        if (job)
            job();
}

void SdlHost::raiseWindow()
{
    if (!window_)
        return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(window_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

// ---------------------------------------------------------------- events

void SdlHost::handleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        closeRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (window_ && e.window.windowID != SDL_GetWindowID(window_))
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Host::resize(static_cast<float>(e.window.data1), static_cast<float>(e.window.data2));
            setDirty();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: setDirty(); break;
        case SDL_WINDOWEVENT_LEAVE: mouseLeave(); break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        mouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), currentMod(e.motion.state));
        break;
    case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT)
            break;
        MouseMod mod = currentMod(mouseButtons());
        (e.button.button == SDL_BUTTON_LEFT ? mod.left : mod.right) = true;
        mouseDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y), mod, e.button.clicks);
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT)
            break;
        // The state after the release, with the released button marked.
        MouseMod mod = currentMod(mouseButtons());
        (e.button.button == SDL_BUTTON_LEFT ? mod.left : mod.right) = true;
        mouseUp(static_cast<float>(e.button.x), static_cast<float>(e.button.y), mod);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int d = e.wheel.y; // horizontal wheel movement is ignored
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            d = -d;
        if (d != 0)
            mouseWheel(static_cast<float>(d), currentMod(mouseButtons()));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        KeyPress k;
        int sym = e.key.keysym.sym;
        k.vk = keyCodeFromSdl(sym);
        k.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        k.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        k.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if (k.vk == key::None)
            break;
        k.utf8 = controlTextOfKey(k.vk);
        if (e.type == SDL_KEYUP) {
            keyUp(k);
            break;
        }
        if (k.ctrl && !k.shift && !k.alt && k.vk == 'Q') {
            closeRequested_ = true; // Quit, as the window's close box
            break;
        }
        if (k.ctrl && k.vk == 'V' && textEntryOpen()) {
            if (char* clip = SDL_GetClipboardText()) {
                std::string text(clip);
                SDL_free(clip);
                textInput(text.substr(0, text.find_first_of("\r\n")));
            }
            break;
        }
        // Printable keys without Ctrl or Alt arrive as text input.
        if (sym >= 32 && sym < 127 && !k.ctrl && !k.alt)
            break;
        keyDown(k);
        break;
    }
    case SDL_TEXTINPUT:
        textInput(e.text.text);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- painting

void SdlHost::renderFrame(int fbWidth, int fbHeight, const int* scissor)
{
    glViewport(0, 0, fbWidth, fbHeight);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scissor)
        glDisable(GL_SCISSOR_TEST); // off while layers render into their own buffers
    float ratio = width() > 0 ? static_cast<float>(fbWidth) / width() : 1.0f;
    nvgBeginFrame(vg_, width(), height(), ratio);
    // Layers are kept at one window pixel per unit only.
    setActiveLayerCache(ratio == 1.0f ? layers_.get() : nullptr);
    drawAll(vg_);
    setActiveLayerCache(nullptr);
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
        keepGlScissor = true;
    }
    nvgEndFrame(vg_);
    if (scissor) {
        keepGlScissor = false;
        glDisable(GL_SCISSOR_TEST);
    }
    // Layers a part left out stay: only a full paint drops the ones no longer drawn.
    if (layers_ && !scissor)
        layers_->endFrame();
}

bool SdlHost::ensureFrameBuffer(int w, int h)
{
    if (frameFbo_ && frameW_ == w && frameH_ == h)
        return true;
    releaseFrameBuffer();
    if (frameBufferFailed_ || w <= 0 || h <= 0)
        return false;
    OffscreenTarget target;
    const bool complete = createOffscreenTarget(w, h, target);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    frameFbo_ = target.fbo;
    frameColour_ = target.colour;
    frameDepthStencil_ = target.depthStencil;
    frameW_ = w;
    frameH_ = h;
    frameValid_ = false;
    if (!complete) {
        releaseFrameBuffer();
        frameBufferFailed_ = true; // paint straight into the window from now on
        return false;
    }
    return true;
}

void SdlHost::releaseFrameBuffer()
{
    deleteOffscreenTarget({frameFbo_, frameColour_, frameDepthStencil_});
    frameFbo_ = frameColour_ = frameDepthStencil_ = 0;
    frameW_ = frameH_ = 0;
    frameValid_ = false;
}

void SdlHost::paintNow()
{
    if (!isOpen())
        return;
    // Every paint: a plug-in editor may have made its own context current on this thread.
    if (!forceGlCurrent(window_, gl_))
        return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // The window keeps its last frame in a frame buffer of its own: a change of only part of it (the
    // pointer moved) is rendered there with GL's scissor test on that part, then the frame is copied.
    const bool sameSize = frameFbo_ && frameW_ == w && frameH_ == h;
    const bool regionOnly = isDirty() && !fullyDirty(); // nothing dirty at all: a full paint was asked for
    const bool partial = frameValid_ && sameSize && regionOnly && !textEntryOpen() && !popupMenuOpen() &&
                         w == static_cast<int>(width()) && h == static_cast<int>(height());
    const std::vector<Rect> parts = dirtyParts();
    clearDirty(); // a control may mark itself dirty again while it draws
    if (!ensureFrameBuffer(w, h)) {
        renderFrame(w, h, nullptr);
        SDL_GL_SwapWindow(window_);
        ++paintCount_;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
    if (partial && !parts.empty()) {
        // One pass per part, each with its own scissor; the controls may leave out what lies outside.
        for (const Rect& region : parts) {
            const int x0 = std::clamp(static_cast<int>(std::floor(region.x)) - 2, 0, w);
            const int y0 = std::clamp(static_cast<int>(std::floor(region.y)) - 2, 0, h);
            const int x1 = std::clamp(static_cast<int>(std::ceil(region.right())) + 2, 0, w);
            const int y1 = std::clamp(static_cast<int>(std::ceil(region.bottom())) + 2, 0, h);
            if (x1 <= x0 || y1 <= y0)
                continue;
            const Rect clip = Rect::fromEdges(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                              static_cast<float>(y1));
            const int scissor[4] = {x0, h - y1, x1 - x0, y1 - y0}; // GL counts rows from the bottom
            setPaintClip(&clip);
            renderFrame(w, h, scissor);
            setPaintClip(nullptr);
        }
        ++partialPaintCount_;
    } else {
        renderFrame(w, h, nullptr);
    }
    frameValid_ = true;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window_);
    ++paintCount_;
}

Image SdlHost::shownFrame()
{
    if (!isOpen() || !frameValid_ || !forceGlCurrent(window_, gl_))
        return {};
    std::vector<uint8_t> rows(static_cast<size_t>(frameW_) * static_cast<size_t>(frameH_) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frameW_, frameH_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return imageFromGlRows(rows.data(), frameW_, frameH_);
}

Image SdlHost::renderImage()
{
    if (!isOpen())
        return {};
    if (!forceGlCurrent(window_, gl_))
        return {};
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0)
        return {};

    // Off-screen frame buffer, so a covered or hidden window still gives its own pixels.
    OffscreenTarget target;
    const bool offscreen = createOffscreenTarget(w, h, target);
    if (!offscreen) {
        // Without frame buffer objects: the back buffer, never swapped.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
    }
    renderFrame(w, h, nullptr);
    glFinish();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    deleteOffscreenTarget(target);
    setDirty(); // the window's own buffer was not touched; repaint it to be sure
    return imageFromGlRows(rows.data(), w, h);
}

bool SdlHost::captureWindowPng(const std::string& path)
{
    if (!isOpen() || path.empty())
        return false;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)
        return false;
    if (width() <= 0 || height() <= 0)
        return false;
    return writePng(path, renderImage());
}

void SdlHost::requestWindowSize(float w, float h)
{
    int iw = static_cast<int>(std::clamp(w, minWidth(), static_cast<float>(options_.maxWidth)));
    int ih = static_cast<int>(std::clamp(h, minHeight(), static_cast<float>(options_.maxHeight)));
    if (!window_) {
        Host::requestWindowSize(static_cast<float>(iw), static_cast<float>(ih));
        return;
    }
    SDL_SetWindowSize(window_, iw, ih);
    int aw = 0, ah = 0;
    SDL_GetWindowSize(window_, &aw, &ah);
    Host::resize(static_cast<float>(aw), static_cast<float>(ah));
}

float SdlHost::measureText(const std::string& face, float size, const std::string& text) const
{
    if (!vg_)
        return Host::measureText(face, size, text);
    int id = nvgFindFont(vg_, face.c_str());
    if (id < 0)
        id = fallbackFont_;
    if (id < 0)
        return Host::measureText(face, size, text);
    nvgSave(vg_);
    nvgFontFaceId(vg_, id);
    nvgFontSize(vg_, size);
    nvgFontBlur(vg_, 0);
    nvgTextLetterSpacing(vg_, 0);
    float w = nvgTextBounds(vg_, 0, 0, text.c_str(), nullptr, nullptr);
    nvgRestore(vg_);
    return w;
}

// ---------------------------------------------------------------- fonts

bool SdlHost::loadFont(const std::string& name, const std::string& fileName)
{
    if (!vg_)
        return false;
    std::string path = findFontFile(fileName);
    if (path.empty())
        return false;
    int id = nvgCreateFont(vg_, name.c_str(), path.c_str());
    if (id < 0)
        return false;
    if (fallbackFont_ >= 0)
        nvgAddFallbackFontId(vg_, id, fallbackFont_);
    setDirty();
    return true;
}

bool SdlHost::loadFont(const std::string& name, const std::vector<unsigned char>& bytes)
{
    if (!vg_ || bytes.empty())
        return false;
    auto* data = static_cast<unsigned char*>(std::malloc(bytes.size()));
    if (!data)
        return false;
    std::memcpy(data, bytes.data(), bytes.size());
    int id = nvgCreateFontMem(vg_, name.c_str(), data, static_cast<int>(bytes.size()), 1);
    if (id < 0)
        return false; // NanoVG freed the copy
    if (fallbackFont_ >= 0)
        nvgAddFallbackFontId(vg_, id, fallbackFont_);
    setDirty();
    return true;
}

// ---------------------------------------------------------------- choosers

void SdlHost::promptForFile(std::string& fileName, std::string& path, FileAction action, const std::string& extension,
                            FileCompletion completion)
{
    choosers_.promptForFile(fileName, path, action, extension, std::move(completion));
}

void SdlHost::promptForDirectory(std::string& path, FolderCompletion completion)
{
    choosers_.promptForDirectory(path, std::move(completion));
}

void SdlHost::pollChildren()
{
    choosers_.poll();
    for (size_t i = 0; i < openers_.size();) {
        int status = 0;
        pid_t r = waitpid(openers_[i], &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR))
            ++i;
        else
            openers_.erase(openers_.begin() + static_cast<long>(i));
    }
}

// ---------------------------------------------------------------- addresses and message boxes

bool SdlHost::openUrl(const std::string& url)
{
    // An address that starts with '-' would be read as an option of the opener.
    if (url.empty() || url[0] == '-')
        return false;
    SpawnedProcess p = spawnProgram({openProgram_, url}, false);
    if (p.pid <= 0)
        return false;
    openers_.push_back(p.pid);
    return true;
}

int SdlHost::runMessageBoxProgram(const std::string& title, const std::string& text, MessageBoxButtons buttons)
{
    if (messageBoxProgram_.empty())
        return -1;
    std::vector<std::string> argv{messageBoxProgram_, buttons == MessageBoxButtons::Ok ? "--info" : "--question",
                                  "--title=" + title, "--text=" + text, "--no-markup", "--modal"};
    if (buttons == MessageBoxButtons::YesNo) {
        argv.push_back("--ok-label=Yes");
        argv.push_back("--cancel-label=No");
    } else if (buttons == MessageBoxButtons::OkCancel) {
        argv.push_back("--ok-label=OK");
        argv.push_back("--cancel-label=Cancel");
    }
    if (unsigned long id = nativeWindowId())
        argv.push_back("--attach=" + std::to_string(id));
    ChildProcess box;
    if (!box.start(argv, false))
        return -1;
    // Modal: the loop waits for the answer.
    while (!box.poll())
        SDL_Delay(15);
    // 0: OK or Yes; 1: Cancel, No or closed; anything else: the program failed.
    if (box.exitCode() == 0)
        return 1;
    if (box.exitCode() == 1)
        return 0;
    return -1;
}

MessageBoxResult SdlHost::showMessageBox(const std::string& title, const std::string& text, MessageBoxButtons buttons)
{
    // A box of its own process (zenity): SDL's X11 message box, run in a forked child, does not show
    // from this process. SDL's box stays as the fallback when the program is missing.
    const int answer = runMessageBoxProgram(title, text, buttons);
    if (answer >= 0) {
        setDirty();
        switch (buttons) {
        case MessageBoxButtons::Ok: return MessageBoxResult::Ok;
        case MessageBoxButtons::OkCancel: return answer == 1 ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
        case MessageBoxButtons::YesNo: return answer == 1 ? MessageBoxResult::Yes : MessageBoxResult::No;
        }
    }
    std::vector<SDL_MessageBoxButtonData> data;
    const uint32_t enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    const uint32_t escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    switch (buttons) {
    case MessageBoxButtons::Ok: data.push_back({enter | escape, 1, "OK"}); break;
    case MessageBoxButtons::OkCancel:
        data.push_back({enter, 1, "OK"});
        data.push_back({escape, 0, "Cancel"});
        break;
    case MessageBoxButtons::YesNo:
        data.push_back({enter, 1, "Yes"});
        data.push_back({escape, 0, "No"});
        break;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = window_;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int id = -1;
    bool shown = SDL_ShowMessageBox(&box, &id) == 0;
    setDirty();
    switch (buttons) {
    case MessageBoxButtons::Ok: return MessageBoxResult::Ok;
    case MessageBoxButtons::OkCancel: return shown && id == 1 ? MessageBoxResult::Ok : MessageBoxResult::Cancel;
    case MessageBoxButtons::YesNo: return shown && id == 1 ? MessageBoxResult::Yes : MessageBoxResult::No;
    }
    return MessageBoxResult::Cancel;
}

} // namespace frame
