// SPDX-License-Identifier: MIT
#pragma once
// Values of a records file as the report shows them: every one came from a
// file anyone in a class may have written, so each is made harmless text.

#include <string>
#include <string_view>

namespace records {

// A problem set's caption, UTF-8: the mixed set under the menu's caption
// that the child picked, not the drill window's.
std::string caption_utf8(std::string_view recorded);

// A fact as the child saw it, full width, Shift-JIS: "7-5" as "７－５".
// Anything but digits and the two signs shows as '?'.
std::string fact_sjis(std::string_view recorded);

// A fact for a spreadsheet, UTF-8: "7-5" would be taken for a date (the 5th
// of July), so subtraction is written with the minus sign U+2212, "7−5";
// an addition, "7+5", is taken for nothing else.
std::string fact_csv(std::string_view recorded);

// Facts in the order of the bank: additions before subtractions, then by
// their numbers.
bool fact_before(std::string_view a, std::string_view b);

}  // namespace records
