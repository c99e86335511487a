// A moment of the local clock, as the date and time stamps show it.
#pragma once

namespace korvex::listing {

struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

}  // namespace korvex::listing
