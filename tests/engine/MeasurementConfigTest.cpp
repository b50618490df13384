/*
 * Tests of MeasurementConfig's defaults, the bounds enforced by validateMeasurementConfig, and
 * dbToGain. The helper accepts runs the validator and turns its invalid_argument into false, so
 * each table row states only whether one changed configuration is valid. Rows start from a default
 * config and change one field, or a few fields together where bounds depend on one another. The
 * non-finite test walks the double fields through member pointers. The validator is shown to
 * report and never to adjust the config.
 */
#include "engine/MeasurementConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using tarnel::MeasurementConfig;

namespace {

// One row: a label printed on failure, a change applied to a default config, and the expected
// verdict.
struct ConfigCase {
    const char* what;
    std::function<void(MeasurementConfig&)> change;
    bool valid;
};

// True when validation passes; a rejection must carry the single generic message, otherwise the
// test also fails.
bool accepts(const MeasurementConfig& c)
{
    try {
        tarnel::validateMeasurementConfig(c);
        return true;
    } catch (const std::invalid_argument& e) {
        // Every rejection shares this text, so the changed field of a row is what identifies the
        // bound under test.
        EXPECT_STREQ(e.what(), "Invalid measurement configuration");
        return false;
    }
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

// The defaults must themselves validate, since every row of the bound table starts from them.
TEST(MeasurementConfigTest, DefaultsAreTheDocumentedOnes)
{
    const MeasurementConfig c;
    EXPECT_EQ(c.sampleRate, 48000.0);
    EXPECT_EQ(c.levelDbfs, -18.0);
    EXPECT_EQ(c.toneHz, 997.0);
    EXPECT_EQ(c.settleSeconds, 1.0);
    EXPECT_EQ(c.bandLowHz, 20.0);
    EXPECT_EQ(c.bandHighHz, 20000.0);
    EXPECT_EQ(c.reverbSeconds, 6.0);
    EXPECT_EQ(c.fftSize, 32768u);
    EXPECT_EQ(c.blockSize, 256u);
    EXPECT_TRUE(accepts(c));
}

TEST(MeasurementConfigTest, EveryBound)
{
    // Bounds shown by the rows: sampleRate 8000 to 384000; levelDbfs -120 to 0; toneHz above 0 and
    // below Nyquist (24000 at 48000 Hz); settleSeconds 0 to 30; bandLowHz at least 0, below
    // bandHighHz and below Nyquist, while bandHighHz may exceed Nyquist; reverbSeconds 1 to 30;
    // fftSize a power of two from 256 to 1048576; blockSize 1 to 8192.
    const ConfigCase cases[] = {
        {"sampleRate 8000", [](auto& c) { c.sampleRate = 8000; c.toneHz = 1000; }, true},
        {"sampleRate 7999", [](auto& c) { c.sampleRate = 7999; c.toneHz = 1000; }, false},
        {"sampleRate 384000", [](auto& c) { c.sampleRate = 384000; }, true},
        {"sampleRate 384000.5", [](auto& c) { c.sampleRate = 384000.5; }, false},
        {"sampleRate 0", [](auto& c) { c.sampleRate = 0; }, false},
        {"levelDbfs 0", [](auto& c) { c.levelDbfs = 0; }, true},
        {"levelDbfs +0.5", [](auto& c) { c.levelDbfs = 0.5; }, false},
        {"levelDbfs -120", [](auto& c) { c.levelDbfs = -120; }, true},
        {"levelDbfs -120.5", [](auto& c) { c.levelDbfs = -120.5; }, false},
        {"toneHz just above 0", [](auto& c) { c.toneHz = 1e-9; }, true},
        {"toneHz 0", [](auto& c) { c.toneHz = 0; }, false},
        {"toneHz negative", [](auto& c) { c.toneHz = -1; }, false},
        {"toneHz just below Nyquist", [](auto& c) { c.toneHz = 23999.99; }, true},
        {"toneHz exactly Nyquist", [](auto& c) { c.toneHz = 24000; }, false},
        {"settleSeconds 0", [](auto& c) { c.settleSeconds = 0; }, true},
        {"settleSeconds negative", [](auto& c) { c.settleSeconds = -0.001; }, false},
        {"settleSeconds 30", [](auto& c) { c.settleSeconds = 30; }, true},
        {"settleSeconds 31", [](auto& c) { c.settleSeconds = 31; }, false},
        {"bandLowHz 0", [](auto& c) { c.bandLowHz = 0; }, true},
        {"bandLowHz negative", [](auto& c) { c.bandLowHz = -1; }, false},
        {"bandLowHz equal to bandHighHz", [](auto& c) { c.bandLowHz = 1000; c.bandHighHz = 1000; }, false},
        {"bandLowHz above bandHighHz", [](auto& c) { c.bandLowHz = 2000; c.bandHighHz = 1000; }, false},
        {"bandLowHz at Nyquist", [](auto& c) { c.bandLowHz = 24000; c.bandHighHz = 30000; }, false},
        {"bandLowHz just below Nyquist", [](auto& c) { c.bandLowHz = 23999; c.bandHighHz = 30000; }, true},
        {"bandHighHz above Nyquist at 8000 Hz",
         [](auto& c) { c.sampleRate = 8000; c.toneHz = 3999; c.bandLowHz = 3999; c.bandHighHz = 20000; }, true},
        {"reverbSeconds 1", [](auto& c) { c.reverbSeconds = 1; }, true},
        {"reverbSeconds 0.5", [](auto& c) { c.reverbSeconds = 0.5; }, false},
        {"reverbSeconds 30", [](auto& c) { c.reverbSeconds = 30; }, true},
        {"reverbSeconds 30.5", [](auto& c) { c.reverbSeconds = 30.5; }, false},
        {"fftSize 256", [](auto& c) { c.fftSize = 256; }, true},
        {"fftSize 128", [](auto& c) { c.fftSize = 128; }, false},
        {"fftSize 1048576", [](auto& c) { c.fftSize = 1048576; }, true},
        {"fftSize 2097152", [](auto& c) { c.fftSize = 2097152; }, false},
        {"fftSize 3000", [](auto& c) { c.fftSize = 3000; }, false},
        {"fftSize 0", [](auto& c) { c.fftSize = 0; }, false},
        {"blockSize 1", [](auto& c) { c.blockSize = 1; }, true},
        {"blockSize 0", [](auto& c) { c.blockSize = 0; }, false},
        {"blockSize 8192", [](auto& c) { c.blockSize = 8192; }, true},
        {"blockSize 8193", [](auto& c) { c.blockSize = 8193; }, false},
    };
    // A fresh default config for each row, so no change leaks into the next row.
    for (const auto& row : cases) {
        MeasurementConfig c;
        row.change(c);
        EXPECT_EQ(accepts(c), row.valid) << row.what;
    }
}

TEST(MeasurementConfigTest, NonFiniteValuesAreRejectedInEveryField)
{
    // Member pointers to every double field, so one loop can set each in turn.
    double MeasurementConfig::*fields[] = {&MeasurementConfig::sampleRate,   &MeasurementConfig::levelDbfs,
                                           &MeasurementConfig::toneHz,       &MeasurementConfig::settleSeconds,
                                           &MeasurementConfig::bandLowHz,    &MeasurementConfig::bandHighHz,
                                           &MeasurementConfig::reverbSeconds};
    // Counts fields in the array's order, so a failure message names the field by its position.
    int index = 0;
    for (auto field : fields) {
        for (double bad : {notANumber, infinity, -infinity}) {
            MeasurementConfig c;
            // Only this field is bad; the rest keep their valid defaults.
            c.*field = bad;
            EXPECT_FALSE(accepts(c)) << "field " << index << " value " << bad;
        }
        ++index;
    }
}

// Two invalid fields in one config: validation throws and leaves both values as they were, so
// nothing is clamped or reset.
TEST(MeasurementConfigTest, CheckCorrectsNothing)
{
    MeasurementConfig c;
    c.blockSize = 0;
    c.toneHz = 30000;
    EXPECT_THROW(tarnel::validateMeasurementConfig(c), std::invalid_argument);
    EXPECT_EQ(c.blockSize, 0u);
    EXPECT_EQ(c.toneHz, 30000.0);
}

// dbToGain is 10^(dB/20): 0 dB gives 1, -20 dB gives 0.1, +40 dB gives 100, and -6 dB gives about
// 0.501.
TEST(MeasurementConfigTest, DbToGain)
{
    EXPECT_DOUBLE_EQ(tarnel::dbToGain(0), 1.0);
    EXPECT_DOUBLE_EQ(tarnel::dbToGain(-20), 0.1);
    EXPECT_DOUBLE_EQ(tarnel::dbToGain(40), 100.0);
    EXPECT_NEAR(tarnel::dbToGain(-6), 0.501187233627272, 1e-15);
}
