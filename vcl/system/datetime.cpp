/*
 * Turns calendar fields, Unix seconds and ISO 8601 text into TDateTime values and back. Nearly all
 * of it passes through one form, a linear count of milliseconds from 1899-12-30 00:00, because a
 * TDateTime before that day cannot be shifted by plain addition. Split and ToLinear lead into that
 * form, FromLinear and Compose lead out of it, and both directions enforce years 1 to 9999. Zone
 * changes add or subtract an offset on the linear count. The Try functions report failure by
 * returning false, and their throwing partners wrap them and put the rejected input in the
 * message.
 */
#include "vcl/system/datetime.h"

#include <cmath>
#include <ctime>
#include <string>

#include "vcl/system/exception.h"

namespace {

constexpr std::int64_t kMSecsPerDay = MSecsPerDay;
constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30
// Linear milliseconds (from 1899-12-30 00:00) of 0001-01-01 and of 10000-01-01.
constexpr std::int64_t kMinDays = -693593;
constexpr std::int64_t kMaxDays = 2958466;  // exclusive

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting January and February as months of the previous year puts the leap day at the very end
  // of the year, so no later month depends on it. 1970-01-01 becomes year 1969 with era 4, yoe
  // 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so a negative z is first moved down by one day less than an
  // era to get the floor.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The correction terms take the leap days out before dividing by 365; without them the last day
  // of a leap year would spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// A value longer than width is kept whole. The zeros go in front of the whole text, sign included,
// so pass non-negative values.
String Pad(std::int64_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return runtime::FromUtf8(s);
}

String FormatParts(std::int64_t y, unsigned m, unsigned d) {
  return Pad(y, 4) + u"-" + Pad(m, 2) + u"-" + Pad(d, 2);
}

// A value as a whole day (counted from 1899-12-30) and milliseconds into it.
struct DayAndTime {
  std::int64_t day;
  std::int64_t ms;
};

[[noreturn]] void InvalidValue(TDateTime value) {
  throw EConvertError(u"Invalid date and time value (" + runtime::FromUtf8(std::to_string(value)) + u")");
}

DayAndTime Split(TDateTime value) {
  // These bounds are deliberately a day wide: they reject NaN and infinities and keep the cast
  // below in range, while -693593.25, which is 06:00 on the first valid day, still passes. The
  // exact check follows after rounding.
  if (!std::isfinite(value) || value <= kMinDays - 1 || value >= kMaxDays + 1) InvalidValue(value);
  const double whole = std::trunc(value);
  auto day = static_cast<std::int64_t>(whole);
  // The fraction counts forward into the day on both sides of zero, so its absolute value is
  // taken: -1.25 gives day -1 and 21600000 ms.
  std::int64_t ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
  if (ms >= kMSecsPerDay) {
    // Rounded up to midnight: the next calendar day.
    ms -= kMSecsPerDay;
    ++day;
  }
  // Must come after the carry, since a value just short of midnight on 9999-12-31 can round up
  // into year 10000.
  if (day < kMinDays || day >= kMaxDays) InvalidValue(value);
  return {day, ms};
}

// Inverse of Split: a negative day has its time subtracted, so day -1 with 21600000 ms becomes
// -1.25. Expects ms to lie within one day.
TDateTime Compose(std::int64_t day, std::int64_t ms) {
  const double time = static_cast<double>(ms) / kMSecsPerDay;
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

std::int64_t ToLinear(TDateTime value) {
  const DayAndTime parts = Split(value);
  return parts.day * kMSecsPerDay + parts.ms;
}

TDateTime FromLinear(std::int64_t linear) {
  std::int64_t day = linear / kMSecsPerDay;
  std::int64_t ms = linear % kMSecsPerDay;
  // The remainder takes the sign of linear, but Compose needs a time counted forward. -64800000
  // gives day 0 and -64800000 ms, which becomes day -1 and 21600000 ms.
  if (ms < 0) {
    ms += kMSecsPerDay;
    --day;
  }
  if (day < kMinDays || day >= kMaxDays) throw EConvertError(u"Date and time out of range (years 1 to 9999)");
  return Compose(day, ms);
}

// Floor division for the negative side of the epoch.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t UnixMsFromLinear(std::int64_t linear) { return linear - kUnixEpochDays * kMSecsPerDay; }
std::int64_t LinearFromUnixMs(std::int64_t unixMs) { return unixMs + kUnixEpochDays * kMSecsPerDay; }

// Offset of local time from UTC, in seconds, at a UTC instant.
long LocalOffsetAt(std::int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // If the system cannot convert the instant, the offset is 0 and local time is treated as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace

bool IsLeapYear(Word Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

Word DaysInAMonth(Word Year, Word Month) {
  static constexpr Word days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : days[Month - 1];
}

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  // DaysFromCivil counts from 1970-01-01, so the epoch's own day number is added to count from
  // 1899-12-30.
  Date = static_cast<double>(DaysFromCivil(Year, Month, Day) + kUnixEpochDays);
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time) {
  if (Hour > 23 || Min > 59 || Sec > 59 || MSec > 999) return false;
  // The largest sum is 86399999, which fits the int that Word arithmetic is promoted to.
  Time = static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / kMSecsPerDay;
  return true;
}

bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond,
                       TDateTime& Value) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(Year, Month, Day, date) || !TryEncodeTime(Hour, Minute, Second, MilliSecond, time)) return false;
  // Adding the time to a negative date would land on another day: 1899-12-29 06:00 is -1 - 0.25,
  // not -1 + 0.25. Value is written only once both halves are valid.
  Value = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime result = 0;
  if (!TryEncodeDate(Year, Month, Day, result)) {
    throw EConvertError(u"Invalid argument to date encode (" + FormatParts(Year, Month, Day) + u")");
  }
  return result;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) {
    throw EConvertError(u"Invalid argument to time encode (" + Pad(Hour, 2) + u":" + Pad(Min, 2) + u":" +
                        Pad(Sec, 2) + u"." + Pad(MSec, 3) + u")");
  }
  return result;
}

TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond) {
  TDateTime result = 0;
  if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, result)) {
    throw EConvertError(u"Invalid date and time (" + FormatParts(Year, Month, Day) + u" " + Pad(Hour, 2) + u":" +
                        Pad(Minute, 2) + u":" + Pad(Second, 2) + u"." + Pad(MilliSecond, 3) + u")");
  }
  return result;
}

void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Minute, Word& Second,
                    Word& MilliSecond) {
  // Split throws before any output is assigned, so the caller's variables keep their values on
  // failure.
  const DayAndTime parts = Split(Value);
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(parts.day - kUnixEpochDays, y, m, d);
  Year = static_cast<Word>(y);
  Month = static_cast<Word>(m);
  Day = static_cast<Word>(d);
  std::int64_t ms = parts.ms;
  // Peels the units off from the smallest up: 45296789 ms leaves 789 ms, then 56 seconds, 34
  // minutes and 12 hours.
  MilliSecond = static_cast<Word>(ms % 1000);
  ms /= 1000;
  Second = static_cast<Word>(ms % 60);
  ms /= 60;
  Minute = static_cast<Word>(ms % 60);
  Hour = static_cast<Word>(ms / 60);
}

void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day) {
  Word h, n, s, z;
  DecodeDateTime(Date, Year, Month, Day, h, n, s, z);
}

// The date part is decoded and dropped, but it must still be in range. A time that rounds up to
// midnight comes back as 00:00:00.000.
void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  Word y, m, d;
  DecodeDateTime(Time, y, m, d, Hour, Min, Sec, MSec);
}

TDateTime UniversalTimeToLocal(TDateTime UniversalTime) {
  const std::int64_t linear = ToLinear(UniversalTime);
  // Flooring matters before 1970: one millisecond before the epoch belongs to second -1, not to
  // second 0.
  const long offset = LocalOffsetAt(FloorDiv(UnixMsFromLinear(linear), 1000));
  return FromLinear(linear + static_cast<std::int64_t>(offset) * 1000);
}

TDateTime LocalTimeToUniversal(TDateTime LocalTime) {
  const std::int64_t linear = ToLinear(LocalTime);
  // First guess with the offset at the same wall-clock reading taken as UTC,
  // then correct with the offset in force at the guessed instant; this settles
  // around summer-time changes.
  const std::int64_t localSeconds = FloorDiv(UnixMsFromLinear(linear), 1000);
  // Take a zone that goes from +1 to +2 hours at 01:00 UTC. Local 01:30 read as UTC gives +2,
  // which points to 23:30 UTC the day before; the offset there is +1, so the result is 00:30 UTC.
  long offset = LocalOffsetAt(localSeconds);
  offset = LocalOffsetAt(localSeconds - offset);
  return FromLinear(linear - static_cast<std::int64_t>(offset) * 1000);
}

TDateTime Now() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t unixMs = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  return UniversalTimeToLocal(FromLinear(LinearFromUnixMs(unixMs)));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // The clock is read once, so the whole day and the fraction belong to the same instant even
  // around midnight.
  const TDateTime now = Now();
  return now - std::trunc(now);
}

std::int64_t DateTimeToUnix(TDateTime Value, bool InputIsUTC) {
  if (!InputIsUTC) Value = LocalTimeToUniversal(Value);
  // Half a second before the epoch is -500 ms and gives -1; plain division would give 0.
  return FloorDiv(UnixMsFromLinear(ToLinear(Value)), 1000);
}

TDateTime UnixToDateTime(std::int64_t Value, bool ReturnUTC) {
  // Years 1..9999 in seconds, checked before multiplying.
  if (Value < -62135596800LL || Value > 253402300799LL) {
    throw EConvertError(u"Unix time " + runtime::IntToStr(Value) + u" is out of range (years 1 to 9999)");
  }
  const TDateTime utc = FromLinear(LinearFromUnixMs(Value * 1000));
  return ReturnUTC ? utc : UniversalTimeToLocal(utc);
}

namespace {

// A forward-only cursor over the text. A failed Digits may already have consumed characters, so
// the caller must give up rather than try another form. The reader keeps a reference, so the text
// has to outlive it.
class IsoReader {
 public:
  explicit IsoReader(const String& text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char16_t ch) const { return pos_ < text_.size() && text_[pos_] == ch; }
  bool Take(char16_t ch) {
    if (!Peek(ch)) return false;
    ++pos_;
    return true;
  }
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= text_.size() || text_[pos_] < u'0' || text_[pos_] > u'9') return false;
      value = value * 10 + (text_[pos_++] - u'0');
    }
    return true;
  }
  // The digits of a fraction of a second, as milliseconds (rounded).
  bool Fraction(int& ms) {
    // Each digit weighs a tenth of the one before: ".1236" sums to 123.6 and gives 124. ".9996"
    // gives 1000, which the caller must be ready to carry.
    double scale = 100;
    double value = 0;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      value += (text_[pos_++] - u'0') * scale;
      scale /= 10;
    }
    ms = static_cast<int>(std::lround(value));
    return pos_ > start;
  }

 private:
  const String& text_;
  std::size_t pos_ = 0;
};

bool ParseIso(const String& text, std::int64_t& utcLinear) {
  IsoReader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!r.Digits(4, year) || !r.Take(u'-') || !r.Digits(2, month) || !r.Take(u'-') || !r.Digits(2, day)) return false;
  TDateTime date = 0;
  if (!TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date)) return false;
  std::int64_t offsetMinutes = 0;
  if (r.Take(u'T') || r.Take(u't')) {
    if (!r.Digits(2, hour) || !r.Take(u':') || !r.Digits(2, minute)) return false;
    if (r.Take(u':')) {
      if (!r.Digits(2, second)) return false;
      if ((r.Take(u'.') || r.Take(u',')) && !r.Fraction(ms)) return false;
    }
    // 24:00 is the end of the day, the same instant as the next day's start.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && ms == 0;
    // Hour 24 needs no special handling later, as 24 hours of milliseconds simply reach the next
    // day's start.
    if ((hour > 23 && !endOfDay) || minute > 59 || second > 59) return false;
    if (r.Take(u'Z') || r.Take(u'z')) {
      offsetMinutes = 0;
    } else if (r.Peek(u'+') || r.Peek(u'-')) {
      // The comma expression consumes the plus sign and yields 1.
      const int sign = r.Take(u'-') ? -1 : (r.Take(u'+'), 1);
      int offH = 0, offM = 0;
      if (!r.Digits(2, offH)) return false;
      if (r.Take(u':')) {
        if (!r.Digits(2, offM)) return false;
      } else if (!r.AtEnd() && !r.Digits(2, offM)) {
        return false;
      }
      if (offH > 23 || offM > 59) return false;
      offsetMinutes = sign * (offH * 60 + offM);
    }
  }
  // Anything left over rejects the whole text, including a zone after a bare date or a space in
  // place of the "T".
  if (!r.AtEnd()) return false;
  const std::int64_t dayNumber = static_cast<std::int64_t>(date);
  // A fraction that rounds up to a full second carries over.
  const std::int64_t localLinear = dayNumber * kMSecsPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
  // The offset is local minus UTC, so it is subtracted: 12:00 at +05:30 is 330 minutes ahead and
  // becomes 06:30 UTC.
  utcLinear = localLinear - offsetMinutes * 60000;
  // The zone can push a valid date over the edge, as with 0001-01-01T00:00+01:00.
  return utcLinear >= kMinDays * kMSecsPerDay && utcLinear < kMaxDays * kMSecsPerDay;
}

}  // namespace

bool TryISO8601ToDate(const String& AISODate, TDateTime& Value, bool ReturnUTC) {
  std::int64_t linear = 0;
  if (!ParseIso(AISODate, linear)) return false;
  // The UTC value is already in range, but the shift to local time may leave it; that becomes
  // false here and Value stays unchanged.
  try {
    const TDateTime utc = FromLinear(linear);
    Value = ReturnUTC ? utc : UniversalTimeToLocal(utc);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

TDateTime ISO8601ToDate(const String& AISODate, bool ReturnUTC) {
  TDateTime result = 0;
  if (!TryISO8601ToDate(AISODate, result, ReturnUTC)) {
    throw EConvertError(u"'" + AISODate + u"' is not a valid ISO 8601 date and time");
  }
  return result;
}

String DateToISO8601(TDateTime Value, bool InputIsUTC) {
  Word y, m, d, h, n, s, z;
  DecodeDateTime(Value, y, m, d, h, n, s, z);
  String text = FormatParts(y, m, d) + u"T" + Pad(h, 2) + u":" + Pad(n, 2) + u":" + Pad(s, 2) + u"." + Pad(z, 3);
  if (InputIsUTC) return text + u"Z";
  // The offset is recovered as local minus UTC: 14:00 against 12:00 gives 120 minutes, written
  // "+02:00". The sign is written separately from the magnitude so that -30 minutes keeps its
  // minus as "-00:30".
  const std::int64_t offsetMinutes = (ToLinear(Value) - ToLinear(LocalTimeToUniversal(Value))) / 60000;
  const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return text + (offsetMinutes < 0 ? u"-" : u"+") + Pad(magnitude / 60, 2) + u":" + Pad(magnitude % 60, 2);
}
