#pragma once

namespace tarnel::platform {

// Asks the C library to keep freed memory for the next allocations instead of handing each large block
// back to the system: a measurement allocates and frees buffers of many megabytes, and memory that was
// returned has to be mapped and cleared page by page again the next time. Call once at program start.
void reuseFreedMemory();

} // namespace tarnel::platform
