#pragma once

namespace tarnel::host {

// Gives the C library's random generator (rand) its default seed back, as if srand(1) had never been
// followed by another call. The VST3 SDK's object-ID initialiser, linked into every program that hosts
// plug-ins and into most plug-ins themselves, seeds it with the address of its own object while the
// program or module is loaded, which changes from run to run with address-space randomisation; a plug-in
// that draws from rand (a modulated reverb, a noise source) would then sound different on every run.
// Called at program start and after each plug-in module is loaded, before any plug-in code runs, so a
// device starts from the same generator state on every run.
void restoreDefaultRandomSeed();

} // namespace tarnel::host
