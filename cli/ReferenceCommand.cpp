#include "cli/Commands.h"

namespace cli {

// Not available in this build yet.
int runReference(const CommandLine&) { return printUsage(); }

} // namespace cli
