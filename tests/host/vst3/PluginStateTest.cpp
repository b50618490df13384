// The plug-in state blob: its byte helpers, saving and restoring with the test plug-ins.

#include "host/vst3/PluginState.h"
#include "host/vst3/Vst3Plugin.h"
#include "tests/host/vst3/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace host_test;
using tarnel::host::Vst3Plugin;

namespace {

// Opens a plug-in from a test bundle and turns a failed open into a test failure that names the
// module and the loader's error. The null pointer is still returned, so callers stop with
// ASSERT_TRUE.
std::unique_ptr<Vst3Plugin> open(const std::string& module, const std::string& classId = {})
{
    std::string error;
    auto plugin = tarnel::host::openVst3Plugin(entryFor(module, classId), error, {});
    EXPECT_TRUE(plugin) << module << ": " << error;
    return plugin;
}

// The sixteen-byte marker every saved blob starts with; the first length field follows at offset
// 16.
std::string magic() { return "TNPK-VST3-STATE1"; }

// A blob built by hand: magic, lengths as given, parts as given.
std::string blobOf(std::uint64_t componentSize, const std::string& component, std::uint64_t controllerSize,
                   const std::string& controller)
{
    // Sizes are written as given, not taken from the parts, so a blob can claim more or fewer
    // bytes than actually follow.
    std::string blob = magic();
    tarnel::host::appendU64LE(blob, componentSize);
    blob += component;
    tarnel::host::appendU64LE(blob, controllerSize);
    blob += controller;
    return blob;
}

// The gain plug-in's component state: magic 'TSST', gain, secret (little-endian doubles).
std::string componentState(double gain, double secret)
{
    // Twenty bytes in all: the four marker bytes, then the raw bytes of each double. This is the
    // layout the saved component part is compared against.
    std::string s("TSST", 4);
    char bytes[8];
    std::memcpy(bytes, &gain, 8);
    s.append(bytes, 8);
    std::memcpy(bytes, &secret, 8);
    s.append(bytes, 8);
    return s;
}

} // namespace

TEST(PluginStateBytes, AppendAndReadLittleEndian)
{
    std::string bytes = "x";
    // Least significant byte first, so 0x0102030405060708 lands after the existing "x" as 08 07 06
    // 05 04 03 02 01.
    tarnel::host::appendU64LE(bytes, 0x0102030405060708ull);
    EXPECT_EQ(bytes, std::string("x\x08\x07\x06\x05\x04\x03\x02\x01", 9));
    // Reading starts after the one-byte prefix and must advance the position by exactly eight.
    std::size_t pos = 1;
    std::uint64_t value = 0;
    ASSERT_TRUE(tarnel::host::readU64LE(bytes, pos, value));
    EXPECT_EQ(value, 0x0102030405060708ull);
    EXPECT_EQ(pos, 9u);
    // Fewer than eight bytes left: false, position unchanged.
    pos = 2;
    EXPECT_FALSE(tarnel::host::readU64LE(bytes, pos, value));
    EXPECT_EQ(pos, 2u);
    // A position past the end of the string fails the same way instead of reading out of range.
    pos = 100;
    EXPECT_FALSE(tarnel::host::readU64LE(bytes, pos, value));
    EXPECT_EQ(pos, 100u);
    std::string max;
    tarnel::host::appendU64LE(max, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(max, std::string(8, '\xFF'));
}

TEST(PluginState, SavedBlobHasBothPartsAndRestoresIntoANewInstance)
{
    PluginLog log;
    std::string blob;
    {
        // The first instance is destroyed before the fresh one opens, so the restore cannot rely
        // on anything the old object still holds.
        auto plugin = open("tnpk-gain");
        ASSERT_TRUE(plugin);
        plugin->setParameter(TNPK_PARAM_GAIN, 0.375);
        plugin->prepare(48000, 8);
        std::vector<double> block(8, 0.5);
        plugin->processMono(block.data(), 8);
        plugin->deliverOutputParameters();
        // Processing a block of 0.5 and delivering the output parameters sets the level to 0.5,
        // which the controller part of the blob then carries.
        blob = plugin->saveState();
        // Saving does not deactivate.
        EXPECT_NO_THROW(plugin->processMono(block.data(), 8));
    }
    const std::string component = componentState(0.375, 0.25);
    // The size is 16 magic + 8 length + 20 component + 8 length + 12 controller. The two length
    // fields therefore read 20 (0x14) and 12 (0x0C), little-endian.
    ASSERT_EQ(blob.size(), 16u + 8 + 20 + 8 + 12);
    EXPECT_EQ(blob.substr(0, 16), magic());
    EXPECT_EQ(blob.substr(16, 8), std::string("\x14\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(blob.substr(24, 20), component);
    EXPECT_EQ(blob.substr(44, 8), std::string("\x0C\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(blob.substr(52, 4), "TCTL");

    // Drops the first instance's log lines so the order check sees only the restore.
    log.clear();
    auto fresh = open("tnpk-gain");
    ASSERT_TRUE(fresh);
    std::string error = "untouched";
    ASSERT_TRUE(fresh->restoreState(blob, error)) << error;
    // The component gets its state first, then the same bytes reach the controller through
    // setComponentState, and only after that the controller's own part.
    EXPECT_TRUE(log.inOrder({"component setState gain=0.375000 secret=0.250000",
                             "controller setComponentState gain=0.375000", "controller setState level=0.500000"}))
        << log.text();
    // The restored gain shows in the host's parameter list without any processing.
    EXPECT_EQ(fresh->parameters()[0].value, 0.375);
}

TEST(PluginState, RestoreDeactivatesSoTheNextPrepareSetsUpAfresh)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 8);
    std::string error;
    // A controller size of zero with no controller bytes is accepted.
    ASSERT_TRUE(plugin->restoreState(blobOf(20, componentState(0.5, 0.5), 0, ""), error)) << error;
    // Processing and then activation are switched off before the component receives its state.
    EXPECT_TRUE(log.inOrder({"component setProcessing 0", "component setActive 0", "component setState"}));
    std::vector<double> block(8, 0.0);
    // After a restore the plug-in counts as unprepared, so processing throws until prepare runs
    // again.
    EXPECT_THROW(plugin->processMono(block.data(), 8), std::logic_error);
    plugin->prepare(48000, 8);
    EXPECT_NO_THROW(plugin->processMono(block.data(), 8));
}

TEST(PluginState, ControllerSizeZeroSkipsTheControllerStateAndExtraBytesAreIgnored)
{
    PluginLog log;
    auto plugin = open("tnpk-gain");
    ASSERT_TRUE(plugin);
    log.clear();
    std::string error;
    // Bytes after the controller part are not read. With a controller size of zero, the controller
    // still gets the component state but no setState call.
    ASSERT_TRUE(plugin->restoreState(blobOf(20, componentState(0.25, 0.5), 0, "") + "trailing bytes", error))
        << error;
    EXPECT_TRUE(log.contains("controller setComponentState gain=0.250000"));
    EXPECT_FALSE(log.contains("controller setState"));
}

TEST(PluginState, BrokenBlobsAreRefusedWithoutTouchingThePlugin)
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::string comp = componentState(0.5, 0.25);
    struct Case {
        const char* what;
        std::string blob;
        const char* error;
    };
    // Each case runs on an active plug-in with a cleared log. A wrong or short magic gives one
    // message; every short field, and every size larger than the remaining bytes, gives the other.
    // That includes sizes near 2^64, where adding the size to the read position would wrap around.
    const Case cases[] = {
        {"empty", "", "Not a TN Plugin Kelvane state"},
        {"15 magic bytes", magic().substr(0, 15), "Not a TN Plugin Kelvane state"},
        {"other magic", "TNPK-VST3-STATE2" + std::string(16, '\0'), "Not a TN Plugin Kelvane state"},
        {"only the magic", magic(), "Truncated state"},
        {"half a length", magic() + std::string(4, '\0'), "Truncated state"},
        {"component longer than the rest", blobOf(21, comp, 0, "").substr(0, 16 + 8 + 20), "Truncated state"},
        {"component size 2^64-1", blobOf(max, comp, 0, ""), "Truncated state"},
        {"component size 2^64-8", blobOf(max - 7, comp, 0, ""), "Truncated state"},
        {"controller length missing", blobOf(20, comp, 0, "").substr(0, 16 + 8 + 20 + 3), "Truncated state"},
        {"controller size 2^64-1", blobOf(20, comp, max, "abc"), "Truncated state"},
        {"controller longer than the rest", blobOf(20, comp, 4, "abc"), "Truncated state"},
    };
    for (const Case& c : cases) {
        PluginLog log;
        auto plugin = open("tnpk-gain");
        ASSERT_TRUE(plugin);
        plugin->prepare(48000, 8);
        log.clear();
        std::string error;
        EXPECT_FALSE(plugin->restoreState(c.blob, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // An empty log means the blob was judged before any call, even deactivation, went to the
        // plug-in.
        EXPECT_TRUE(log.lines().empty()) << c.what << ": " << log.text();
        std::vector<double> block(8, 0.0);
        // A refused blob leaves the earlier preparation in force.
        EXPECT_NO_THROW(plugin->processMono(block.data(), 8)) << c.what << ": still active";
    }
}

TEST(PluginState, ComponentRefusalIsReportedAndLeavesThePluginInactive)
{
    PluginLog log;
    // This class refuses the component state it is given.
    auto plugin = open("tnpk-refusals", TNPK_UID_REFUSE_STATE_TEXT);
    ASSERT_TRUE(plugin);
    plugin->prepare(48000, 8);
    log.clear();
    std::string error;
    // Unlike a malformed blob, this refusal comes after the host has already deactivated. The
    // controller is therefore skipped, and processing throws until the next prepare.
    EXPECT_FALSE(plugin->restoreState(blobOf(20, componentState(0.5, 0.25), 0, ""), error));
    EXPECT_EQ(error, "Plugin rejected component state");
    EXPECT_FALSE(log.contains("controller setComponentState"));
    std::vector<double> block(8, 0.0);
    EXPECT_THROW(plugin->processMono(block.data(), 8), std::logic_error);
}

TEST(PluginState, PluginWithoutControllerEndsWithAZeroControllerSize)
{
    auto plugin = open("tnpk-refusals", TNPK_UID_NO_CONTROLLER_TEXT);
    ASSERT_TRUE(plugin);
    const std::string blob = plugin->saveState();
    // Without a controller the blob ends in an eight-byte zero length with no controller part, 52
    // bytes in all.
    ASSERT_EQ(blob.size(), 16u + 8 + 20 + 8);
    EXPECT_EQ(blob.substr(blob.size() - 8), std::string(8, '\0'));
    auto again = open("tnpk-refusals", TNPK_UID_NO_CONTROLLER_TEXT);
    std::string error;
    // Such a blob restores into another instance of the same class.
    EXPECT_TRUE(again->restoreState(blob, error)) << error;
}
