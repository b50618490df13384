#pragma once

namespace tarnel::host {

// Calls `call` and drops whatever it throws: for calls into plug-in code whose failure leaves
// nothing to do (tear-down, notifications), so that no exception crosses back out of them.
template <typename Call>
void guarded(Call call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace tarnel::host
