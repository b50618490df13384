// The edit controller of the test plug-ins.

#include "test-plugins/TestController.h"
#include "test-plugins/TestViews.h"

namespace tnpk {
namespace {

// ---------------------------------------------------------------------------------
// The edit controller

class TestController final : public EditController {
public:
    // Keeps a reference to spec rather than a copy, so the ClassSpec must outlive the controller.
    // The constructor and destructor move the liveObjects counter that the effect also moves, so
    // an object that is never released stays visible in the logged count.
    explicit TestController(const ClassSpec& spec) : spec_(spec)
    {
        ++liveObjects;
        tlog("controller create %s live=%d", spec_.name, liveObjects.load());
    }
    ~TestController() override
    {
        --liveObjects;
        tlog("controller destroy live=%d", liveObjects.load());
    }

    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        tlog("controller initialize");
        // The base initialize must succeed first. On failure its result is returned at once and no
        // parameters are registered.
        tresult result = EditController::initialize(context);
        if (result != kResultOk)
            return result;
        // Gain spans -24 to +24 dB with a plain default of 0. Its normalized default is therefore
        // (0 + 24) / 48 = 0.5, the same as the effect's initial gain_.
        parameters.addParameter(new RangeParameter(STR16("Gain"), TNPK_PARAM_GAIN, STR16("dB"), -24, 24, 0));
        // Level is read-only: the effect reports the block's input peak on this id through its
        // output parameter changes.
        parameters.addParameter(STR16("Level"), nullptr, 0, 0, ParameterInfo::kIsReadOnly, TNPK_PARAM_LEVEL);
        // Secret is hidden with a default of 0.25. That matches the effect's initial secret_, and
        // both values travel in the component state.
        parameters.addParameter(STR16("Secret"), nullptr, 0, 0.25, ParameterInfo::kIsHidden, TNPK_PARAM_SECRET);
        // Only the Restart kind registers the two parameters that setParamNormalized turns into
        // calls back to the host.
        if (spec_.controllerKind == ControllerKind::Restart)
        {
            parameters.addParameter(STR16("Restart"), nullptr, 0, 0, ParameterInfo::kCanAutomate,
                                    TNPK_PARAM_RESTART);
            parameters.addParameter(STR16("Edit"), nullptr, 0, 0, ParameterInfo::kCanAutomate, TNPK_PARAM_EDIT);
        }
#if TNPK_EDITOR_VIEWS
        parameters.addParameter(STR16("View Scale"), nullptr, 0, 0, ParameterInfo::kCanAutomate,
                                TNPK_PARAM_VIEW_SCALE);
#endif
        return kResultOk;
    }

    tresult PLUGIN_API terminate() override
    {
        tlog("controller terminate");
        return EditController::terminate();
    }

    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override
    {
        tlog("controller setComponentHandler %s", handler ? "set" : "null");
        return EditController::setComponentHandler(handler);
    }

    // Reads the layout the effect's getState writes: a magic word, then gain and secret as
    // little-endian doubles. A short stream or a wrong magic leaves every parameter as it was and
    // returns kResultFalse.
    tresult PLUGIN_API setComponentState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double gain = 0, secret = 0;
        if (!s.readInt32u(magic) || magic != kStateMagic || !s.readDouble(gain) || !s.readDouble(secret)) {
            tlog("controller setComponentState refused");
            return kResultFalse;
        }
        // Calls the base directly, so restoring state skips this class's override with its host
        // callbacks and view scaling.
        EditController::setParamNormalized(TNPK_PARAM_GAIN, gain);
        EditController::setParamNormalized(TNPK_PARAM_SECRET, secret);
        tlog("controller setComponentState gain=%.6f", gain);
        return kResultOk;
    }

    // The controller state holds only its own magic and the current Level value. setState checks
    // that layout and logs the level but never applies it.
    tresult PLUGIN_API getState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        s.writeInt32u(kControllerMagic);
        s.writeDouble(EditController::getParamNormalized(TNPK_PARAM_LEVEL));
        tlog("controller getState");
        return kResultOk;
    }

    tresult PLUGIN_API setState(IBStream* stream) override
    {
        IBStreamer s(stream, kLittleEndian);
        uint32 magic = 0;
        double level = 0;
        if (!s.readInt32u(magic) || magic != kControllerMagic || !s.readDouble(level)) {
            tlog("controller setState refused");
            return kResultFalse;
        }
        tlog("controller setState level=%.6f", level);
        return kResultOk;
    }

    tresult PLUGIN_API setParamNormalized(ParamID tag, ParamValue value) override
    {
        tlog("controller setParamNormalized id=%u value=%.6f", tag, value);
        // For the Restart kind, the normalized value becomes restartComponent flags by scaling to
        // 0..255. For example, 0.5 gives lround(127.5) = 128. Nothing is sent while no component
        // handler is set.
        if (spec_.controllerKind == ControllerKind::Restart && tag == TNPK_PARAM_RESTART && componentHandler)
            componentHandler->restartComponent(static_cast<int32>(std::lround(value * 255)));
        // Setting Edit makes the controller run a full begin/perform/end edit of Gain on the host,
        // using the same normalized value.
        if (spec_.controllerKind == ControllerKind::Restart && tag == TNPK_PARAM_EDIT && componentHandler) {
            componentHandler->beginEdit(TNPK_PARAM_GAIN);
            componentHandler->performEdit(TNPK_PARAM_GAIN, value);
            componentHandler->endEdit(TNPK_PARAM_GAIN);
        }
#if TNPK_EDITOR_VIEWS
        if (tag == TNPK_PARAM_VIEW_SCALE)
            scaleViews(this, value);
#endif
        // The base stores the value in every case, after the side effects above.
        return EditController::setParamNormalized(tag, value);
    }

#if TNPK_EDITOR_VIEWS
    IPlugView* PLUGIN_API createView(FIDString name) override
    {
        tlog("controller createView %s", name ? name : "(null)");
        // Only the editor view type gets a view; a null or any other name gets nullptr.
        if (!name || std::strcmp(name, ViewType::kEditor) != 0)
            return nullptr;
        return newTestView(spec_.controllerKind, static_cast<IEditController*>(this), this);
    }
#endif

    int32 PLUGIN_API getParameterCount() override
    {
        // The ChosenCall kind passes through faultPoint, named after this method, before the base
        // answers.
        if (spec_.controllerKind == ControllerKind::ChosenCall)
            faultPoint("getParameterCount");
        return EditController::getParameterCount();
    }

    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (spec_.controllerKind == ControllerKind::ChosenCall)
            faultPoint("getParameterInfo");
        // Every kind except BadStrings gets the base table unchanged.
        if (spec_.controllerKind != ControllerKind::BadStrings)
            return EditController::getParameterInfo(index, info);
        // Index 0: a title that fills its field without a terminating zero and units with
        // an unpaired surrogate; index 1 throws like a controller with a bad table;
        // index 2 is an ordinary parameter.
        if (index == 0) {
            // info is zeroed first, so every field not set below is empty.
            info = {};
            info.id = TNPK_PARAM_GAIN;
            for (auto& ch : info.title)
                ch = u'A';
            info.units[0] = 0xD800;
            info.units[1] = u'x';
            info.units[2] = 0;
            return kResultOk;
        }
        if (index == 1)
            throw std::out_of_range("vector::_M_range_check");
        // Index 2 and up come from the base at the same index. With the parameters added in
        // initialize, index 2 is therefore Secret.
        return EditController::getParameterInfo(index, info);
    }

    tresult PLUGIN_API getParamStringByValue(ParamID tag, ParamValue value, String128 string) override
    {
        // BadStrings gives no value text for Gain, the same parameter whose info at index 0 is
        // malformed.
        if (spec_.controllerKind == ControllerKind::BadStrings && tag == TNPK_PARAM_GAIN)
            return kResultFalse;
        return EditController::getParamStringByValue(tag, value, string);
    }

private:
    const ClassSpec& spec_;
};

} // namespace

// Casts through IEditController so the resulting FUnknown pointer is unambiguous in a class with
// several interface bases.
FUnknown* newTestController(const ClassSpec& spec)
{
    return static_cast<FUnknown*>(static_cast<IEditController*>(new TestController(spec)));
}

} // namespace tnpk
