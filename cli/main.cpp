#include "cli/Commands.h"
#include "host/MemoryReuse.h"

int main(int argc, char** argv)
{
    tarnel::host::reuseFreedMemory();
    return cli::runMain(argc, argv);
}
