#include "gui/AppShell.h"
#include "engine/MemoryReuse.h"

int main(int argc, char** argv)
{
    tarnel::reuseFreedMemory();
    return appMain(argc, argv);
}
