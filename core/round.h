// SPDX-License-Identifier: MIT
#pragma once
// The play of a round in the drill window: a problem on request, the answer
// tiles with their feedback, the progress boxes, the time and the score, and
// leaving the round.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/program.h"

namespace drill {

// `start`: shows the next problem of the round.
void next_problem(Program& program);

// Marks the progress box of the problem just presented.
void kaihyouji(Program& program);

// `lblkotae(k)`: the child's answer k + 1 to the problem on display.
void answer(Program& program, int k);

// The drill window's `quit`: abandons or closes the round and returns to the
// main window.
void leave_round(Program& program);

// A round cut short, with at least one problem presented, handed to the
// observer as unfinished, once: when the drill window is left and on every
// way out of the program.
void end_round_in_progress(Program& program);

// The answer to a problem shown in full width ("１０－９" expects 1), read
// back character by character; 0 when no problem is shown.
Int16 expected_answer(std::string_view caption);

// Time of day in whole seconds: cut to hundredths, then rounded half to even.
std::int32_t whole_seconds(double seconds_since_midnight);

// Seconds from `start` to `end`, both times of day; a round that runs past
// midnight still counts forward.
std::int32_t elapsed_seconds(std::int32_t start, std::int32_t end);

// A number's decimal text as the drill shows it: a space in front of a
// number that is not negative (" 7", "-7").
std::string decimal_text(long number);

}  // namespace drill
