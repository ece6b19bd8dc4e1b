// SPDX-License-Identifier: MIT
// The writer's side of the hand-over form: every line, field and value
// checked, in the order the form gives them, and the round taken whole or
// not at all.

#include <charconv>
#include <cstdint>
#include <initializer_list>

#include "records/handover/handover.h"
#include "text/encoding.h"

namespace records::handover {

namespace {

constexpr int kMaxSeconds = 86400;
constexpr int kMaxScore = 100;
constexpr int kMaxWrongAnswers = 99;
// "10+10": digits and signs, no longer than any problem set's.
constexpr std::size_t kMaxProblemText = 16;
// Seconds to an answer keep at most milliseconds.
constexpr std::size_t kMaxFractionDigits = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number in `lowest .. highest`, written without sign or leading
// zeros.
std::optional<int> whole_number(std::string_view text, int lowest, int highest) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

std::optional<bool> flag(std::string_view text) {
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

// "2.4", "12", "0.125": seconds no more than a day.
std::optional<double> seconds_to_answer(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const auto seconds = whole_number(whole, 0, kMaxSeconds);
  if (!seconds) return std::nullopt;
  if (point == std::string_view::npos) return *seconds;
  const std::string_view fraction = text.substr(point + 1);
  if (fraction.empty() || fraction.size() > kMaxFractionDigits) return std::nullopt;
  double value = *seconds, scale = 1;
  for (const char c : fraction) {
    if (!is_digit(c)) return std::nullopt;
    scale /= 10;
    value += (c - '0') * scale;
  }
  if (value > kMaxSeconds) return std::nullopt;
  return value;
}

// Upper case only: "%0a" is not the form's spelling of "%0A".
int hex_digit(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded UTF-8 of at most kMaxTextBytes, not empty. A byte the
// writer must have encoded and did not, or an escape of a byte it need not
// encode, breaks the form: every text has one spelling.
std::optional<std::string> text_value(std::string_view encoded) {
  std::string text;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(encoded[i]);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (byte != '%') {
      text += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_digit(encoded[i + 1]), low = hex_digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const auto decoded = static_cast<unsigned char>(high * 16 + low);
    if (decoded >= 0x20 && decoded != 0x7F && decoded != '%') return std::nullopt;
    text += static_cast<char>(decoded);
    i += 2;
  }
  if (text.empty() || text.size() > kMaxTextBytes) return std::nullopt;
  if (!encoding::converted(text, "UTF-8", "UTF-8")) return std::nullopt;
  return text;
}

// "2026-12-21T10:15:03+09:00", each field in its range.
bool is_local_time(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char want = kShape[i];
    if (want == 'd' ? !is_digit(text[i]) : want == '+' ? text[i] != '+' && text[i] != '-' : text[i] != want)
      return false;
  }
  const auto field = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  const int month = field(5), day = field(8);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && field(11) <= 23 && field(14) <= 59 &&
         field(17) <= 60 && field(20) <= 23 && field(23) <= 59;
}

bool is_problem_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxProblemText) return false;
  for (const char c : text)
    if (!is_digit(c) && c != '+' && c != '-') return false;
  return true;
}

// The words of a line, split at single spaces; nothing when two spaces meet
// or the line begins or ends with one.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space - start));
    if (out.back().empty()) return {};
    if (space == std::string_view::npos) return out;
    start = space + 1;
  }
}

// The round's lines, one at a time, within the bound on its length.
class Lines {
 public:
  explicit Lines(std::string_view input) : input_(input.substr(0, kMaxRoundBytes)) {}

  // The next line without its LF; nothing at the end of the bound.
  std::optional<std::string_view> next() {
    const std::size_t end = input_.find('\n', at_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = input_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
  }
  // The value of the next line if it is `key VALUE`; the line is taken
  // only then.
  std::optional<std::string_view> field(std::string_view key) {
    const std::size_t before = at_;
    const auto line = next();
    if (line && line->size() > key.size() && line->starts_with(key) && (*line)[key.size()] == ' ')
      return line->substr(key.size() + 1);
    at_ = before;
    return std::nullopt;
  }
  std::size_t consumed() const { return at_; }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

// A problem from "7-5 1 0 0 1 2.4", its values agreeing with one another:
// a first attempt right was answered with no wrong answer, a skipped one
// was not answered, and only an answered one has seconds.
std::optional<Problem> problem_of(std::string_view value) {
  const std::vector<std::string_view> fields = words(value);
  if (fields.size() != 6 || !is_problem_text(fields[0])) return std::nullopt;
  const auto first = flag(fields[1]), skipped = flag(fields[3]), answered = flag(fields[4]);
  const auto wrong = whole_number(fields[2], 0, kMaxWrongAnswers);
  if (!first || !skipped || !answered || !wrong) return std::nullopt;
  Problem problem{std::string(fields[0]), *first, *wrong, *skipped, *answered, std::nullopt};
  if (fields[5] != "-") {
    problem.seconds = seconds_to_answer(fields[5]);
    if (!problem.seconds) return std::nullopt;
  }
  if (problem.answered != problem.seconds.has_value()) return std::nullopt;
  if (problem.first_attempt_right && (!problem.answered || problem.wrong_answers > 0)) return std::nullopt;
  if (problem.skipped && problem.answered) return std::nullopt;
  return problem;
}

// Seconds and score come with a finished round; an unfinished one may
// carry them too, and they are then dropped, as the results never showed
// them.
bool read_results(Lines& lines, Round& round) {
  const auto seconds = lines.field("seconds");
  const auto score = seconds ? lines.field("score") : std::nullopt;
  if (seconds.has_value() != score.has_value() || (round.finished && !seconds)) return false;
  if (!seconds) return true;
  const auto shown_seconds = whole_number(*seconds, 0, kMaxSeconds);
  const auto shown_score = whole_number(*score, 0, kMaxScore);
  if (!shown_seconds || !shown_score) return false;
  if (round.finished) {
    round.seconds = *shown_seconds;
    round.score = *shown_score;
  }
  return true;
}

bool read_problems(Lines& lines, Round& round) {
  while (const auto value = lines.field("problem")) {
    if (round.problems.size() == kMaxProblems) return false;
    auto problem = problem_of(*value);
    if (!problem) return false;
    round.problems.push_back(std::move(*problem));
  }
  return !round.problems.empty() && lines.next() == std::optional<std::string_view>("end");
}

std::optional<Round> read_fields(Lines& lines) {
  if (lines.next() != std::optional<std::string_view>("mokisaru-round " + std::to_string(kVersion)))
    return std::nullopt;
  Round round;
  const auto started = lines.field("started");
  if (!started || !is_local_time(*started)) return std::nullopt;
  round.started = *started;
  if (const auto name = lines.field("name")) {
    round.name = text_value(*name);
    if (!round.name) return std::nullopt;
  }
  const auto set = lines.field("set");
  const auto caption = set ? text_value(*set) : std::nullopt;
  const auto finished = lines.field("finished");
  const auto finished_flag = finished ? flag(*finished) : std::nullopt;
  if (!caption || !finished_flag) return std::nullopt;
  round.set = *caption;
  round.finished = *finished_flag;
  if (!read_results(lines, round) || !read_problems(lines, round)) return std::nullopt;
  return round;
}

}  // namespace

std::optional<ReadResult> read_round(std::string_view input) {
  Lines lines(input);
  auto round = read_fields(lines);
  if (!round) return std::nullopt;
  return ReadResult{std::move(*round), lines.consumed()};
}

}  // namespace records::handover
