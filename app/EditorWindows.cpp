/*
 * Supplies the function that opens a plug-in's editor for a stage. Where editor support is built
 * in, the returned opener asks the editor library for a window and wraps it in a StageEditor that
 * forwards show, bypass and open-state calls. Destroying that wrapper closes the window. Elsewhere
 * the opener sets error and returns null.
 */
#include "app/StageEditor.h"

#if KELVANE_HAVE_EDITOR
#include "host/editor/EditorWindow.h"

namespace {

// A plug-in editor in an X11 window of its own.
class PluginEditorWindow : public StageEditor {
public:
    explicit PluginEditorWindow(std::unique_ptr<pk_editor::EditorWindow> window) : window_(std::move(window)) {}
    // The wrapper owns the window, so dropping the StageEditor closes and destroys the editor.
    ~PluginEditorWindow() override { pk_editor::closeAndDestroyEditorWindow(window_); }
    // A moved-from or null window counts as closed rather than being queried.
    bool isOpen() const override { return window_ && pk_editor::isEditorOpen(*window_); }
    void show() override
    {
        if (window_)
            pk_editor::showEditorWindow(*window_);
    }
    void setBypassed(bool bypassed) override
    {
        if (window_)
            pk_editor::setEditorBypassed(*window_, bypassed);
    }

private:
    std::unique_ptr<pk_editor::EditorWindow> window_;
};

} // namespace

EditorOpener defaultEditorOpener()
{
    return [](tarnel::host::Vst3Plugin& plugin, const std::string& title, std::string& error,
              EditorBypassCallback onBypass, bool bypassed) -> std::unique_ptr<StageEditor> {
        std::unique_ptr<pk_editor::EditorWindow> window =
            pk_editor::openEditorWindow(&plugin, title, error, std::move(onBypass), bypassed);
        // When the library returns no window, no wrapper is built and the caller gets null, with
        // error left for it to report.
        if (!window)
            return nullptr;
        return std::make_unique<PluginEditorWindow>(std::move(window));
    };
}

#else

EditorOpener defaultEditorOpener()
{
    return [](tarnel::host::Vst3Plugin&, const std::string&, std::string& error, EditorBypassCallback,
              bool) -> std::unique_ptr<StageEditor> {
        // Every call fails the same way, so callers handle this like any failed open.
        error = "Plugin editor does not support this platform";
        return nullptr;
    };
}

#endif
