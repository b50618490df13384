/*
 * Loads a VST3 module from a bundle folder or a shared library and reads its factory's list of
 * classes. create resolves the library path and requires a regular file. It then dlopens the
 * library, calls ModuleEntry and GetPluginFactory, and lets readClasses fill the class list; each
 * step runs under a PluginCall watch carrying the module path and plug-in name. Any failure
 * returns null, and the partly built module is destroyed through its shared_ptr. Its destructor
 * undoes only the steps that happened: it releases the factory, calls ModuleExit only after a
 * successful ModuleEntry, and closes the library.
 */
#include "host/vst3/Vst3Module.h"

#include "host/PluginCall.h"
#include "host/RandomSeed.h"
#include "host/vst3/Vst3Strings.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <dlfcn.h>
#include <cstring>
#include <sys/stat.h>

namespace tarnel::host {

using namespace Steinberg;

namespace {

bool isDirectory(const std::string& path)
{
    // A failed stat, as for a missing path, gives false, so such a path is treated as a plain
    // file.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder name without its extension: ".../Name.vst3" gives "Name".
std::string bundleStem(std::string path)
{
    // Trailing slashes are stripped first, so "Name.vst3/" also gives "Name"; the size check keeps
    // a lone "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    // A name whose only dot is its first character keeps the whole name instead of giving an empty
    // stem.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Holds a factory interface obtained through queryInterface and releases it when the scope ends.
// ptr stays null when the factory does not offer T, and copying is deleted so the interface is
// released only once.
template <typename T>
class FactoryRef {
public:
    FactoryRef(IPluginFactory* factory)
    {
        void* obj = nullptr;
        if (factory->queryInterface(T::iid, &obj) == kResultOk)
            ptr = static_cast<T*>(obj);
    }
    ~FactoryRef()
    {
        if (ptr)
            ptr->release();
    }
    FactoryRef(const FactoryRef&) = delete;
    FactoryRef& operator=(const FactoryRef&) = delete;
    T* ptr = nullptr;
};

} // namespace

std::string Vst3ClassInfo::idText() const { return classIdText(id); }

std::string Vst3Module::libraryPath(const std::string& path)
{
    std::string library = path;
    if (isDirectory(path)) {
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // For example, "/p/Comp.vst3/" becomes "/p/Comp.vst3/Contents/x86_64-linux/Comp.so".
        library = folder + "/Contents/x86_64-linux/" + bundleStem(folder) + ".so";
    }
    // dlopen searches the library path for a name without a slash: keep it a file path.
    if (library.find('/') == std::string::npos)
        library = "./" + library;
    return library;
}

std::shared_ptr<Vst3Module> Vst3Module::create(const std::string& path, std::string& errorDescription,
                                              const std::string& name)
{
    // The constructor is private, so make_shared cannot reach it and the module is built with new.
    std::shared_ptr<Vst3Module> module(new Vst3Module);
    module->path_ = path;
    module->callEntry_.modulePath = path;
    module->callEntry_.name = name;
    const PluginEntry& callEntry = module->callEntry_;
    const std::string library = libraryPath(path);
    // Only a bundle is checked for existence here, because its library path is constructed. A
    // missing plain file is left for dlopen to report.
    if (isDirectory(path)) {
        struct stat st {};
        if (::stat(library.c_str(), &st) != 0) {
            errorDescription = "Could not find the x86_64-linux library in the bundle: " + library;
            return nullptr;
        }
    }
    // dlopen would wait forever on a FIFO and read a device without end: only a regular file is a library.
    {
        struct stat st {};
        // A path that does not exist passes this check, and dlopen reports it instead.
        if (::stat(library.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            errorDescription = "Not a regular file: " + library;
            return nullptr;
        }
    }
    // Clears any earlier error text, so the message read after a failed dlopen belongs to this
    // call.
    dlerror();
    {
        const PluginCall call(callEntry, "dlopen"); // runs the module's static initialisers
        // RTLD_NOW resolves every symbol at load time, so a missing one fails here. RTLD_LOCAL
        // keeps the module's symbols from serving libraries loaded later.
        module->handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!module->handle_) {
        const char* text = dlerror();
        errorDescription = text ? text : "dlopen failed";
        return nullptr;
    }
    // Loading ran the module's static initialisers; the SDK's among them seeds rand with an address.
    restoreDefaultRandomSeed();
    using EntryFunc = bool (*)(void*);
    auto entry = reinterpret_cast<EntryFunc>(dlsym(module->handle_, "ModuleEntry"));
    if (!entry) {
        errorDescription = "The shared library does not export the required 'ModuleEntry' function";
        return nullptr;
    }
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(module->handle_, "GetPluginFactory"));
    if (!getFactory) {
        errorDescription = "The shared library does not export the required 'GetPluginFactory' function";
        return nullptr;
    }
    {
        const PluginCall call(callEntry, "ModuleEntry");
        // On failure, entered_ stays false, so the destructor does not call ModuleExit.
        if (!entry(module->handle_)) {
            errorDescription = "Calling 'ModuleEntry' failed";
            return nullptr;
        }
    }
    // From here on, the destructor must pair ModuleEntry with a call to ModuleExit.
    module->entered_ = true;
    {
        const PluginCall call(callEntry, "GetPluginFactory");
        module->factory_ = getFactory();
    }
    if (!module->factory_) {
        errorDescription = "Calling 'GetPluginFactory' returned nullptr";
        return nullptr;
    }
    {
        const PluginCall call(callEntry, "getClassInfo");
        module->readClasses();
    }
    return module;
}

void Vst3Module::readClasses()
{
    PFactoryInfo factoryInfo {};
    std::string factoryVendor;
    // The factory's vendor is the fallback for classes that name none; it stays empty when the
    // query fails.
    if (factory_->getFactoryInfo(&factoryInfo) == kResultOk)
        factoryVendor = boundedText(factoryInfo.vendor, PFactoryInfo::kNameSize);

    // Both interfaces are queried once for the whole loop and released when readClasses returns.
    FactoryRef<IPluginFactory3> factory3(factory_);
    FactoryRef<IPluginFactory2> factory2(factory_);
    const int32 count = factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        Vst3ClassInfo info;
        bool read = false;
        if (factory3.ptr) {
            PClassInfoW w {};
            // This interface gives UTF-16 texts, converted to UTF-8 and bounded by each field's
            // size. When it is missing or refuses an index, the older interfaces are tried.
            if (factory3.ptr->getClassInfoUnicode(i, &w) == kResultOk) {
                std::memcpy(info.id, w.cid, 16);
                info.category = boundedText(w.category, PClassInfo::kCategorySize);
                info.name = utf16ToUtf8(reinterpret_cast<const char16_t*>(w.name), PClassInfo::kNameSize);
                info.vendor = utf16ToUtf8(reinterpret_cast<const char16_t*>(w.vendor), PClassInfoW::kVendorSize);
                info.version = utf16ToUtf8(reinterpret_cast<const char16_t*>(w.version), PClassInfoW::kVersionSize);
                info.sdkVersion =
                    utf16ToUtf8(reinterpret_cast<const char16_t*>(w.sdkVersion), PClassInfoW::kVersionSize);
                info.subcategories = boundedText(w.subCategories, PClassInfoW::kSubCategoriesSize);
                read = true;
            }
        }
        if (!read && factory2.ptr) {
            PClassInfo2 c {};
            if (factory2.ptr->getClassInfo2(i, &c) == kResultOk) {
                std::memcpy(info.id, c.cid, 16);
                info.category = boundedText(c.category, PClassInfo::kCategorySize);
                info.name = boundedText(c.name, PClassInfo::kNameSize);
                info.vendor = boundedText(c.vendor, PClassInfo2::kVendorSize);
                info.version = boundedText(c.version, PClassInfo2::kVersionSize);
                info.sdkVersion = boundedText(c.sdkVersion, PClassInfo2::kVersionSize);
                info.subcategories = boundedText(c.subCategories, PClassInfo2::kSubCategoriesSize);
                read = true;
            }
        }
        if (!read) {
            PClassInfo c {};
            // A class that none of the three interfaces describes is skipped, so positions in
            // classes_ can differ from the factory's indices.
            if (factory_->getClassInfo(i, &c) != kResultOk)
                continue;
            std::memcpy(info.id, c.cid, 16);
            info.category = boundedText(c.category, PClassInfo::kCategorySize);
            // The basic record carries no version, SDK version or subcategories; they stay empty,
            // and the vendor comes only from the fallback below.
            info.name = boundedText(c.name, PClassInfo::kNameSize);
        }
        if (info.vendor.empty())
            info.vendor = factoryVendor;
        classes_.push_back(std::move(info));
    }
}

Vst3Module::~Vst3Module()
{
    // One watch spans the factory's release, ModuleExit and dlclose, since all three run module
    // code.
    const PluginCall call(callEntry_, "ModuleExit"); // the factory's release, ModuleExit, unloading
    if (factory_) {
        // Exceptions thrown by the module during teardown are swallowed, because a destructor must
        // not throw.
        try {
            factory_->release();
        } catch (...) {
        }
        factory_ = nullptr;
    }
    if (entered_) {
        using ExitFunc = bool (*)();
        // A library that exports no ModuleExit is still closed.
        if (auto exitFunc = reinterpret_cast<ExitFunc>(dlsym(handle_, "ModuleExit"))) {
            try {
                exitFunc();
            } catch (...) {
            }
        }
    }
    // handle_ is null when dlopen failed, and then there is nothing to close.
    if (handle_)
        dlclose(handle_);
}

} // namespace tarnel::host
