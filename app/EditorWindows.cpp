#include "app/StageEditor.h"

EditorOpener defaultEditorOpener()
{
    return [](tarnel::host::Vst3Plugin&, const std::string&, std::string& error, EditorBypassCallback,
              bool) -> std::unique_ptr<StageEditor> {
        error = "Plugin editor does not support this platform";
        return nullptr;
    };
}
