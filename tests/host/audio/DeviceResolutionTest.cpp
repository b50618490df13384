/*
 * Checks how resolveAudioDevices picks an API plus output and input devices from a listing and
 * writes the chosen names back into the config, and how effectiveSampleRate picks a rate. The
 * table cases all run against one desktop-like listing. The tests after it each isolate a single
 * rule: the last of equal names, the first device with channels when none is a default, an empty
 * list, and an output with no input.
 */
#include "host/audio/DeviceResolution.h"

#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

using kelvane_test::makeDevice;
using pk_io::AudioApiInfo;
using pk_io::AudioDeviceInfo;
using pk_io::AudioIoConfig;

namespace {

AudioApiInfo api(std::int32_t id, const std::string& name, std::vector<AudioDeviceInfo> devices)
{
    AudioApiInfo a;
    a.api = id;
    a.name = name;
    a.devices = std::move(devices);
    return a;
}

// Three APIs the way the library lists them on a desktop: an API without devices first.
std::vector<AudioApiInfo> desktop()
{
    // Jack comes first with no devices, so an API name that matches nothing falls back to an API
    // that cannot resolve. ALSA lists "hw:Card" twice, to show which of two equal names is taken.
    return {
        api(4, "Jack", {}),
        api(2, "Pulse",
            {makeDevice(0, "Monitor of Null Output", 2, 0, true, false),
             makeDevice(1, "Null Output", 0, 2, false, true, 44100)}),
        api(1, "ALSA",
            {makeDevice(0, "hw:Card", 2, 2, false, false, 96000),
             makeDevice(1, "default", 32, 32, true, true, 48000),
             makeDevice(2, "hw:Card", 4, 0, false, false),  // same name again, input only
             makeDevice(3, "Line Out", 0, 6, false, true)}),
    };
}

struct ResolveCase {
    const char* what;
    AudioIoConfig config;
    bool found;
    const char* api;       // chosen API name
    int outputId;          // -1: none
    int inputId;           // -1: none
    const char* writtenOutput;
    const char* writtenInput;
};

AudioIoConfig cfg(const char* apiName, const char* output, const char* input)
{
    AudioIoConfig c;
    c.apiName = apiName;
    c.outputDevice = output;
    c.inputDevice = input;
    return c;
}

} // namespace

TEST(DeviceResolutionTest, ChoosesApiAndDevicesByTheRules)
{
    // In the named-devices row both hw:Card entries have inputs, and the later one, id 2, becomes
    // the input. In the Monitor row no ALSA device is called Monitor and Line Out has no inputs,
    // so both sides fall back to the default device, id 1.
    const ResolveCase cases[] = {
        {"unknown API falls back to the first API, which has no devices", cfg("WASAPI", "", ""), false, "Jack", -1,
         -1, "", ""},
        {"empty names take the default devices", cfg("Pulse", "", ""), true, "Pulse", 1, 0, "Null Output",
         "Monitor of Null Output"},
        {"named devices win over defaults", cfg("ALSA", "hw:Card", "hw:Card"), true, "ALSA", 0, 2, "hw:Card",
         "hw:Card"},
        {"a name matching only a device without inputs is not an input", cfg("ALSA", "Monitor", "Line Out"), true,
         "ALSA", 1, 1, "default", "default"},
        {"a missing name falls back to the first default", cfg("ALSA", "Gone", "Gone"), true, "ALSA", 1, 1,
         "default", "default"},
        {"an output-only device is never an input", cfg("Pulse", "Monitor of Null Output", "Null Output"), true,
         "Pulse", 1, 0, "Null Output", "Monitor of Null Output"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AudioApiInfo> apis = desktop();
        AudioIoConfig config = c.config;
        const AudioApiInfo* api = nullptr;
        const AudioDeviceInfo* output = nullptr;
        const AudioDeviceInfo* input = nullptr;
        EXPECT_EQ(pk_io::resolveAudioDevices(apis, config, &api, &output, &input), c.found);
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->name, c.api);
        // The chosen API's name is written to the config even when resolution fails, as in the
        // WASAPI row, where it becomes Jack.
        EXPECT_EQ(config.apiName, c.api);
        if (c.outputId < 0) {
            EXPECT_EQ(output, nullptr);
        } else {
            ASSERT_NE(output, nullptr);
            EXPECT_EQ(output->id, static_cast<std::uint32_t>(c.outputId));
        }
        if (c.inputId < 0) {
            EXPECT_EQ(input, nullptr);
        } else {
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->id, static_cast<std::uint32_t>(c.inputId));
        }
        // Names not found are kept as configured.
        EXPECT_EQ(config.outputDevice, c.outputId < 0 ? c.config.outputDevice : std::string(c.writtenOutput));
        EXPECT_EQ(config.inputDevice, c.inputId < 0 ? c.config.inputDevice : std::string(c.writtenInput));
    }
}

TEST(DeviceResolutionTest, LastOfEqualNamesWins)
{
    // Both APIs are named ALSA: the later one, id 7, is chosen, and within it device 1, the later
    // of the two devices named dev.
    const std::vector<AudioApiInfo> apis = {
        api(1, "ALSA", {makeDevice(0, "dev", 0, 2)}),
        api(7, "ALSA", {makeDevice(0, "dev", 2, 2), makeDevice(1, "dev", 2, 2), makeDevice(2, "other", 2, 2)}),
    };
    AudioIoConfig config = cfg("ALSA", "dev", "dev");
    const AudioApiInfo* api = nullptr;
    const AudioDeviceInfo* output = nullptr;
    const AudioDeviceInfo* input = nullptr;
    ASSERT_TRUE(pk_io::resolveAudioDevices(apis, config, &api, &output, &input));
    EXPECT_EQ(api->api, 7);
    EXPECT_EQ(output->id, 1u);
    EXPECT_EQ(input->id, 1u);
}

TEST(DeviceResolutionTest, WithoutDefaultsTheFirstDeviceWithChannelsIsTaken)
{
    const std::vector<AudioApiInfo> apis = {
        api(1, "ALSA", {makeDevice(0, "in only", 2, 0), makeDevice(1, "out A", 0, 2), makeDevice(2, "out B", 2, 2)}),
    };
    AudioIoConfig config;
    const AudioDeviceInfo* output = nullptr;
    const AudioDeviceInfo* input = nullptr;
    // The api out-parameter may be null. With no defaults, the output is out A, because id 0 has
    // no output channels, and the input is the first device with inputs. An empty API name takes
    // the first API, and all three names are written back.
    ASSERT_TRUE(pk_io::resolveAudioDevices(apis, config, nullptr, &output, &input));
    EXPECT_EQ(output->name, "out A");
    EXPECT_EQ(input->name, "in only");
    EXPECT_EQ(config.apiName, "ALSA");
    EXPECT_EQ(config.outputDevice, "out A");
    EXPECT_EQ(config.inputDevice, "in only");
}

TEST(DeviceResolutionTest, EmptyListFindsNothingAndChangesNothing)
{
    AudioIoConfig config = cfg("Pulse", "a", "b");
    // These are non-null values that point at no API or device, so the test can see that all three
    // are reset to null; they are only compared.
    const AudioApiInfo* api = reinterpret_cast<const AudioApiInfo*>(&config);
    const AudioDeviceInfo* output = reinterpret_cast<const AudioDeviceInfo*>(&config);
    const AudioDeviceInfo* input = output;
    EXPECT_FALSE(pk_io::resolveAudioDevices({}, config, &api, &output, &input));
    EXPECT_EQ(api, nullptr);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(config.apiName, "Pulse");
    EXPECT_EQ(config.outputDevice, "a");
    EXPECT_EQ(config.inputDevice, "b");
}

TEST(DeviceResolutionTest, OutputWithoutInputIsNotEnough)
{
    const std::vector<AudioApiInfo> apis = {api(1, "ALSA", {makeDevice(0, "out", 0, 2, false, true)})};
    AudioIoConfig config;
    const AudioDeviceInfo* output = nullptr;
    // A null input out-parameter is accepted. The output is still found and its name written, but
    // without an input device the result is false.
    EXPECT_FALSE(pk_io::resolveAudioDevices(apis, config, nullptr, &output, nullptr));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(config.outputDevice, "out");
    EXPECT_EQ(config.inputDevice, "");
}

TEST(EffectiveSampleRateTest, ConfiguredRateElseOutputDeviceRateElse48000)
{
    struct Case {
        const char* what;
        std::vector<AudioApiInfo> apis;
        AudioIoConfig config;
        std::uint32_t rate;
    };
    AudioIoConfig fixed = cfg("Pulse", "", "");
    fixed.sampleRate = 88200;
    // Row two: Pulse's default output, Null Output, reports 44100, and that wins over the input's
    // rate. Row five: the only device has no inputs, so resolution fails, its 96000 is ignored,
    // and the rate is 48000.
    const Case cases[] = {
        {"configured rate wins", desktop(), fixed, 88200},
        {"output device's rate, not the input's", desktop(), cfg("Pulse", "", ""), 44100},
        {"named output device's rate", desktop(), cfg("ALSA", "hw:Card", ""), 96000},
        {"device reporting no rate", {api(1, "ALSA", {makeDevice(0, "d", 2, 2, true, true, 0)})}, cfg("", "", ""),
         48000},
        {"devices that cannot be resolved", {api(1, "ALSA", {makeDevice(0, "d", 0, 2, true, true, 96000)})},
         cfg("", "", ""), 48000},
        {"no API at all", {}, cfg("", "", ""), 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pk_io::effectiveSampleRate(c.apis, c.config), c.rate);
    }
}
