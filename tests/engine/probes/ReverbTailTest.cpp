#include "engine/probes/ReverbProbe.h"

#include "ReverbTailDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using probe_test::EchoTrain;
using probe_test::NoiseTail;
using probe_test::ResponseDevice;
using tarnel::ReverbBand;
using tarnel::ReverbResult;

namespace {

ReverbResult capture(const std::vector<double>& response, double seconds)
{
    ResponseDevice device(response);
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    config.reverbSeconds = seconds;
    return tarnel::measureReverb(device, config, {});
}

// T30 of the expected energy decay, by a least-squares line through its levels every millisecond between -5 and
// -35 dB (the unit impulse at 0 counted in the first point).
double expectedT30(const NoiseTail& tail)
{
    const double start = tail.energyFrom(0.0) + 1.0 / 48000.0;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int ms = 1; ms < 30000; ++ms) {
        const double t = ms / 1000.0;
        const double y = 10.0 * std::log10(tail.energyFrom(t) / start);
        if (y > -5.0 || y < -35.0)
            continue;
        n += 1;
        sx += t;
        sy += y;
        sxx += t * t;
        sxy += t * y;
    }
    return -60.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
}

// Half a unit of the two decimals the page prints decay times with.
constexpr double halfDigit = 0.005;

} // namespace

TEST(ReverbTailTest, ContinuedTimesHoldTheirDigitsOrAreMarked)
{
    // Tails longer than the 6 s capture: 7 s and 8.1 s, and a 3 s decay that turns into a 10 s one 30 dB down
    // (its late part falls far slower than its start, as the broadband tail of a reverb whose bands decay at
    // different rates does). A 30 s capture holds each response down to below -200 dB: its times are those of
    // the whole response, and its broadband time is that of the expected decay of the built-in envelopes.
    struct Case {
        const char* name;
        NoiseTail tail;
        const char* markedBand; // a band whose 6 s time is more than half a digit off and must be marked, or ""
    };
    const Case cases[] = {
        {"7 s", NoiseTail{7.0, -300.0, 1.0, -300.0, 30.0}, "63"},
        {"8.1 s", NoiseTail{8.1, -300.0, 1.0, -300.0, 30.0}, "125"},
        {"3 s, then 10 s from -30 dB", NoiseTail{3.0, -30.0, 10.0, -300.0, 30.0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> response = c.tail.response();
        const ReverbResult whole = capture(response, 30.0);
        const ReverbResult cut = capture(response, 6.0);
        ASSERT_EQ(whole.bands.size(), cut.bands.size());
        EXPECT_NEAR(whole.bands.back().rt60(), expectedT30(c.tail), 0.01);
        for (const ReverbBand& band : whole.bands)
            EXPECT_FALSE(band.tailStillFalling) << band.centreHz;

        int settled = 0;
        for (std::size_t b = 0; b < cut.bands.size(); ++b) {
            const ReverbBand& mine = cut.bands[b];
            const ReverbBand& truth = whole.bands[b];
            SCOPED_TRACE(mine.centreHz);
            ASSERT_TRUE(mine.reliable);
            ASSERT_TRUE(mine.tailStillFalling);
            const double rt60Error = std::fabs(mine.rt60() - truth.rt60());
            const double edtError = std::fabs(mine.edt - truth.edt);
            if (!mine.continuationUncertain) {
                ++settled;
                EXPECT_LE(rt60Error, halfDigit);
                EXPECT_LE(edtError, halfDigit);
            }
            if (std::to_string(static_cast<int>(mine.centreHz)) == c.markedBand) {
                EXPECT_GT(rt60Error, halfDigit);
                EXPECT_TRUE(mine.continuationUncertain);
            }
        }
        // The check does not simply mark everything: the broadband decay of the single 7 s slope and every
        // band of the double slope (whose continued part is small) are settled.
        if (c.tail.rt60First == 7.0) {
            EXPECT_FALSE(cut.bands.back().continuationUncertain);
        }
        if (c.tail.secondDb > -300.0) {
            EXPECT_EQ(settled, static_cast<int>(cut.bands.size()));
        }
    }
}

TEST(ReverbTailTest, ATailFarBelowThePeakIsStillTailNotFloor)
{
    // The double slope's last tenth lies 75 dB below the peak: it still falls 6 dB per second and is continued,
    // not subtracted as a floor (which read the broadband time 0.015 s short).
    const ReverbResult r = capture(NoiseTail{3.0, -30.0, 10.0, -300.0, 30.0}.response(), 6.0);
    EXPECT_LT(r.noiseDb, -70.0);
    for (const ReverbBand& band : r.bands)
        EXPECT_TRUE(band.tailStillFalling) << band.centreHz;
}

TEST(ReverbTailTest, AGenuineFloorIsStillSubtracted)
{
    // Decays over a steady floor 70 dB below the peak, met at 1.4 s and at 3.9 s of the 6 s capture: the floor
    // is noise, subtracted; nothing is continued, and the noise-compensated times are the built-in ones.
    for (double rt60 : {1.5, 4.0}) {
        SCOPED_TRACE(rt60);
        const NoiseTail tail{rt60, -300.0, 1.0, -70.0, 6.0};
        const ReverbResult r = capture(tail.response(), 6.0);
        EXPECT_NEAR(r.noiseDb, -70.0, 0.5);
        for (const ReverbBand& band : r.bands) {
            SCOPED_TRACE(band.centreHz);
            EXPECT_FALSE(band.tailStillFalling);
            EXPECT_FALSE(band.continuationUncertain);
        }
        EXPECT_NEAR(r.bands.back().rt60(), rt60, 0.02 * rt60);
    }
}

TEST(ReverbTailTest, ADecaySlowerThanTheCaptureIsBoundedNotCalledAbsent)
{
    // Devices silent at rest whose responses sound on past the 6 s capture, too slowly, or in echoes too sparse,
    // for the capture's tenths to show their course: a 160 ms echo with feedback 0.99 (RT60 110 s), echoes
    // 1.25 s apart falling 1.2 dB each (RT60 62.5 s; the capture's last tenth lies between two of them), a
    // diffuse tail of RT60 100 s. Nothing is subtracted as a floor: the curve falls as far as the whole
    // response's inside the capture, "at most" no less than that, and the least RT60 it allows lies below the
    // response's own; no decay time is made up.
    const EchoTrain echo{0.5, 0.5, 0.99, 0.16, 6.2};
    const EchoTrain sparse{1.0, 0.7, std::pow(10.0, -1.2 / 20.0), 1.25, 6.2};
    const NoiseTail diffuse{100.0, -300.0, 1.0, -300.0, 6.2};
    struct Case {
        const char* name;
        std::vector<double> response;
        double rt60;
        std::function<double(double)> fallTo; // the whole response's fall (dB) from 0 to t (ms)
        std::vector<double> centres;
        double fallTolerance; // of the curve's own fall: the diffuse tail's energy scatters about its expectation
    };
    const auto sample = [](double ms) { return static_cast<std::size_t>(ms * 48.0 + 0.5); };
    const Case cases[] = {
        {"160 ms echo", echo.response(), echo.rt60(), [&](double ms) { return echo.fallTo(sample(ms)); },
         {125.0, 1000.0, 4000.0, 0.0}, 0.05},
        {"sparse echoes", sparse.response(), sparse.rt60(), [&](double ms) { return sparse.fallTo(sample(ms)); },
         {1000.0, 0.0}, 0.05},
        {"diffuse 100 s", diffuse.response(), 100.0,
         [&](double ms) {
             const double start = diffuse.energyFrom(0.0) + 1.0 / 48000.0; // the unit impulse at 0
             return 10.0 * std::log10(start / diffuse.energyFrom(ms / 1000.0));
         },
         {1000.0, 0.0}, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReverbResult r = capture(c.response, 6.0);
        for (double centre : c.centres) {
            SCOPED_TRACE(centre);
            const auto band = std::find_if(r.bands.begin(), r.bands.end(),
                                           [&](const ReverbBand& b) { return b.centreHz == centre; });
            ASSERT_NE(band, r.bands.end());
            EXPECT_TRUE(band->slowTail);
            EXPECT_TRUE(band->slowerThanCapture);
            EXPECT_TRUE(std::isnan(band->rt60()));
            ASSERT_FALSE(band->decay.empty());
            const double fall = c.fallTo(band->decay.back().first);
            EXPECT_NEAR(band->decayRangeDb, fall, c.fallTolerance + 0.05 * fall);
            EXPECT_GE(band->fallAtMostDb, fall - c.fallTolerance);
            EXPECT_LE(band->rt60AtLeast, c.rt60);
            EXPECT_GE(band->rt60AtLeast, 0.7 * c.rt60);
        }
        EXPECT_TRUE(r.tailOutlastsCapture);
    }
}

TEST(ReverbTailTest, EchoesThatDoNotFallGiveOnlyABound)
{
    // An echo with feedback 1 never falls: the capture shows no fall, no curve can be drawn to a total energy
    // that is not known, and the RT60 is at least the 3600 s a fall of 0.1 dB in the 6 s would mean (the least
    // fall the course of exactly repeating echoes could show).
    const ReverbResult r = capture(EchoTrain{0.5, 0.5, 1.0, 0.16, 6.2}.response(), 6.0);
    const ReverbBand& broadband = r.bands.back();
    EXPECT_TRUE(broadband.slowTail);
    EXPECT_TRUE(broadband.decay.empty());
    EXPECT_TRUE(std::isnan(broadband.rt60()));
    EXPECT_GE(broadband.rt60AtLeast, 3000.0);
    EXPECT_TRUE(std::isfinite(broadband.rt60AtLeast));
}

TEST(ReverbTailTest, AFloorTheDeviceHasAtRestIsStillSubtracted)
{
    // A 1.5 s decay over the device's own noise 60 dB below its peak (present before the impulse too): the capture
    // ends on that floor, which is subtracted; nothing is judged slower than the capture.
    // The noise is uniform (RMS = amplitude / sqrt(12)) and added to the output of an impulse at -18 dBFS.
    ResponseDevice reverb(NoiseTail{1.5, -300.0, 1.0, -300.0, 6.2}.response());
    tarnel::MeasurementConfig config;
    config.settleSeconds = 0.1;
    probe_test::NoisyDevice noise(std::sqrt(12.0) * 1e-3 * std::pow(10.0, config.levelDbfs / 20.0));
    probe_test::SeriesDevice device(reverb, noise);
    const ReverbResult r = tarnel::measureReverb(device, config, {});
    EXPECT_NEAR(r.noiseDb, -60.0, 0.5);
    for (const ReverbBand& band : r.bands) {
        SCOPED_TRACE(band.centreHz);
        EXPECT_FALSE(band.slowTail);
        EXPECT_FALSE(band.slowerThanCapture);
    }
    EXPECT_NEAR(r.bands.back().rt60(), 1.5, 0.03 * 1.5);
}
