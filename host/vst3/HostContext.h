#pragma once

namespace Steinberg {
class FUnknown;
}

namespace tarnel::host {

// The process-wide host context (IHostApplication) every component and controller is
// initialised with. Created once, thread-safely, on first use; lives until the process ends.
Steinberg::FUnknown* ensureHostContext();

} // namespace tarnel::host
