#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarnel::host {
class Vst3Plugin;
}

// The editor window of one plug-in stage, as the application uses it. The stage owns it; destroying
// it closes the window.
class StageEditor {
public:
    virtual ~StageEditor() = default;
    // False once the user closed the window (the idle tick then drops it).
    virtual bool isOpen() const = 0;
    // Brings the window to the front, restoring it when minimised.
    virtual void show() = 0;
    // Shows the stage's bypass state in the window without calling back.
    virtual void setBypassed(bool bypassed) = 0;
};

// Called with the new Bypass state when the user toggles it in the editor window.
using EditorBypassCallback = std::function<void(bool bypassed)>;

// Opens an editor window for a plug-in: the window, shown, or null with the error text.
using EditorOpener = std::function<std::unique_ptr<StageEditor>(
    tarnel::host::Vst3Plugin& plugin, const std::string& title, std::string& error, EditorBypassCallback onBypass,
    bool bypassed)>;

// The editor windows of this build.
EditorOpener defaultEditorOpener();
