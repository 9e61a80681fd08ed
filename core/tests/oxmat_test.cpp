#include "oxmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Missing, MarkerAndNeighbours) {
  EXPECT_TRUE(IsMissing(MissingValue));
  EXPECT_FALSE(IsMissing(std::nextafter(MissingValue, 0.0)));
  EXPECT_TRUE(IsMissing(1e304));
  EXPECT_FALSE(IsMissing(9.99e303));
  EXPECT_FALSE(IsMissing(-1e305));
  EXPECT_TRUE(IsMissing(-std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(IsMissing(std::numeric_limits<double>::quiet_NaN()));
}
