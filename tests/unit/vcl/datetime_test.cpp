/*
 * Checks the date and time functions of vcl/system/datetime.h: calendar parts to a TDateTime and
 * back, Unix seconds, ISO 8601 text, and local time against UTC. Several tests walk a table and
 * compare through Decode, so results are judged as calendar parts instead of fractions of a day.
 * Bad input has two expected outcomes: the Try functions return false and leave their output
 * alone, the others throw EConvertError. Tests that need a local offset use the LocalZone fixture,
 * which replaces the process-wide TZ setting and puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "vcl/system/datetime.h"
#include "vcl/system/exception.h"

namespace {

// The fields stand in the order in which EncodeDateTime and DecodeDateTime take them: year, month,
// day, hour, minute, second, millisecond. The defaulted comparison covers the seven together, so
// one EXPECT_EQ checks a whole instant.
struct Parts {
  Word y, m, d, h, n, s, z;
  friend bool operator==(const Parts&, const Parts&) = default;
};

// Lets an exception from DecodeDateTime pass through; the test of out-of-range values relies on
// that.
Parts Decode(TDateTime value) {
  Parts p{};
  DecodeDateTime(value, p.y, p.m, p.d, p.h, p.n, p.s, p.z);
  return p;
}

TEST(DateTime, EncodesAndDecodesAcrossTheWholeRange) {
  struct Case {
    Parts parts;
    TDateTime value;
  };
  // Values count days from 1899-12-30. Noon on 1900-01-01 is two days and a half later, hence 2.5.
  // Before the base day, -1.25 splits into day -1 and a quarter day forward: 06:00 on the 29th,
  // not 18:00 on the 28th.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
      {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
      {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before the base day the fraction still counts forward
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465 + (MSecsPerDay - 1) / static_cast<double>(MSecsPerDay)},
  };
  for (const Case& c : cases) {
    const Parts& p = c.parts;
    const TDateTime encoded = EncodeDateTime(p.y, p.m, p.d, p.h, p.n, p.s, p.z);
    // The tolerance of 1e-9 day is about 0.09 ms, so an error of one whole millisecond would still
    // fail.
    EXPECT_NEAR(encoded, c.value, 1e-9) << p.y << "-" << p.m << "-" << p.d;
    // Decodes the table's value, not the encoded one, so that equal mistakes in both directions
    // cannot cancel out.
    EXPECT_EQ(Decode(c.value), p) << c.value;
  }
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1) + EncodeTime(6, 0, 0, 0), 36526.25);

  Word h, n, s, z;
  DecodeTime(EncodeTime(13, 14, 15, 16), h, n, s, z);
  EXPECT_EQ((Parts{0, 0, 0, h, n, s, z}), (Parts{0, 0, 0, 13, 14, 15, 16}));
  // A value a hair before midnight rounds into the next day, not to 24:00.
  EXPECT_EQ(Decode(36526.0 - 1e-10), (Parts{2000, 1, 1, 0, 0, 0, 0}));

  // Every millisecond of a day survives the trip.
  for (std::int64_t ms = 0; ms < MSecsPerDay; ms += 999'983) {
    // The step visits 87 instants spread over the day. The fifth is 3999932 ms, which splits into
    // 1 h, 6 min, 39 s and 932 ms.
    const auto t = EncodeTime(static_cast<Word>(ms / 3600000), static_cast<Word>(ms / 60000 % 60),
                              static_cast<Word>(ms / 1000 % 60), static_cast<Word>(ms % 1000));
    // Adding a day number near 45000 leaves the fraction a resolution of roughly 0.6 microseconds,
    // so decoding has to round to the nearest millisecond; cutting off could land one short.
    DecodeTime(EncodeDate(2023, 6, 1) + t, h, n, s, z);
    EXPECT_EQ(((h * 60 + n) * 60 + s) * 1000LL + z, ms);
  }
}

TEST(DateTime, InvalidPartsAndValuesAreConvertErrors) {
  // Each row breaks one field and keeps the others valid, so a refusal points at that field's
  // check. 1900 is no leap year, and years 0 and 10000 lie just outside the range 1 to 9999.
  const Parts bad[] = {
      {2023, 2, 29, 0, 0, 0, 0},  {1900, 2, 29, 0, 0, 0, 0}, {2023, 13, 1, 0, 0, 0, 0}, {2023, 0, 1, 0, 0, 0, 0},
      {0, 1, 1, 0, 0, 0, 0},      {10000, 1, 1, 0, 0, 0, 0}, {2023, 4, 31, 0, 0, 0, 0}, {2023, 1, 1, 24, 0, 0, 0},
      {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, 60, 0},  {2023, 1, 1, 0, 0, 0, 1000},
  };
  for (const Parts& p : bad) {
    // An arbitrary mark: it must still be there after the failed call.
    TDateTime value = 123;
    EXPECT_FALSE(TryEncodeDateTime(p.y, p.m, p.d, p.h, p.n, p.s, p.z, value));
    EXPECT_EQ(value, 123);
    EXPECT_THROW(EncodeDateTime(p.y, p.m, p.d, p.h, p.n, p.s, p.z), EConvertError);
  }
  try {
    EncodeDate(2023, 2, 30);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to date encode (2023-02-30)");
  }
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
  // 3e6 lies beyond the last day, 2958465, and -7e5 before the first, -693593. NaN compares false
  // with everything, so a test for "too small or too large" alone would let it through.
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 3e6, -7e5}) {
    EXPECT_THROW(Decode(v), EConvertError) << v;
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
}

TEST(DateTime, UnixTimeInWholeSeconds) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2021, 1, 1, 0, 0, 0, 0)), 1609459200);
  // Seconds are floored, not rounded: 1.999 s counts as 1. Half a second before 1970 is -0.5 and
  // becomes -1, where cutting toward zero would give 0.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2021, 1, 1, 0, 0, 1, 999)), 1609459201);
  // The fraction goes toward the past, on both sides of 1970.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1969, 12, 31, 23, 59, 59, 500)), -1);
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1, 1, 1)), -62135596800LL);

  // Most of these seconds are no exact fraction of a day in binary, so the way back must absorb
  // the rounding error before it floors. The last value is 9999-12-31 23:59:59, and one second
  // more is refused below.
  for (std::int64_t u : {0LL, 1LL, -1LL, 1609459200LL, 4102444800LL, -2208988800LL, 253402300799LL}) {
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(u)), u) << u;
  }
  EXPECT_EQ(Decode(UnixToDateTime(1700000000)), (Parts{2023, 11, 14, 22, 13, 20, 0}));
  EXPECT_THROW(UnixToDateTime(253402300800LL), EConvertError);
  // The range check must hold for this extreme too, so it cannot depend on arithmetic that would
  // overflow here.
  EXPECT_THROW(UnixToDateTime(std::numeric_limits<std::int64_t>::min()), EConvertError);
}

TEST(DateTime, ISO8601TextIsReadStrictly) {
  struct Case {
    const char16_t* text;
    // The expected instant in UTC, or nullopt where the text must be refused.
    std::optional<Parts> utc;
  };
  // An offset is subtracted to reach UTC: 14:30:15+02:00 is 12:30:15, and 00:30+01 falls on the
  // day before. Fractions round to milliseconds, so .9996 carries into the next second. 24:00:00
  // is accepted as midnight of the following day, while 25:00:00 is not.
  const Case cases[] = {
      {u"2024-03-05T14:30:15Z", Parts{2024, 3, 5, 14, 30, 15, 0}},
      {u"2024-03-05T14:30:15.123Z", Parts{2024, 3, 5, 14, 30, 15, 123}},
      {u"2024-03-05T14:30:15.1Z", Parts{2024, 3, 5, 14, 30, 15, 100}},
      {u"2024-03-05T14:30:15.123456Z", Parts{2024, 3, 5, 14, 30, 15, 123}},
      {u"2024-03-05T14:30:15.9996Z", Parts{2024, 3, 5, 14, 30, 16, 0}},
      {u"2024-03-05T14:30:15+02:00", Parts{2024, 3, 5, 12, 30, 15, 0}},
      {u"2024-03-05T01:30:00-05:30", Parts{2024, 3, 5, 7, 0, 0, 0}},
      {u"2024-03-05T01:30:00+0100", Parts{2024, 3, 5, 0, 30, 0, 0}},
      {u"2024-03-05T00:30:00+01", Parts{2024, 3, 4, 23, 30, 0, 0}},
      {u"2024-12-31T23:30:00-01:00", Parts{2025, 1, 1, 0, 30, 0, 0}},
      {u"2024-03-05T14:30:15", Parts{2024, 3, 5, 14, 30, 15, 0}},  // no zone: UTC
      {u"2024-03-05T14:30", Parts{2024, 3, 5, 14, 30, 0, 0}},
      {u"2024-03-05", Parts{2024, 3, 5, 0, 0, 0, 0}},
      {u"2024-03-05T24:00:00Z", Parts{2024, 3, 6, 0, 0, 0, 0}},
      {u"", std::nullopt},
      {u"2024-3-05T14:30:15Z", std::nullopt},
      {u"2024-02-30T00:00:00Z", std::nullopt},
      {u"2024-03-05T25:00:00Z", std::nullopt},
      {u"2024-03-05T14:60:00Z", std::nullopt},
      {u"2024-03-05T14:30:15.Z", std::nullopt},
      {u"2024-03-05T14:30:15+25:00", std::nullopt},
      {u"2024-03-05T14:30:15 Z", std::nullopt},
      {u"2024-03-05T14:30:15Zjunk", std::nullopt},
      {u"2024-03-05T", std::nullopt},
      {u"0001-01-01T00:00:00+01:00", std::nullopt},  // before year 1 in UTC
      {u"yesterday", std::nullopt},
  };
  for (const Case& c : cases) {
    TDateTime value = -1;
    const bool ok = TryISO8601ToDate(c.text, value);
    // Has to be an ASSERT: the branch below dereferences the optional, which is empty for texts
    // that should be refused.
    ASSERT_EQ(ok, c.utc.has_value()) << runtime::ToUtf8(c.text);
    if (ok) {
      EXPECT_EQ(Decode(value), *c.utc) << runtime::ToUtf8(c.text);
      EXPECT_EQ(ISO8601ToDate(c.text), value);
    } else {
      EXPECT_EQ(value, -1);
      EXPECT_THROW(ISO8601ToDate(c.text), EConvertError);
    }
  }
  try {
    ISO8601ToDate(u"2024-13-01");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'2024-13-01' is not a valid ISO 8601 date and time");
  }
}

TEST(DateTime, ISO8601TextIsWrittenWithMillisecondsAndReadBack) {
  // Ten milliseconds show the zero padding, .010 and not .10. The value is a whole number of
  // milliseconds, so the text loses nothing and the way back can be compared exactly.
  const TDateTime value = EncodeDateTime(2024, 3, 5, 4, 3, 2, 10);
  EXPECT_EQ(DateToISO8601(value), u"2024-03-05T04:03:02.010Z");
  EXPECT_EQ(ISO8601ToDate(DateToISO8601(value)), value);
  EXPECT_EQ(DateToISO8601(EncodeDate(1, 1, 1)), u"0001-01-01T00:00:00.000Z");
}

// Pins the local zone to Central European rules for the test's length.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because setenv may invalidate the pointer from getenv. If TZ was unset,
    // saved_ stays empty and TearDown removes the variable instead of setting it.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    // POSIX zone strings reverse the sign, so CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday of March to the last Sunday of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps the zone it has read, so the change of the variable takes hold for later
    // tests only through this call.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalZone, LocalConversionsFollowTheOffsetInForce) {
  const TDateTime winter = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0);
  const TDateTime summer = EncodeDateTime(2024, 7, 15, 12, 0, 0, 0);
  EXPECT_EQ(Decode(UniversalTimeToLocal(winter)).h, 13);
  EXPECT_EQ(Decode(UniversalTimeToLocal(summer)).h, 14);
  // On the way back the offset must be the one in force at that local time. 03:30 on 31 March 2024
  // already has +02:00 and gives 01:30 UTC; the winter offset would give 02:30.
  EXPECT_EQ(LocalTimeToUniversal(UniversalTimeToLocal(summer)), summer);
  // Just after the spring change (02:00 local jumps to 03:00).
  EXPECT_EQ(Decode(LocalTimeToUniversal(EncodeDateTime(2024, 3, 31, 3, 30, 0, 0))).h, 1);

  // With false the TDateTime is taken as local time: 01:00 in winter is midnight UTC.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2021, 1, 1, 1, 0, 0, 0), false), 1609459200);
  EXPECT_EQ(Decode(UnixToDateTime(1609459200, false)).h, 1);
  EXPECT_EQ(Decode(ISO8601ToDate(u"2024-07-15T12:00:00Z", false)).h, 14);
  EXPECT_EQ(DateToISO8601(EncodeDateTime(2024, 7, 15, 14, 0, 0, 0), false), u"2024-07-15T14:00:00.000+02:00");
  EXPECT_EQ(ISO8601ToDate(u"2024-07-15T14:00:00.000+02:00"), summer);

  const std::int64_t before = std::time(nullptr);
  const std::int64_t now = DateTimeToUnix(Now(), false);
  // The clock is read twice, so a second may pass between the readings.
  EXPECT_LE(std::abs(now - before), 2);
  EXPECT_EQ(Date(), std::trunc(Now()));
}

}  // namespace
