#pragma once

#include <string>

// Ends of the program that no plug-in call sees: a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an
// exit() outside every call into a plug-in, which happens on a thread of a plug-in's own as far as anyone
// can tell. While a run record is named, such an end that finds the run's own line ("running...") in it
// writes "crashed" or "ended" without a plug-in over it (see app/RunRecord.h), so the next start knows
// the run did not simply stop; a record a plug-in's fault wrote first is left as it is. The program then
// ends as it would have. An empty path stops it.
//
// The handlers are installed once, at the first call (with or without a path), and must be in place before the
// plug-in calls' own (tarnel::host::recordPluginFaultsIn): those record a fault inside a call, then
// hand the signal on to these.
void recordEndsOutsideCallsIn(const std::string& path);
