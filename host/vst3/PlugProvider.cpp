/*
 * Builds and tears down one plug-in instance through its factory. initialize creates and
 * initialises the component, then takes the component itself or a separately created class as the
 * controller. A separate controller is connected to the component, and any controller receives the
 * component's state. The destructor reverses these steps, guarding each call.
 */
#include "host/vst3/PlugProvider.h"

#include "host/Guarded.h"
#include "host/PluginCall.h"
#include "host/vst3/HostContext.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstring>

namespace tarnel::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

template <typename T>
IPtr<T> queryOwned(FUnknown* object)
{
    void* obj = nullptr;
    // A successful queryInterface already adds a reference, so owned adopts that reference instead
    // of adding another.
    if (object && object->queryInterface(T::iid, &obj) == kResultOk && obj)
        return owned(static_cast<T*>(obj));
    return nullptr;
}

} // namespace

PlugProvider::PlugProvider(IPluginFactory* factory_, const char classId_[16], bool /*plugIsGlobal*/,
                           PluginEntry entry_)
    : factory(factory_), entry(std::move(entry_))
{
    std::memcpy(classId, classId_, 16);
}

bool PlugProvider::initialize()
{
    FUnknown* context = ensureHostContext();
    void* obj = nullptr;
    {
        const PluginCall call(entry, "createInstance");
        // Each call into the plug-in is made inside a PluginCall scope naming the step.
        if (factory->createInstance(classId, IComponent::iid, &obj) != kResultOk || !obj)
            return false;
    }
    component = owned(static_cast<IComponent*>(obj));
    {
        const PluginCall call(entry, "initialize");
        if (component->initialize(context) != kResultOk)
            return false;
    }
    // Set only after a successful initialize, so the destructor terminates only a component that
    // was started.
    componentInitialized = true;
    const PluginCall call(entry, "initialize"); // the controller's creation and its start

    // A single-object plug-in is its own controller; otherwise create the class it names.
    controller = queryOwned<IEditController>(component);
    if (!controller) {
        TUID controllerId {};
        if (component->getControllerClassId(controllerId) == kResultOk) {
            static const TUID zero {};
            obj = nullptr;
            // A class ID of all zeroes is treated as naming no controller.
            if (std::memcmp(controllerId, zero, sizeof zero) != 0 &&
                factory->createInstance(controllerId, IEditController::iid, &obj) == kResultOk && obj) {
                IPtr<IEditController> created = owned(static_cast<IEditController*>(obj));
                if (created->initialize(context) == kResultOk) {
                    controller = created;
                    controllerInitialized = true;
                } else {
                    // A controller that fails to initialise is terminated here and then released
                    // when `created` goes out of scope; the plug-in is left without a controller.
                    guarded([&] { created->terminate(); });
                }
            }
        }
        // Only a separate controller is connected; a single object needs no connection to itself.
        if (controller)
            connect();
    }

    if (controller) {
        MemoryStream stream;
        if (component->getState(&stream) == kResultOk) {
            // The stream is rewound so the controller reads the state from its start. The result
            // of setComponentState is ignored.
            stream.seek(0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState(&stream);
        }
    }
    // A plug-in without a usable controller still counts as successfully initialised.
    return true;
}

void PlugProvider::connect()
{
    auto componentPoint = queryOwned<IConnectionPoint>(component);
    auto controllerPoint = queryOwned<IConnectionPoint>(controller);
    if (componentPoint && controllerPoint) {
        // The connection is made in both directions, and it is recorded only when both objects
        // offer a connection point.
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
        connected = true;
    }
}

void PlugProvider::disconnect()
{
    if (!connected)
        return;
    // The flag is cleared first, so a second disconnect does nothing.
    connected = false;
    IPtr<IConnectionPoint> componentPoint, controllerPoint;
    guarded([&] { componentPoint = queryOwned<IConnectionPoint>(component); });
    guarded([&] { controllerPoint = queryOwned<IConnectionPoint>(controller); });
    if (componentPoint && controllerPoint) {
        guarded([&] { componentPoint->disconnect(controllerPoint); });
        guarded([&] { controllerPoint->disconnect(componentPoint); });
    }
}

PlugProvider::~PlugProvider()
{
    const PluginCall call(entry, "terminate");
    // The objects are disconnected before either is terminated, and the controller is terminated
    // and released before the component.
    disconnect();
    if (controller && controllerInitialized)
        guarded([&] { controller->terminate(); });
    // Releasing the reference may run plug-in code, so it is guarded like the calls.
    guarded([&] { controller = nullptr; });
    if (component && componentInitialized)
        guarded([&] { component->terminate(); });
    guarded([&] { component = nullptr; });
}

} // namespace tarnel::host
