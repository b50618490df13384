// Linked into the GUI program in sanitizer builds only. The GL driver is unloaded when the
// window's display connection closes, and LeakSanitizer, which reports at exit, can then no longer
// name the library that allocated what the driver keeps (the suppressions of scripts/sanitize
// match library names). Loaded once more and never unloaded, the driver keeps its name.

#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepGlDriverLoaded {
    KeepGlDriverLoaded()
    {
        for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
} keepGlDriverLoaded;

} // namespace
