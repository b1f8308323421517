// The /L log line: ten fields in a fixed order, joined by tabs, one line
// feed; a name or board that holds a tab or a line end must not add fields
// or lines.
#include <gtest/gtest.h>

#include "brand_log.h"

namespace {

BrandLogEntry Entry() {
  BrandLogEntry entry;
  entry.when = ClockReading{2003, 1, 5, 9, 4, 3, 99};
  entry.gifName = "UPLOADS\\PIC.GIF";
  entry.fullPath = "/srv/bbs/uploads/pic.gif";
  entry.size = 1234;
  entry.resolutionText = "640x480x256";
  entry.crcBefore = "0123ABCD";
  entry.crcAfter = "89EF4567";
  entry.boardName = "The Picture Palace";
  entry.identity = "5555AAAA";  // the CRC an earlier brand stored
  return entry;
}

TEST(BrandLogLine, FieldsInOrderJoinedByTabs) {
  struct Case {
    const char* name;
    BrandLogEntry entry;
    std::string line;
  };
  BrandLogEntry lastSecondOfTheYear = Entry();
  lastSecondOfTheYear.when = ClockReading{1999, 12, 31, 23, 59, 59, 50};
  BrandLogEntry controls = Entry();
  controls.gifName = "A\tB.GIF";
  controls.fullPath = "/up/a\tb\n.gif";
  controls.boardName = std::string("Line\r\nTwo\x7f") + '\0' + "\xB1";
  const Case cases[] = {
      // Zero-padded date and time; the hundredths are dropped, not rounded.
      {"plain", Entry(),
       "2003-01-05\t09:04:03\tUPLOADS\\PIC.GIF\t/srv/bbs/uploads/pic.gif\t1234\t640x480x256\t0123ABCD\t89EF4567\t"
       "The Picture Palace\t5555AAAA\n"},
      // Rounding up would need the next day's date.
      {"last second of a year", lastSecondOfTheYear,
       "1999-12-31\t23:59:59\tUPLOADS\\PIC.GIF\t/srv/bbs/uploads/pic.gif\t1234\t640x480x256\t0123ABCD\t89EF4567\t"
       "The Picture Palace\t5555AAAA\n"},
      // Control characters become "?"; bytes above 127 pass unchanged.
      {"control characters", controls,
       "2003-01-05\t09:04:03\tA?B.GIF\t/up/"
       "a?b?.gif\t1234\t640x480x256\t0123ABCD\t89EF4567\tLine??Two??\xB1\t5555AAAA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BrandLogLine(c.entry), c.line);
  }
}

}  // namespace
