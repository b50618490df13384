#include "host/vst3/HostContext.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/base/ustring.h"

namespace tarnel::host {

namespace {

using namespace Steinberg;

// The SDK's host application asks its interface-support object for its own interface ID
// instead of the one requested, so plug-ins could never reach IPlugInterfaceSupport.
// This context answers that query correctly and gives the program's name.
class HostContext final : public Vst::HostApplication {
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        UString(name, 128).fromAscii("TN Plugin Kelvane");
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, IHostApplication::iid)) {
            *obj = static_cast<IHostApplication*>(this);
            return kResultOk;
        }
        if (auto* support = getPlugInterfaceSupport())
            if (support->queryInterface(queried, obj) == kResultOk)
                return kResultOk;
        *obj = nullptr;
        return kNoInterface;
    }
};

} // namespace

FUnknown* ensureHostContext()
{
    static HostContext* const context = new HostContext;
    return static_cast<Vst::IHostApplication*>(context);
}

} // namespace tarnel::host
