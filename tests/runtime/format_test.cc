/*
 * Pins down the conversions between Extended values, text and narrower number types. Values go out
 * through NumberForm and NumberText and come in through TextValue; Store and ToWhole round to
 * single and to 16 bits and raise overflow when a finite value does not fit. Results are compared
 * exactly, without tolerance, and some cases need an Extended with more precision than double.
 */
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "base/run_error.h"
#include "tests/support/error_of.h"

namespace dz {
namespace {

TEST(NumberForm, WritesTheValueAtHand) {
  struct Case {
    Extended value;
    const char* form;
  };
  // A literal with the suffix f has been rounded to single first, so its error shows in the 16
  // digits: 0.1f ends in 4901161 where 0.1L gives .1. The 16 digits of 0.05f would need 17 places
  // behind the point, and it is written with an exponent.
  const Case cases[] = {
      {0.0L, " 0 "},
      {-0.0L, " 0 "},
      {5.0L, " 5 "},
      {150.0L, " 150 "},
      {-12.0L, "-12 "},
      {1234567.0L, " 1234567 "},
      {0.5L, " .5 "},
      {-0.75L, "-.75 "},
      {2.5L, " 2.5 "},
      {0.1f, " .1000000014901161 "},
      {2.3f, " 2.299999952316284 "},
      {1.0f / 3.0f, " .3333333432674408 "},
      {0.05f, " 5.000000074505806E-002 "},
      {1e16f, " 1.000000027256422E+016 "},
      {Store(16777217.0L), " 16777216 "},
      {Store(123456789.0L), " 123456792 "},
      // The extended intermediate, not stored: 16 digits of its own value.
      {0.1L, " .1 "},
      {1.0L + 1.0L, " 2 "},
      // Whole numbers: all digits below 2^52, 16 digits from there on.
      {4503599627370495.0L, " 4503599627370495 "},
      {4503599627370496.0L, " 4503599627370496 "},
      {9999999999999998.5L, " 9999999999999998 "},         // k = 0 keeps its trailing digits
      {12345678901234565.0L, " 1.234567890123456E+016 "},  // tie to even
      {12345678901234575.0L, " 1.234567890123458E+016 "},
      {1e20L, " 1E+020 "},
      {-1e300L, "-1E+300 "},
      {0.99999999999999999L, " 1 "},  // rounding carries into a new digit
      {0.0999999999999999999L, " .1 "},
      {1e-20f, " 9.999999682655225E-021 "},
      {1234.5f, " 1234.5 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberForm(c.value), c.form) << "value " << static_cast<double>(c.value);
  }
}

TEST(NumberForm, TextDropsTheTrailingBlankAndNonFiniteIsOverflow) {
  EXPECT_EQ(NumberText(1.0L), " 1");
  // The blank in the place of the sign stays, which puts the inner blank into such identifiers.
  EXPECT_EQ("DSK100-" + NumberText(0.0L + 1.0L), "DSK100- 1");
  EXPECT_EQ(NumberText(-5.0L), "-5");
  EXPECT_EQ(NumberText(0.5L), " .5");
  for (Extended bad :
       {std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity()}) {
    EXPECT_EQ(ErrorOf([&] { NumberForm(bad); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([&] { NumberText(bad); }), kErrOverflow);
  }
}

TEST(TextValue, ReadsTheNumberAtTheStart) {
  struct Case {
    // At most 18 digits are accepted, and leading zeros and zeros of the fraction count: 17 zeros
    // behind "1." still give 1, while 18 zeros give 0.
    std::string text;
    Extended value;
  };
  // A foreign character ends the number, as in "5-", but an exponent letter without digits makes
  // the whole text 0, as in "12E". The exponent limit of 306 applies after the fraction digits are
  // taken off: "10E306" is accepted, while "1.0E-306" means 10 times ten to the power -307 and
  // gives 0. Values after "&" are 16-bit with sign, so "&HFFFF" is -1, and without a letter they
  // are octal.
  const Case cases[] = {
      {" 5 ", 5},
      {" 10", 10},
      {" 2.", 2},
      {"      1234", 1234},
      {" 123", 123},
      {" 12", 12},
      {"\t\n 7", 7},
      {" <DIR>", 0},
      {std::string(10, '\0'), 0},
      {"", 0},
      {"   ", 0},
      {"1 2", 1},
      {"+ 1", 0},
      {"- 1", 0},
      {"-.5", -0.5L},
      {"+.5", 0.5L},
      {".", 0},
      {"-", 0},
      {"5-", 5},
      {"12E", 0},
      {"1E+", 0},
      {"1Ex", 0},
      {"1e5x", 100000},
      {"1.5E3", 1500},
      {"25d-2", 0.25L},
      {"2.5D+1", 25},
      {"123456789012345678", 123456789012345678.0L},
      {"1234567890123456789", 0},
      {std::string(19, '0') + "1", 0},
      {"00000000000000001.", 1},
      {"0.00000000000000001", 0.00000000000000001L},
      {"1.000000000000000000", 0},
      {"1.00000000000000000", 1},
      {"1E306", 1e306L},
      {"1E307", 0},
      {"10E306", 1e307L},
      {"1E-306", 1e-306L},
      {"1E-307", 0},
      {"1.0E-306", 0},
      {"1E99999999999999999999", 0},
      {"0E400", 0},
      {"&H1F", 31},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&O17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&B101", 5},
      {"&H", 0},
      {"&", 0},
      {"2.3", 2.3L},
      {"-2.3", -2.3L},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextValue(c.text), c.value) << "text '" << c.text << "'";
  }
  EXPECT_EQ(Store(TextValue("2.3")), 2.3f);
  // Comparing with 0 could not tell a negative zero, as both zeros are equal; hence the look at
  // the sign bit.
  EXPECT_FALSE(std::signbit(TextValue("-0")));
  EXPECT_FALSE(std::signbit(TextValue("-0.0E5")));
}

// Every decimal the reader accepts is rounded once to the nearest extended value, whether
// it takes the exact-power path or not; the C library's reader is the reference.
TEST(TextValue, RoundsCorrectlyToTheIntermediate) {
  // The fixed start value gives the same 20000 texts in each run, so a failure can be repeated.
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after a few steps and are dropped.
    return (seed >> 8) & 0xFFFF;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int digits = 1 + static_cast<int>(next() % 18);
    // When this equals the number of digits, no point is written.
    const int point = static_cast<int>(next() % (digits + 1));
    for (int i = 0; i < digits; ++i) {
      if (i == point) text.push_back('.');
      text.push_back(static_cast<char>('0' + next() % 10));
    }
    const int exponent = static_cast<int>(next() % 601) - 300;
    text += "E" + std::to_string(exponent);
    const int fraction = point < digits ? digits - point : 0;
    const int power = exponent - fraction;
    // The reader's own limit has to be applied here: 18 digits behind the point with exponent -300
    // give power -318, which strtold can still represent but the reader turns into 0.
    const Extended expected =
        (power < -306 || power > 306) ? 0 : std::strtold(text.c_str(), nullptr);
    ASSERT_EQ(TextValue(text), expected) << text;
  }
}

TEST(Store, RoundsToSingleAndOverflows) {
  EXPECT_EQ(Store(16777217.0L), 16777216.0f);
  EXPECT_EQ(Store(16777219.0L), 16777220.0f);  // tie to even
  EXPECT_EQ(Store(2.3L), 2.3f);
  EXPECT_EQ(Store(static_cast<Extended>(FLT_MAX)), FLT_MAX);
  EXPECT_EQ(Store(0x1.fffffefp127L), FLT_MAX);  // just below the midpoint to 2^128
  // This is the midpoint itself. The tie goes up to 2^128, which single cannot hold.
  EXPECT_EQ(ErrorOf([] { Store(0x1.ffffffp127L); }), kErrOverflow);
  EXPECT_EQ(ErrorOf([] { Store(-1e39L); }), kErrOverflow);
  // An infinity passes through without an error, unlike in NumberForm.
  EXPECT_TRUE(std::isinf(Store(std::numeric_limits<Extended>::infinity())));
}

TEST(ToWhole, RoundsHalvesToEvenWithinSixteenBits) {
  struct Case {
    Extended value;
    int whole;  // 0 with error set
    int error;
  };
  // The range is checked after rounding: -32768.5 goes to the even -32768 and fits, while 32767.5
  // would become 32768. The cases with 2^-60 lie just beyond a half and would round the other way
  // if the value passed through double first.
  const Case cases[] = {
      {2.5L, 2, 0},
      {3.5L, 4, 0},
      {13.5L, 14, 0},
      {12.5L, 12, 0},
      {-0.5L, 0, 0},
      {31.5L, 32, 0},
      {30.5L, 30, 0},
      {1.4999L, 1, 0},
      {40 - 27 / 2.0L, 26, 0},
      {40 - 25 / 2.0L, 28, 0},
      {2.5L + 0x1p-60L, 3, 0},
      {-2.5L - 0x1p-60L, -3, 0},
      {32767.4L, 32767, 0},
      {-32768.5L, -32768, 0},
      {32767.5L, 0, kErrOverflow},
      {-32768.6L, 0, kErrOverflow},
      {40000, 0, kErrOverflow},
      {std::numeric_limits<Extended>::quiet_NaN(), 0, kErrOverflow},
  };
  for (const Case& c : cases) {
    // Stays 0 when ToWhole raises, which is why the rows with an error expect 0.
    int got = 0;
    EXPECT_EQ(ErrorOf([&] { got = ToWhole(c.value); }), c.error) << static_cast<double>(c.value);
    EXPECT_EQ(got, c.whole) << static_cast<double>(c.value);
  }
}

TEST(FloorOf, RoundsDownWithoutLimit) {
  EXPECT_EQ(FloorOf(1.9L), 1);
  // Down means towards minus infinity, not towards zero.
  EXPECT_EQ(FloorOf(-1.1L), -2);
  EXPECT_EQ(FloorOf(2.0L), 2);
  // This value is beyond a 64-bit integer, so the result cannot go through one.
  EXPECT_EQ(FloorOf(1e20L), 1e20L);
}

TEST(TextOperations, UpperOfChangesAsciiLettersOnly) {
  // The brace and the backquote are the direct neighbours of a to z in ASCII and catch a range
  // that is one too wide; the byte above 127 must stay as it is.
  EXPECT_EQ(UpperOf("abz{`AZ\x81 1"), "ABZ{`AZ\x81 1");
}

}  // namespace
}  // namespace dz
