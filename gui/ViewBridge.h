#pragma once

#include "app/TNPluginKelvane.h"
#include "ui/ViewHandler.h"

#include <memory>

// The main view's side of the application: forwards what the view asks (ViewHandler) to the
// application, and the text-entry hook that opens an entry over a zone of the view's last paint.
std::unique_ptr<ViewHandler> makeViewHandler(TNPluginKelvane& app);
// Installs the view hooks the dispatcher uses for text entries.
void installTextEntryHook(TNPluginKelvane& app);
// Installs the view hooks that show the settings, Audio I/O and channel menus at a zone.
void installMenuHooks(TNPluginKelvane& app);
