// SPDX-License-Identifier: MIT
#pragma once
// The drill's content: the built-in additions and subtractions, the problem
// sets the main window's menus offer, and the preparation of a round.

#include <array>
#include <string>
#include <string_view>

#include "core/program.h"

namespace drill {

// Problem texts are four single-byte characters: the first number
// right-aligned in two, the operation, the second number (" 3+4", "10-7").
// The 45 additions come first, ordered by sum and then by first number; the
// 45 subtractions follow, ordered by first number and then by second number.
// Every set is a run of texts from one of the two starts.
inline constexpr int kAdditionCount = 45;
inline constexpr int kSubtractionCount = 45;
const std::array<std::string, kAdditionCount + kSubtractionCount>& problem_texts();

// A choice of the main window's menus.
struct ProblemSet {
  int kazu;                  // texts to load
  std::string_view kigou;    // "+" additions, "-" subtractions, "*" mixed
  std::string_view caption;  // the drill window's caption
};

// Menu items tasu(0..5), hiku(0..5) and maze. The mixed set is the 45
// additions and the 36 subtractions whose first number is below 10.
extern const std::array<ProblemSet, 6> kAdditionSets;
extern const std::array<ProblemSet, 6> kSubtractionSets;
extern const ProblemSet kMixedSet;

// Loads `count` texts from the start that `sign` names into slots 1..count.
void load_set(SharedState& state, int count, std::string_view sign);

// Draws the round's ten problems into slots 1..10 by exchanging each of
// them with a random slot of the set, so they stay distinct problems.
void draw_round(SharedState& state, int count, RandomSource& random);

// A menu choice: stores the set's count, names the drill window after it
// (its first reference loads the window), stores the sign and prepares the
// round.
void select_set(Program& program, const ProblemSet& set);

// Prepares a round of `count` problems of the `sign` tables and shows the
// drill window in its fresh state, the focus on `start`.
void junbi(Program& program, Int16 count, const std::string& sign);

}  // namespace drill
