// The integer reader: each form it can be asked to take, the int32 limits and the ranges
// its callers give.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "convert/integer.h"
#include "util/encoding.h"

namespace zumelto {
namespace {

// MaxDigits is not set here, and the eleven digits of "00000000001" still read as 1, where
// kSigned's limit of ten gives no number.
constexpr TIntegerForms kEvery{.Spaces = true, .Plus = true, .Minus = true, .Hex = true};
// Ten digits are as many as either int32 limit has. The sign is not counted among them:
// "-2147483648" passes.
constexpr TIntegerForms kSigned{.Minus = true, .MaxDigits = 10};
// Leading zeros use up digits: "0015" has four and gives no number, though 15 lies within 0..356.
constexpr TIntegerForms kThreeDigits{.MaxDigits = 3};

TEST(ParseInteger, TakesTheFormsAskedFor) {
  // The magnitude of the lowest int32 is one above the highest, so the limit depends on the sign:
  // "-$80000000" is a value and "$80000000" is none.
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr std::nullopt_t no = std::nullopt;
  const struct {
    std::u16string text;
    // Read with every form, with "-" and ten digits at most, with three digits in 0..356.
    std::optional<int32_t> every, signedTen, threeDigits;
  } cases[] = {
      {u"12", 12, 12, 12},
      {u"0", 0, 0, 0},
      {u"007", 7, 7, 7},
      {u"356", 356, 356, 356},
      {u"357", 357, 357, no},
      {u"0015", 15, 15, no},
      {u"  12", 12, no, no},
      {u"+12", 12, no, no},
      {u"-7", -7, -7, no},
      {u"-0", 0, 0, no},
      {u"$1F", 31, no, no},
      {u"$1f", 31, no, no},
      {u"x1F", 31, no, no},
      {u"X10", 16, no, no},
      {u"0x10", 16, no, no},
      {u"0XfF", 255, no, no},
      {u"-$10", -16, no, no},
      {u" -x7FFFFFFF", -2147483647, no, no},
      {u"2147483647", 2147483647, 2147483647, no},
      {u"-2147483648", kMin, kMin, no},
      {u"$7FFFFFFF", 2147483647, no, no},
      {u"-$80000000", kMin, no, no},
      {u"0000000001", 1, 1, no},
      {u"00000000001", 1, no, no},
      // No number in any form, or none within int32.
      {u"", no, no, no},
      {u" ", no, no, no},
      {u"-", no, no, no},
      {u"+", no, no, no},
      {u"$", no, no, no},
      {u"0x", no, no, no},
      {u"12 ", no, no, no},
      {u"1 2", no, no, no},
      {u"- 5", no, no, no},
      {u"--5", no, no, no},
      {u"+-5", no, no, no},
      {u"$-5", no, no, no},
      {u"1.5", no, no, no},
      {u"12a", no, no, no},
      {u"1F", no, no, no},
      {u"１２", no, no, no},
      {u"\t12", no, no, no},
      {u"\u3000"
       u"12",
       no, no, no},
      {u"2147483648", no, no, no},
      {u"-2147483649", no, no, no},
      {u"$80000000", no, no, no},
      {u"99999999999999999999", no, no, no},
      {u"$FFFFFFFFFFFFFFFFFFFF", no, no, no},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(ParseInteger(c.text, kEvery), c.every);
    EXPECT_EQ(ParseInteger(c.text, kSigned), c.signedTen);
    // Both ends of the range belong to it: 356 is read and 357 is not, though it too has three
    // digits.
    EXPECT_EQ(ParseInteger(c.text, kThreeDigits, 0, 356), c.threeDigits);
  }
}

TEST(ParseInteger, KeepsWithinTheRangeGiven) {
  const struct {
    std::u16string text;
    int32_t min, max;
    // A number out of range is not moved to the nearest end: "16" in 0..15 gives nothing, not 15.
    std::optional<int32_t> value;
  } cases[] = {
      {u"15", 0, 15, 15},
      {u"16", 0, 15, std::nullopt},
      {u"0", 1, 9, std::nullopt},
      {u"-3", -3, 3, -3},
      {u"-4", -3, 3, std::nullopt},
      {u"$10", 0, 16, 16},
      {u"$11", 0, 16, std::nullopt},
  };
  // The range applies to the value, not to the digits as written: "$10" is 16 and fits 0..16,
  // "$11" is 17 and does not.
  for (const auto& c : cases)
    EXPECT_EQ(ParseInteger(c.text, kEvery, c.min, c.max), c.value) << ToUtf8(c.text);
}

}  // namespace
}  // namespace zumelto
