/*
 * Checks channel labels. Channels are shown one-based; a count of 2 or more shows only the first
 * two channels of the range, and a count of 0 or 1 shows a single channel. describeRoute joins the
 * stored API and device names with those labels.
 */
#include "host/audio/ChannelLabels.h"
#include "host/audio/RtDuplex.h"

#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

TEST(ChannelLabelsTest, OneBasedNumbersSingleOrPair)
{
    struct Case {
        std::uint32_t first, count;
        const char* send;
        const char* ret;
    };
    // {9, 3} gives 10/11, leaving the third channel unnamed; first 4294967295 gives 4294967296, so
    // the +1 does not wrap in 32 bits.
    const Case cases[] = {
        {0, 1, "Out 1", "In 1"},       {0, 2, "Out 1/2", "In 1/2"},
        {2, 2, "Out 3/4", "In 3/4"},   {2, 1, "Out 3", "In 3"},
        {0, 0, "Out 1", "In 1"},       {9, 3, "Out 10/11", "In 10/11"},
        {4294967295u, 2, "Out 4294967296/4294967297", "In 4294967296/4294967297"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pk_io::sendChannelLabel(c.first, c.count), c.send);
        EXPECT_EQ(pk_io::returnChannelLabel(c.first, c.count), c.ret);
    }
}

TEST(DescribeRouteTest, JoinsApiDevicesAndLabels)
{
    auto backend = std::make_shared<kelvane_test::FakeBackend>();
    pk_io::AudioIoConfig config;
    config.apiName = "Pulse";
    config.outputDevice = "Null Output";
    config.inputDevice = "Monitor of Null Output";
    pk_io::ChannelRoute route{0, 2, 0, 1};
    pk_io::RtDuplex duplex(config, route, backend);
    EXPECT_EQ(duplex.describeRoute(), "Pulse: Null Output Out 1/2 -> Monitor of Null Output In 1");

    // The fields read send first, send count, return first, return count: 2,1 gives Out 3 and 3,2
    // gives In 4/5.
    duplex.route = {2, 1, 3, 2};
    EXPECT_EQ(duplex.describeRoute(), "Pulse: Null Output Out 3 -> Monitor of Null Output In 4/5");

    // Names are the stored ones, even when empty; nothing is resolved.
    pk_io::RtDuplex unnamed(pk_io::AudioIoConfig{}, route, backend);
    EXPECT_EQ(unnamed.describeRoute(), ":  Out 1/2 ->  In 1");
    EXPECT_EQ(backend->listCalls, 0);
}
