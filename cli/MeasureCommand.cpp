#include "cli/Commands.h"

namespace cli {

// Not available in this build yet.
int runMeasure(const CommandLine&) { return printUsage(); }
int runParams(const CommandLine&) { return printUsage(); }

} // namespace cli
