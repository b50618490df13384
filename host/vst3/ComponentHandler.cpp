/*
 * Receives a plug-in editor's calls on the host side. performEdit queues each edit under the mutex
 * for another thread to collect, and restartComponent raises an atomic reload flag. The object's
 * lifetime follows the atomic reference count.
 */
#include "host/vst3/ComponentHandler.h"

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // A successful query hands out a new reference, so the caller must release it.
    if (FUnknownPrivate::iidEqual(queried, IComponentHandler::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef() { return static_cast<uint32>(++refCount); }

uint32 PLUGIN_API ComponentHandler::release()
{
    const std::int32_t left = --refCount;
    // The last release destroys the object, so no member may be touched after this point.
    if (left == 0)
        delete this;
    return static_cast<uint32>(left);
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID) { return kResultOk; }

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    // The counter is raised before the lock is taken, so it also counts an edit whose queueing
    // fails.
    ++editCount;
    std::lock_guard<std::mutex> lock(mutex);
    try {
        pendingEdits.push_back({id, valueNormalized});
    } catch (...) {
        return kOutOfMemory; // no exception crosses into the plug-in
    }
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID) { return kResultOk; }

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // Only a component reload or a change of buses is recorded; every other flag is accepted and
    // ignored.
    if (flags & (kReloadComponent | kIoChanged))
        reloadRequested = true;
    return kResultOk;
}

} // namespace tarnel::host
