#pragma once

#include "host/PluginEntry.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg {
class IPluginFactory;
}

namespace tarnel::host {

// Creates one plug-in class's component and its edit controller (the component itself,
// or the separate controller class it names), initialises both with the host context,
// connects them and hands the component's state to the controller. Destruction
// disconnects and terminates them (controller first) and releases its references.
class PlugProvider {
public:
    // `entry` names the plug-in in the watch of the calls into it (PluginCall).
    PlugProvider(Steinberg::IPluginFactory* factory, const char classId[16], bool plugIsGlobal,
                 PluginEntry entry = {});
    ~PlugProvider();
    PlugProvider(const PlugProvider&) = delete;
    PlugProvider& operator=(const PlugProvider&) = delete;

    // False when the component could not be created or initialised.
    bool initialize();

    Steinberg::IPtr<Steinberg::Vst::IComponent> getComponent() const { return component; }
    Steinberg::IPtr<Steinberg::Vst::IEditController> getController() const { return controller; }

private:
    void connect();
    void disconnect();

    Steinberg::IPluginFactory* factory;
    PluginEntry entry;
    char classId[16];
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    bool componentInitialized = false;
    bool controllerInitialized = false; // a separate controller object was initialised
    bool connected = false;
};

} // namespace tarnel::host
