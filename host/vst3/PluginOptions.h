#pragma once

#include "host/MainThreadQueue.h"

namespace tarnel::host {

// How a plug-in is opened.
struct PluginOptions {
    bool offline = false;   // VST3 process mode offline instead of realtime
    MainExecutor runOnMain; // runs preparation and latency queries; empty: on the calling thread
};

} // namespace tarnel::host
