// The event log and the live-object counter of a test plug-in module.

#include "test-plugins/TestPlugin.h"

namespace tnpk {

pthread_mutex_t logMutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> liveObjects{0};

bool logging()
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    return path && *path;
}

void tlog(const char* format, ...)
{
    const char* path = std::getenv(TNPK_LOG_ENV);
    if (!path || !*path)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&logMutex);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
    pthread_mutex_unlock(&logMutex);
}

namespace {

struct UnloadLogger {
    ~UnloadLogger() { tlog("unload live=%d", liveObjects.load()); }
} unloadLogger;

} // namespace
} // namespace tnpk
