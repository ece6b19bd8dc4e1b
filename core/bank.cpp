// SPDX-License-Identifier: MIT
#include "core/bank.h"

#include <cmath>
#include <utility>

namespace drill {

namespace {

// Builds the table of problem texts and prepares rounds from it. select_set stores the chosen set
// and calls junbi, which seeds the generator, has load_set copy the texts into the shared slots
// and draw_round shuffle the first of them, then resets and shows the drill window. Loading must
// come before drawing: it puts the slots back in table order after the swaps of an earlier round.
constexpr int kFreshBoxColour = tk::kWhite;

std::string problem_text(int first, char operation, int second) {
  // The second number is at most 9 in both tables, so padding the first is enough to keep the
  // width at four.
  std::string text = first < 10 ? " " : "";
  text += std::to_string(first);
  text += operation;
  text += std::to_string(second);
  return text;
}

std::array<std::string, kAdditionCount + kSubtractionCount> make_problem_texts() {
  std::array<std::string, kAdditionCount + kSubtractionCount> texts;
  std::size_t next = 0;
  // Sums 2 to 10 give 1 + 2 + ... + 9 = 45 texts. Those up to 5 are the first 10, which is why a
  // smaller set is just a smaller count.
  for (int sum = 2; sum <= 10; ++sum) {
    for (int first = 1; first < sum; ++first) texts[next++] = problem_text(first, '+', sum - first);
  }
  for (int first = 2; first <= 10; ++first) {
    for (int second = 1; second < first; ++second) texts[next++] = problem_text(first, '-', second);
  }
  return texts;
}

// Where reading starts in problem_texts(): the mixed set starts with the
// additions and runs on into the subtractions.
std::size_t reading_start(std::string_view sign) { return sign == "-" ? kAdditionCount : 0; }

// The drill window and the round counters as a new round finds them.
void fresh_round(Program& program, DrillControls& rektot) {
  rektot.mondai.set_caption("");
  for (tk::TextBox* box : rektot.kai) {
    box->set_text("");
    box->set_background(kFreshBoxColour);
  }
  rektot.start.set_visible(true);
  rektot.text2.set_text("");
  program.state.kaisuu = 0;
  program.state.seikai = 0;
  program.state.ichi = 0;
  rektot.time.set_caption(" 0");
  rektot.time.set_visible(false);
}

}  // namespace

const std::array<std::string, kAdditionCount + kSubtractionCount>& problem_texts() {
  static const auto texts = make_problem_texts();
  return texts;
}

const std::array<ProblemSet, 6> kAdditionSets = {{
    {10, "+", "５までのたしざん"},
    {15, "+", "６までのたしざん"},
    {21, "+", "７までのたしざん"},
    {28, "+", "８までのたしざん"},
    {36, "+", "９までのたしざん"},
    {45, "+", "１０までのたしざん"},
}};

const std::array<ProblemSet, 6> kSubtractionSets = {{
    {10, "-", "５までのひきざん"},
    {15, "-", "６までのひきざん"},
    {21, "-", "７までのひきざん"},
    {28, "-", "８までのひきざん"},
    {36, "-", "９までのひきざん"},
    {45, "-", "１０までのひきざん"},
}};

const ProblemSet kMixedSet = {81, "*", "たしざんとひきざん"};

void load_set(SharedState& state, int count, std::string_view sign) {
  const std::size_t start = reading_start(sign);
  // Slots count from 1 and texts from 0: with "-", slot 1 takes index 45, " 2-1".
  for (int slot = 1; slot <= count; ++slot) {
    state.mondaisyu[slot] = problem_texts()[start + static_cast<std::size_t>(slot - 1)];
  }
}

void draw_round(SharedState& state, int count, RandomSource& random) {
  // The set must hold at least kRoundLength texts, or the round would reach slots that were not
  // loaded; the smallest sets have exactly 10.
  for (int j = 1; j <= kRoundLength; ++j) {
    // A draw is in [0, 1): the slot is the whole part of a positive number.
    const int i = static_cast<int>(random.next() * count + 1);
    // With a count of 10, a draw of 0.99 gives 10.9, cut to slot 10. Drawing i equal to j leaves
    // the slot as it is.
    std::swap(state.mondaisyu[i], state.mondaisyu[j]);
  }
}

void select_set(Program& program, const ProblemSet& set) {
  program.state.kazu = set.kazu;
  program.rektot().window.set_caption(std::string(set.caption));
  program.state.kigou = set.kigou;
  junbi(program, program.state.kazu, program.state.kigou);
}

void junbi(Program& program, Int16 count, const std::string& sign) {
  program.random.seed(program.app.clock().seconds_since_midnight());
  load_set(program.state, count, sign);
  draw_round(program.state, count, program.random);

  DrillControls& rektot = program.rektot();
  // Reset before it is shown, so the last round's score and colours do not appear.
  fresh_round(program, rektot);
  program.app.show(rektot.window);
  rektot.window.set_focus(rektot.start);
}

}  // namespace drill
