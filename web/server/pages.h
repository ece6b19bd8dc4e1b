// SPDX-License-Identifier: MIT
#pragma once
// The server's own pages, in Japanese for children and their teacher:
// whole HTML documents, every outside text escaped.

#include <string>
#include <string_view>
#include <vector>

namespace web {

// The class code entry; `message` (may be empty) says why it shows again.
std::string entry_page(std::string_view message);
// One big button per child, linking to /play?child=N.
std::string roster_page(const std::vector<std::string>& names);
// A refusal or a missing page, with a way back to the start.
std::string notice_page(std::string_view title, std::string_view text);
std::string teacher_login_page(std::string_view message);

struct LiveChild {
  std::string name;
  std::string connected_since;  // HH:MM, empty when not connected
  bool kept = false;            // the drill waits for the page to come back
  std::size_t rounds_today = 0;
};
// The live view, who has not played today, and the class's report.
std::string teacher_page(const std::vector<LiveChild>& children, std::string_view report);

}  // namespace web
