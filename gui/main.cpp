#include "gui/AppShell.h"
#include "host/MemoryReuse.h"

int main(int argc, char** argv)
{
    tarnel::host::reuseFreedMemory();
    return appMain(argc, argv);
}
