#include <gtest/gtest.h>

#include "network/network.h"

// The ID index hash is a fixed checksum: its reference values.
TEST(IdIndex, HashReferenceValues) {
  EXPECT_EQ(queltah::idIndexHash(""), 1567u);
  EXPECT_EQ(queltah::idIndexHash("1"), 261u);
  EXPECT_EQ(queltah::idIndexHash("abc"), 1933u);
  EXPECT_EQ(queltah::idIndexHash("J-1"), 552u);
}
