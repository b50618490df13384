#include "gui/AppShell.h"
#include "host/MemoryReuse.h"
#include "host/RandomSeed.h"

int main(int argc, char** argv)
{
    tarnel::host::reuseFreedMemory();
    // The SDK linked into the program seeded rand with an address while it started.
    tarnel::host::restoreDefaultRandomSeed();
    return appMain(argc, argv);
}
