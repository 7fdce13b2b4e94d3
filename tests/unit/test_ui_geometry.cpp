// The main window's pixel sizes for the dialog units it really gets.
#include <gtest/gtest.h>

#include "ui/dialog_geometry.h"

namespace {

TEST(DialogGeometry, TwoPixelsPerUnitGivesTheFixedSizes) {
    DialogGeometry g = dialog_geometry(700, 604, 6, 25);
    EXPECT_EQ(g.width, 705);
    EXPECT_EQ(g.collapsed_height, 370);
    EXPECT_EQ(g.expanded_height, 635);
    EXPECT_EQ(g.edit_x, 480);
    EXPECT_EQ(g.edit_y, 213);
    EXPECT_EQ(g.edit_width, 100);
    EXPECT_EQ(g.edit_height, 20);
}

TEST(DialogGeometry, ShorterUnitsFollowTheTemplate) {
    // Wine's System font: 2 px across, 15/8 px down per unit.
    DialogGeometry g = dialog_geometry(700, 566, 6, 25);
    EXPECT_EQ(g.width, 705);
    EXPECT_EQ(g.expanded_height, 566 + 25);
    EXPECT_EQ(g.collapsed_height, 318 + 25);  // 339 px of 604, scaled
    EXPECT_EQ(g.edit_x, 480);
    EXPECT_EQ(g.edit_y, 200);
    EXPECT_EQ(g.edit_height, 20);  // never below its own font's needs
}

TEST(DialogGeometry, LargerUnitsGrowEverything) {
    DialogGeometry g = dialog_geometry(875, 755, 8, 30);  // 2.5 px per unit
    EXPECT_EQ(g.width, 883);
    EXPECT_EQ(g.expanded_height, 785);
    EXPECT_EQ(g.collapsed_height, 424 + 30);
    EXPECT_EQ(g.edit_x, 600);
    EXPECT_EQ(g.edit_y, 266);
    EXPECT_EQ(g.edit_width, 125);
    EXPECT_EQ(g.edit_height, 25);
}

}  // namespace
