#include "platform/MemoryReuse.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnel::platform {

void reuseFreedMemory()
{
#if defined(__GLIBC__)
    // Blocks up to the largest size the library allows come from the heap, not from mappings of their
    // own, and freed memory at the top of the heap is kept up to 1 GiB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

} // namespace tarnel::platform
