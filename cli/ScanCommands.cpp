#include "cli/Commands.h"

namespace cli {

// Not available in this build yet.
int runScan(const CommandLine&, const std::string&) { return printUsage(); }
int runList(const CommandLine&) { return printUsage(); }
int runScanModule(const CommandLine&) { return printUsage(); }

} // namespace cli
