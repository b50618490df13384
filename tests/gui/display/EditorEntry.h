#pragma once

#include "host/PluginEntry.h"
#include "tests/support/TestBundles.h"

#include <string>

// The catalog entry of one class of the editor test module, as the browser would pass it on.
inline tarnel::host::PluginEntry editorEntry(const char* classId)
{
    tarnel::host::PluginEntry entry;
    entry.modulePath = kelvane_test::bundle("tnpk-editor");
    entry.classId = classId;
    return entry;
}
