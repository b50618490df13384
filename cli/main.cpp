#include "cli/Commands.h"
#include "engine/MemoryReuse.h"

int main(int argc, char** argv)
{
    tarnel::reuseFreedMemory();
    return cli::runMain(argc, argv);
}
