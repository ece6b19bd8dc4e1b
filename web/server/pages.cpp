// SPDX-License-Identifier: MIT
#include "web/server/pages.h"

#include "web/server/text.h"

namespace web {

namespace {

// Large, plain and touch-friendly; no script on any of these pages.
constexpr std::string_view kStyle = R"(
body{font-family:sans-serif;margin:0;padding:1.5rem;background:#f4f1e8;color:#222}
h1{font-size:2rem}
form,.names{display:flex;flex-wrap:wrap;gap:1rem}
input{font-size:2rem;padding:.5rem;width:12rem}
button,.names a{font-size:2rem;padding:1rem 1.5rem;border-radius:1rem;border:0;background:#2b6cb0;color:#fff;text-decoration:none}
.names a{min-width:10rem;text-align:center}
.message{font-size:1.5rem;color:#b00020}
table{border-collapse:collapse;font-size:1.1rem}td,th{border:1px solid #999;padding:.3rem .6rem}
pre{background:#fff;padding:1rem;overflow:auto}
)";

// Escapes the title but puts the body in as it stands, so a caller has to escape outside text
// before it builds the body.
std::string document(std::string_view title, std::string_view body) {
  return "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         html_escape(title) + "</title><style>" + std::string(kStyle) + "</style></head><body>\n" +
         std::string(body) + "\n</body></html>\n";
}

// An empty message gives no markup at all, so callers can pass theirs on without a test of their
// own.
std::string message_line(std::string_view message) {
  return message.empty() ? "" : "<p class=\"message\">" + html_escape(message) + "</p>";
}

}  // namespace

std::string entry_page(std::string_view message) {
  return document("もきさる", "<h1>クラスの コードを いれてね</h1>" + message_line(message) +
                                  "<form method=\"post\" action=\"/join\">"
                                  "<input name=\"code\" autocomplete=\"off\" autofocus required>"
                                  "<button>はいる</button></form>");
}

// The link carries the child's position, not the name: the second child gets /play?child=1. The
// server resolves that number against its own roster, so the names must come in the same order.
std::string roster_page(const std::vector<std::string>& names) {
  std::string buttons;
  for (std::size_t i = 0; i < names.size(); ++i)
    buttons += "<a href=\"/play?child=" + std::to_string(i) + "\">" + html_escape(names[i]) + "</a>";
  return document("もきさる",
                  "<h1>じぶんの なまえを おしてね</h1><div class=\"names\">" + buttons + "</div>");
}

// The title is used twice, escaped here for the heading and by document() for the head, so it must
// come in unescaped.
std::string notice_page(std::string_view title, std::string_view text) {
  return document(title, "<h1>" + html_escape(title) + "</h1>" + message_line(text) +
                             "<p><a href=\"/\">はじめに もどる</a></p>");
}

std::string teacher_login_page(std::string_view message) {
  return document("先生のページ",
                  "<h1>先生のページ</h1>" + message_line(message) +
                      "<form method=\"post\" action=\"/teacher\">"
                      "<input name=\"secret\" type=\"password\" autocomplete=\"off\" required>"
                      "<button>ひらく</button></form>");
}

// Shows one moment: nothing on the page refreshes by itself, and its link loads /teacher again.
// The report goes into a pre element, which keeps its line breaks and columns.
std::string teacher_page(const std::vector<LiveChild>& children, std::string_view report) {
  std::string rows;
  for (const LiveChild& child : children) {
    // A connection time outranks kept, and with neither the cell stays empty. A child connected
    // since 09:05 shows "09:05 から".
    const std::string state = !child.connected_since.empty() ? child.connected_since + " から"
                              : child.kept                   ? "接続がとぎれて待っています"
                                                             : "";
    rows += "<tr><td>" + html_escape(child.name) + "</td><td>" + html_escape(state) + "</td><td>" +
            std::to_string(child.rounds_today) + "</td></tr>";
  }
  // Takes the names whose count is 0, with a separator before each but the first, so two of them
  // give "A、B". An empty list is shown as なし.
  std::string not_played;
  for (const LiveChild& child : children)
    if (child.rounds_today == 0) not_played += (not_played.empty() ? "" : "、") + html_escape(child.name);
  return document("先生のページ",
                  "<h1>先生のページ</h1><h2>いまの様子</h2>"
                  "<table><tr><th>名前</th><th>接続</th><th>今日の回数</th></tr>" +
                      rows + "</table><p class=\"not-played\">今日まだ記録のない人: " +
                      (not_played.empty() ? "なし" : not_played) +
                      "</p><p><a href=\"/teacher\">更新</a></p>"
                      "<h2>記録</h2><p><a href=\"/teacher/report.csv\">CSV をダウンロード</a></p><pre>" +
                      html_escape(report) + "</pre>");
}

}  // namespace web
