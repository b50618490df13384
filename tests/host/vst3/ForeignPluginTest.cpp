// A plug-in built elsewhere: the gain module compiled as many third-party plug-ins are, without
// RTTI and with hidden visibility, and in a sanitizer build without any instrumentation (where the
// vptr check of the host's calls on its objects must stay off). Every way the host talks to a plug-in must work with it, in both
// directions across the module boundary (the host calls the plug-in's objects, the plug-in calls
// the host's component handler and context).

#include "host/vst3/Vst3Plugin.h"
#include "tests/host/vst3/TestPlugins.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host_test;

namespace {

const std::string kForeign = std::string(KELVANE_FOREIGN_PLUGIN_DIR) + "/tnpk-foreign.vst3";

} // namespace

TEST(ForeignPlugin, ListsOpensProcessesKeepsItsStateAndUnloads)
{
    PluginLog log;
    {
        std::string error;
        const std::vector<tarnel::host::PluginEntry> classes = tarnel::host::listAudioClasses(kForeign, error);
        ASSERT_EQ(classes.size(), 1u) << error;
        EXPECT_EQ(classes[0].classId, TNPK_UID_GAIN_TEXT);
        EXPECT_EQ(classes[0].displayName(), "TNPK Gain (Tarnel Test)");

        auto plugin = tarnel::host::openVst3Plugin(classes[0], error, {});
        ASSERT_TRUE(plugin) << error;
        EXPECT_EQ(plugin->latencySamples(), TNPK_GAIN_LATENCY);
        ASSERT_FALSE(plugin->parameters().empty());
        EXPECT_EQ(plugin->parameters()[0].id, TNPK_PARAM_GAIN);
        plugin->setParameter(TNPK_PARAM_GAIN, 0.375);  // -24 + 48 * 0.375 = -6 dB
        plugin->prepare(48000, 64);
        std::vector<double> first(64, 0.0), second(64, 0.0);
        first[40] = 1.0;  // comes out one latency later, at index 8 of the second block
        plugin->processMono(first.data(), 64);
        plugin->processMono(second.data(), 64);
        plugin->deliverOutputParameters();
        for (std::size_t i = 0; i < 64; ++i)
            EXPECT_NEAR(second[i], i == 8 ? std::pow(10.0, -6.0 / 20.0) : 0.0, 1e-15) << i;

        const std::string state = plugin->saveState();
        auto again = tarnel::host::openVst3Plugin(classes[0], error, {});
        ASSERT_TRUE(again) << error;
        ASSERT_TRUE(again->restoreState(state, error)) << error;
        EXPECT_EQ(again->saveState(), state);
    }
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "unload live=0") << log.text();
}
