// Seconds since 1970-01-01T00:00:00Z as a UTC date and time of the
// proleptic Gregorian calendar (any year, before 1970 too).
#pragma once

#include <cstdint>

namespace lodex::inspect {

struct CivilTime {
  int64_t year, month, day;
  int64_t hour, minute, second;
};

inline CivilTime civil_time(int64_t seconds) {
  int64_t days = seconds / 86400, second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    days--;
  }
  // Days since 1970-01-01 to year, month, day, counted in eras of 400 years
  // from 0000-03-01.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  CivilTime time;
  time.day = day_of_year - (153 * month_index + 2) / 5 + 1;
  time.month = month_index < 10 ? month_index + 3 : month_index - 9;
  time.year = year_of_era + era * 400 + (time.month <= 2);
  time.hour = second_of_day / 3600;
  time.minute = second_of_day / 60 % 60;
  time.second = second_of_day % 60;
  return time;
}

}  // namespace lodex::inspect
