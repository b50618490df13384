// The plug-in state blob: packing and unpacking both parts of a plug-in's state.

#include "host/vst3/PluginState.h"

#include "host/PluginCall.h"

#include "host/vst3/Vst3Plugin.h"
#include "host/vst3/Vst3PluginImpl.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

namespace tarnel::host {

using namespace Steinberg;

// The sixteen bytes that open every blob saveState writes; restoreState refuses any blob whose
// start differs. The array has no terminating zero, so sizeof gives 16 and memcmp compares exactly
// those bytes.
const char kStateMagic[16] = {'T', 'N', 'P', 'K', '-', 'V', 'S', 'T', '3', '-', 'S', 'T', 'A', 'T', 'E', '1'};

void appendU64LE(std::string& bytes, std::uint64_t value)
{
    // Each pass shifts the next byte down and masks it off: the value 0x0102 gives the bytes 0x02,
    // 0x01 and then six zeros.
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool readU64LE(const std::string& bytes, std::size_t& pos, std::uint64_t& value)
{
    // The size is compared by subtraction after the pos check, so pos plus 8 cannot wrap, and a
    // pos past the end fails instead of underflowing.
    if (pos > bytes.size() || bytes.size() - pos < 8)
        return false;
    std::uint64_t result = 0;
    for (int i = 0; i < 8; ++i)
        result |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[pos + static_cast<size_t>(i)])) << (8 * i);
    value = result;
    pos += 8;
    return true;
}

namespace {

// Copies the bytes a MemoryStream holds. An empty stream, or one without data, gives an empty
// string, so that part is written with length zero.
std::string streamBytes(MemoryStream& stream)
{
    const TSize size = stream.getSize();
    if (size <= 0 || !stream.getData())
        return {};
    return std::string(stream.getData(), static_cast<size_t>(size));
}

// Reads a length field and the bytes it announces; the length is compared with the
// bytes that remain, so no length can overflow the position.
bool readPart(const std::string& blob, std::size_t& pos, std::string& part)
{
    std::uint64_t size = 0;
    if (!readU64LE(blob, pos, size))
        return false;
    // pos is at most blob.size() here because readU64LE succeeded, so the subtraction cannot
    // underflow. A huge announced size such as 2^64-1 fails here instead of wrapping.
    if (size > blob.size() - pos)
        return false;
    part.assign(blob, pos, static_cast<size_t>(size));
    pos += static_cast<size_t>(size);
    return true;
}

} // namespace

std::string Vst3Plugin::saveState()
{
    MemoryStream componentStream;
    MemoryStream controllerStream;
    // One watch covers both getState calls.
    const PluginCall call(impl->entry, "getState");
    bool componentOk = false;
    try {
        // A failing or throwing getState leaves the component part empty instead of abandoning the
        // save, so a blob is produced either way.
        componentOk = impl->component->getState(&componentStream) == kResultOk;
    } catch (...) {
        componentOk = false;
    }
    std::string componentState = componentOk ? streamBytes(componentStream) : std::string();
    std::string controllerState;
    if (impl->controller) {
        bool controllerOk = false;
        try {
            controllerOk = impl->controller->getState(&controllerStream) == kResultOk;
        } catch (...) {
            controllerOk = false;
        }
        if (controllerOk)
            controllerState = streamBytes(controllerStream);
    }
    // An absent controller, or one that gives no state, is written as a length of zero followed by
    // nothing.
    std::string blob(kStateMagic, sizeof kStateMagic);
    appendU64LE(blob, componentState.size());
    blob += componentState;
    appendU64LE(blob, controllerState.size());
    blob += controllerState;
    return blob;
}

bool Vst3Plugin::restoreState(const std::string& blob, std::string& error)
{
    if (blob.size() < sizeof kStateMagic || std::memcmp(blob.data(), kStateMagic, sizeof kStateMagic) != 0) {
        error = "Not a TN Plugin Kelvane state";
        return false;
    }
    std::size_t pos = sizeof kStateMagic;
    std::string componentState, controllerState;
    // Both parts must be complete; any bytes after the controller part are ignored.
    if (!readPart(blob, pos, componentState) || !readPart(blob, pos, controllerState)) {
        error = "Truncated state";
        return false;
    }

    try {
        // The plug-in leaves processing before its state changes. processBlock then refuses until
        // prepare activates it again.
        impl->deactivate();
        const PluginCall call(impl->entry, "setState");
        MemoryStream componentStream(componentState.data(), static_cast<TSize>(componentState.size()));
        if (impl->component->setState(&componentStream) != kResultOk) {
            error = "Plugin rejected component state";
            return false;
        }
        if (impl->controller) {
            // The controller gets a fresh stream over the same component bytes, since the
            // component has already read through the first one.
            MemoryStream forController(componentState.data(), static_cast<TSize>(componentState.size()));
            // The results of setComponentState and of the controller's setState are not checked:
            // only a rejection by the component makes the restore fail.
            impl->controller->setComponentState(&forController);
            // An empty controller part is not passed on.
            if (!controllerState.empty()) {
                MemoryStream controllerStream(controllerState.data(), static_cast<TSize>(controllerState.size()));
                impl->controller->setState(&controllerStream);
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    } catch (...) {
        error = "Plugin rejected component state";
        return false;
    }
    return true;
}

} // namespace tarnel::host
