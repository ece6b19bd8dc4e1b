// SPDX-License-Identifier: MIT
#include "core/round.h"

#include <cmath>

#include "text/strings.h"

namespace drill {

namespace {

// Plays a round through two entry points: next_problem puts up a problem and answer judges a tile
// against it. Both work on the shared state, where ichi is the place in the problem list, kaisuu
// the number presented so far and seikai the score count. A RoundRecord is filled in alongside and
// goes to the observer, if there is one, either from show_results or from end_round_in_progress.
// next_problem has to come before answer, since the progress box and the record entry being marked
// are those of the problem presented last.
constexpr std::int32_t kSecondsPerDay = 86400;

// Feedback display colours.
constexpr int kRightColour = tk::kLightRed;
constexpr int kWrongColour = tk::kLightCyan;
constexpr int kNeutralColour = tk::kWhite;

// A progress box's background is its state; the answer check reads it back.
constexpr int kPresentedColour = tk::kBrightWhite;
constexpr int kPresentedText = tk::kLightRed;
constexpr int kMissedColour = tk::kBlue;
constexpr int kAnsweredColour = tk::kCyan;

constexpr int kPraiseFrom = 8;

// The marks a box may carry in place of its number.
constexpr const char* kRightMark = " ○";
constexpr const char* kMissedMark = " ×";

// Without progress_marks the box keeps its number and its colours alone tell the outcome.
void mark(const Program& program, tk::TextBox& box, const char* sign) {
  if (program.progress_marks) box.set_text(sign);
}

// The progress box of the problem presented last.
tk::TextBox& current_box(const DrillControls& rektot, const SharedState& state) {
  // kaisuu counts from 1 and kai from 0, so problem 1 uses box 0. At least one problem must have
  // been presented; answer returns early when none has.
  return *rektot.kai.at(static_cast<std::size_t>(int{state.kaisuu} - 1));
}

// Seconds from one time of day to a later one, past midnight too.
double seconds_between(double from, double to) { return to >= from ? to - from : to + kSecondsPerDay - from; }

std::int32_t now_in_whole_seconds(Program& program) {
  return whole_seconds(program.app.clock().seconds_since_midnight());
}

// The round's record: the first problem opens a new one; a problem still
// unanswered when the next one is asked for was skipped.
void record_presented(Program& program, const std::string& text) {
  RoundRecord& round = program.round;
  if (program.state.kaisuu == 1) {
    // Assigning a fresh record also drops whatever the previous round left, including its finished
    // flag.
    round = RoundRecord{.set_caption = program.rektot().window.caption()};
    if (program.round_observer) program.round_observer->round_started();
  } else if (!round.problems.back().answered) {
    // From the second problem on the list already holds an entry, so back() is valid here; it is
    // still the previous problem until the push below.
    round.problems.back().skipped = true;
  }
  round.problems.push_back({.text = text});
  program.problem_shown_at = program.app.clock().seconds_since_midnight();
}

// An answer counts for the record only while its problem is unanswered.
void record_answer(Program& program, bool right) {
  ProblemRecord& shown = program.round.problems.back();
  if (shown.answered) return;
  if (right) {
    shown.answered = true;
    shown.seconds = seconds_between(program.problem_shown_at, program.app.clock().seconds_since_midnight());
  } else {
    shown.wrong_answers += 1;
  }
}

void hand_over_round(Program& program) {
  if (program.round_observer) program.round_observer->round_ended(program.round);
}

void record_results(Program& program, std::int32_t elapsed, int score) {
  program.round.finished = true;
  program.round.elapsed_seconds = elapsed;
  program.round.score = score;
  hand_over_round(program);
}

// Runs after the last problem's right answer has been recorded, because record_results passes the
// round to the observer at once.
void show_results(Program& program, DrillControls& rektot) {
  const SharedState& state = program.state;
  const std::int32_t elapsed = elapsed_seconds(state.kaishi, now_in_whole_seconds(program));
  tk::Label& time = rektot.time;
  time.set_visible(true);
  time.set_background(tk::kLightMagenta);
  time.set_foreground(tk::kYellow);
  time.set_caption(sjis::zenkaku(decimal_text(elapsed)) + "びょう");

  // Ten points a problem: 8 right gives 80 and the praise below, 7 gives 70 and the encouragement.
  const Int16 points = Int16(10) * state.seikai;
  const std::string score = sjis::zenkaku(decimal_text(points)) + "てん";
  tk::TextBox& text2 = rektot.text2;
  if (state.seikai >= kPraiseFrom) {
    text2.set_background(tk::kRed);
    text2.set_foreground(tk::kBrightWhite);
    text2.set_text(score + "。よくできました。かんしんです。");
  } else {
    text2.set_background(tk::kGreen);
    text2.set_foreground(tk::kYellow);
    text2.set_text(score + "。 つぎは　がんばりましょう。");
  }
  rektot.window.set_focus(rektot.quit);
  // The record takes the same elapsed time and points as were just displayed, so the two cannot
  // differ.
  record_results(program, elapsed, points);
}

}  // namespace

void next_problem(Program& program) {
  SharedState& state = program.state;
  DrillControls& rektot = program.rektot();
  tk::Label& mondai = rektot.mondai;
  tk::CommandButton& feedback = rektot.command1;
  mondai.set_caption("");
  feedback.set_caption("");
  feedback.set_background(kNeutralColour);

  // Advanced before it is used: leave_round sets ichi to 0, so the next round's first problem
  // comes from slot 1.
  state.ichi += 1;
  const std::string& text = state.mondaisyu.at(static_cast<std::size_t>(int{state.ichi}));
  mondai.set_caption(sjis::zenkaku(text));
  // Must precede record_presented and kaihyouji, which both read kaisuu to tell a first problem
  // and to find the box.
  state.kaisuu += 1;
  if (state.kaisuu == 1) state.kaishi = now_in_whole_seconds(program);
  record_presented(program, text);
  kaihyouji(program);
  if (state.kaisuu == kRoundLength) rektot.start.set_visible(false);
}

void kaihyouji(Program& program) {
  tk::TextBox& box = current_box(program.rektot(), program.state);
  box.set_background(kPresentedColour);
  box.set_foreground(kPresentedText);
  box.set_text(decimal_text(program.state.kaisuu));
}

void answer(Program& program, int k) {
  SharedState& state = program.state;
  // Before the first problem there is no progress box to mark.
  if (state.kaisuu == 0) return;
  DrillControls& rektot = program.rektot();
  tk::Label& mondai = rektot.mondai;
  tk::CommandButton& feedback = rektot.command1;
  tk::TextBox& box = current_box(rektot, state);

  // Tiles count from 0: for "１０－９" the expected answer is 1, so k = 0 is right.
  const bool right = k + 1 == expected_answer(mondai.caption());
  record_answer(program, right);
  if (!right) {
    feedback.set_background(kWrongColour);
    feedback.set_caption("モウイチド");
    // Replacing the presented colour is what denies this problem its point, even if a later try is
    // right.
    box.set_background(kMissedColour);
    mark(program, box, kMissedMark);
    return;
  }
  feedback.set_background(kRightColour);
  feedback.set_caption("ヨロシイ");
  // With the caption blank, expected_answer gives 0, which no tile from 0 up can match, so one
  // problem cannot score twice.
  mondai.set_caption("");
  // True only if no wrong answer has recoloured the box, so seikai counts problems right at the
  // first try. The test has to come before the box takes the answered colour.
  if (box.background() == kPresentedColour) {
    state.seikai += 1;
    mark(program, box, kRightMark);
  }
  box.set_background(kAnsweredColour);
  if (state.kaisuu < kRoundLength) {
    rektot.window.set_focus(rektot.start);
  } else {
    show_results(program, rektot);
  }
}

void end_round_in_progress(Program& program) {
  // A finished round was already handed over by record_results, and one with no problems has
  // nothing to report.
  if (!program.round.finished && !program.round.problems.empty()) hand_over_round(program);
  // The empty record makes a repeated call do nothing, so calling this on leaving the window and
  // again at program exit reports the round once.
  program.round = RoundRecord{};
}

void leave_round(Program& program) {
  end_round_in_progress(program);
  SharedState& state = program.state;
  for (int slot = 1; slot <= state.kazu; ++slot) state.mondaisyu[static_cast<std::size_t>(slot)].clear();
  state.ichi = 0;
  // Back at 0, answer ignores the tiles, and the next problem opens a new record and restarts the
  // clock.
  state.kaisuu = 0;
  DrillControls& rektot = program.rektot();
  rektot.text2.set_background(kNeutralColour);
  rektot.command1.set_background(kNeutralColour);
  rektot.command1.set_caption("");
  program.app.hide(rektot.window);
  program.app.show(program.rekto());
}

Int16 expected_answer(std::string_view caption) {
  // The layout is fixed: two characters of first number, the sign, then the rest. A one-digit
  // number fits because it is padded, so " 7-5" in full width has its sign third and gives 7 - 5 =
  // 2.
  const std::string operation = sjis::moji(caption, 3, 1);
  const double first = sjis::suuti(sjis::moji(caption, 1, 2));
  const double second = sjis::suuti(sjis::moji(caption, 4, 32767));
  if (operation == "＋") return Int16::rounded(first + second);
  if (operation == "－") return Int16::rounded(first - second);
  return 0;
}

std::int32_t whole_seconds(double seconds_since_midnight) {
  // The time of day is never negative: its whole hundredths are a cut.
  const auto hundredths = static_cast<double>(static_cast<std::int64_t>(seconds_since_midnight * 100.0));
  // Cutting first can change the result: 12.509 becomes 12.50 and then 12, where rounding directly
  // would give 13.
  return static_cast<std::int32_t>(round_half_even(hundredths / 100.0));
}

std::int32_t elapsed_seconds(std::int32_t start, std::int32_t end) {
  const std::int32_t elapsed = end - start;
  // A negative difference means midnight has passed: from 86390 to 20 is -86370, plus 86400 gives
  // 30 seconds.
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

std::string decimal_text(long number) { return (number < 0 ? "" : " ") + std::to_string(number); }

}  // namespace drill
