/*
 * Checks that validation accepts a default-constructed measurement configuration without throwing.
 */
#include "engine/MeasurementConfig.h"

#include <gtest/gtest.h>

TEST(MeasurementConfigTest, DefaultsAreValid) { EXPECT_NO_THROW(tarnel::validateMeasurementConfig({})); }
