#pragma once

#include "host/PluginEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace Steinberg {
class IPluginFactory;
}

namespace tarnel::host {

// One class of a module's factory, with every text read bounded by its field.
struct Vst3ClassInfo {
    char id[16] = {};
    std::string category;
    std::string name;
    std::string vendor;        // the factory's vendor when the class names none
    std::string version;
    std::string sdkVersion;
    std::string subcategories; // as the factory gives them, joined with "|"

    std::string idText() const;
};

// A loaded VST3 module: a bundle NAME.vst3/Contents/x86_64-linux/NAME.so or a plain .so,
// opened with dlopen(RTLD_NOW | RTLD_LOCAL), ModuleEntry called, the factory taken from
// GetPluginFactory and its class list read. Destruction releases the factory, calls
// ModuleExit and closes the library, in that order.
class Vst3Module {
public:
    // The loaded module, or null with errorDescription set. A C++ exception that the
    // module throws while loading propagates (the library is closed again first).
    // `name` names the plug-in in the watch of the calls into the module (PluginCall).
    static std::shared_ptr<Vst3Module> create(const std::string& path, std::string& errorDescription,
                                              const std::string& name = {});

    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    const std::string& path() const { return path_; }
    // The plug-in's name for the watch of later calls into the module (its exit).
    void nameCalls(const std::string& name) { callEntry_.name = name; }
    Steinberg::IPluginFactory* factory() const { return factory_; }
    const std::vector<Vst3ClassInfo>& classInfos() const { return classes_; }

    // The shared library inside a bundle folder, or the path itself for a plain file.
    static std::string libraryPath(const std::string& path);

private:
    Vst3Module() = default;
    void readClasses();

    std::string path_;
    PluginEntry callEntry_; // the module's path and the plug-in's name, for the calls' watch
    void* handle_ = nullptr;
    bool entered_ = false;
    Steinberg::IPluginFactory* factory_ = nullptr;
    std::vector<Vst3ClassInfo> classes_;
};

} // namespace tarnel::host
