// The zone table: every kind is found by its value, and what a row says fits together.
#include "app/ZoneKinds.h"

#include <gtest/gtest.h>

#include <set>

TEST(ZoneTable, EveryKindIsFoundByItsValue)
{
    std::set<int> values;
    for (const ZoneKind kind : zoneKindList) {
        EXPECT_EQ(zoneKindRow(kind).kind, kind) << static_cast<int>(kind);
        EXPECT_TRUE(values.insert(static_cast<int>(kind)).second) << "value used twice: " << static_cast<int>(kind);
    }
    EXPECT_EQ(values.size(), zoneKindCount);
    // A value no kind has gets a row that does nothing.
    const ZoneKindRow& none = zoneKindRow(static_cast<ZoneKind>(5));
    EXPECT_EQ(none.action, nullptr);
    EXPECT_EQ(none.browserAction, nullptr);
    EXPECT_EQ(none.tooltip, nullptr);
    EXPECT_EQ(zoneKindRow(static_cast<ZoneKind>(100000)).action, nullptr);
}

TEST(ZoneTable, RowsThatResetOrSetASettingNameIt)
{
    for (const ZoneKind kind : zoneKindList) {
        const ZoneKindRow& row = zoneKindRow(kind);
        const bool needsSetting =
            row.input == ZoneInput::Setting || row.input == ZoneInput::Slider || row.input == ZoneInput::Plot;
        EXPECT_EQ(row.setting != ZoneSetting::None, needsSetting) << static_cast<int>(kind);
        // A zone the view handles itself on a press has no click action of the application's.
        if (row.input == ZoneInput::Slider || row.input == ZoneInput::Legend || row.input == ZoneInput::StageRow) {
            EXPECT_EQ(row.action, nullptr) << static_cast<int>(kind);
        }
        // One tooltip source at most.
        EXPECT_FALSE(row.tooltip && row.tooltipOf) << static_cast<int>(kind);
    }
}
