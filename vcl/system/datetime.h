#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of
// day. Dates before that day are negative, and their fraction still counts
// forward into the day (-1.25 is 1899-12-29 06:00), as the run time has it.
// Conversions to and from Unix time and ISO 8601 text; the text
// conversions raise EConvertError on anything they cannot read.

#include <cstdint>

#include "runtime/text/ustring.h"

using TDateTime = double;
using Word = std::uint16_t;

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr std::int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;
// TDateTime of 1970-01-01.
inline constexpr double UnixDateDelta = 25569;

// Years 1..9999. Raise EConvertError for a date or time that does not exist.
TDateTime EncodeDate(Word Year, Word Month, Word Day);
TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec);
TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond);
bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date);
bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time);
bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond,
                       TDateTime& Value);

// The parts of a value, to the nearest millisecond. Raise EConvertError for a
// value outside years 1..9999 (or not a number).
void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day);
void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec);
void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Minute, Word& Second,
                    Word& MilliSecond);
bool IsLeapYear(Word Year);
Word DaysInAMonth(Word Year, Word Month);

// Local time of this machine.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Between this machine's local time and UTC, with the offset in force at
// that moment (summer time included).
TDateTime LocalTimeToUniversal(TDateTime LocalTime);
TDateTime UniversalTimeToLocal(TDateTime UniversalTime);

// Whole seconds since 1970-01-01 00:00 UTC; a fraction of a second is dropped
// (toward the past). With InputIsUTC false the value is local time.
std::int64_t DateTimeToUnix(TDateTime Value, bool InputIsUTC = true);
TDateTime UnixToDateTime(std::int64_t Value, bool ReturnUTC = true);

// Reads "YYYY-MM-DD", optionally followed by "THH:MM[:SS[.fff…]]" and a zone
// "Z", "±HH:MM", "±HHMM" or "±HH". Text without a zone is UTC. The result is
// UTC, or local time when ReturnUTC is false. Fractions finer than a
// millisecond are rounded.
TDateTime ISO8601ToDate(const String& AISODate, bool ReturnUTC = true);
bool TryISO8601ToDate(const String& AISODate, TDateTime& Value, bool ReturnUTC = true);
// "YYYY-MM-DDTHH:MM:SS.zzzZ" for a UTC value; for local time (InputIsUTC
// false) the local offset instead of "Z".
String DateToISO8601(TDateTime Value, bool InputIsUTC = true);
