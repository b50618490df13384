#include "cli/Commands.h"
#include "platform/MemoryReuse.h"
#include "host/RandomSeed.h"

int main(int argc, char** argv)
{
    tarnel::platform::reuseFreedMemory();
    // The SDK linked into the program seeded rand with an address while it started.
    tarnel::host::restoreDefaultRandomSeed();
    return cli::runMain(argc, argv);
}
