/*
 * Checks the text layout of a log line and the conversion of a clock reading to whole
 * milliseconds, both with fixed inputs and no files.
 */
#include <gtest/gtest.h>

#include "logs/line_format.hpp"

namespace korva::logs {
namespace {

using std::chrono::system_clock;

TEST(LineFormat, Layout) {
  EXPECT_EQ(format_log_line(1700000000123, "process starting"), "[1700000000123] process starting\n");
  // An empty message still keeps the space after the bracket. In the next case only the first line
  // carries the stamp.
  EXPECT_EQ(format_log_line(0, ""), "[0] \n");
  EXPECT_EQ(format_log_line(5, "two\nlines"), "[5] two\nlines\n");
}

TEST(LineFormat, MillisecondsSinceEpoch) {
  EXPECT_EQ(millis_since_epoch(system_clock::time_point{}), 0U);
  // 1999 microseconds are 1.999 milliseconds; the fraction is cut off, so the answer is 1 and not
  // 2.
  EXPECT_EQ(millis_since_epoch(system_clock::time_point{std::chrono::microseconds(1999)}), 1U);
  EXPECT_EQ(millis_since_epoch(system_clock::time_point{std::chrono::seconds(1700000000)}), 1700000000000U);
  // A clock set before 1970 reads as zero.
  EXPECT_EQ(millis_since_epoch(system_clock::time_point{std::chrono::seconds(-86400)}), 0U);
}

}  // namespace
}  // namespace korva::logs
