// SPDX-License-Identifier: MIT
#pragma once
// What the drill's handlers share: the toolkit, the random generator, the
// shared state of one run and the windows the screens hand over.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/int16.h"
#include "core/round_record.h"
#include "toolkit/application.h"

namespace drill {

// Problems in a round; the drill window has a progress box for each.
inline constexpr int kRoundLength = 10;

// A uniform generator of values in [0, 1), seeded from the time of day.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void seed(double seconds_since_midnight) = 0;
  virtual double next() = 0;
};

class StandardRandom : public RandomSource {
 public:
  void seed(double seconds_since_midnight) override;
  double next() override;

 private:
  std::mt19937 engine_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

struct SharedState {
  Int16 kazu;                             // problems in the chosen set
  std::array<std::string, 91> mondaisyu;  // slots 1..kazu; slot 0 unused
  std::string kigou;                      // "+", "-" or "*"
  Int16 kaisuu;                           // problems presented in the round
  Int16 seikai;                           // first-attempt successes
  std::int32_t kaishi = 0;                // time of day problem 1 was shown
  Int16 ichi;                             // slot on display
};

// The drill window's controls that round preparation and play work on, as
// the drill window hands them over.
struct DrillControls {
  tk::Window& window;  // Rektot
  tk::Label& mondai;   // the problem on display
  tk::CommandButton& start;
  tk::CommandButton& command1;                 // the feedback on an answer
  tk::Label& time;                             // the time taken, shown at the end
  std::array<tk::TextBox*, kRoundLength> kai;  // a progress box for each problem
  tk::TextBox& text2;                          // the score and its praise
  tk::CommandButton& quit;
};

struct Program {
  tk::Application& app;
  RandomSource& random;
  SharedState state;
  // What run_guarded() showed after a failure, for the entry point to repeat
  // once the terminal is back; empty after a normal end or a break.
  std::vector<std::string> failure_message;
  // The main window, and the drill window's controls, as the screens hand
  // them over (register_windows); the first call loads its window.
  std::function<tk::Window&()> rekto;
  std::function<DrillControls&()> rektot;
  // Told of every round played; none when no records are kept.
  RoundObserver* round_observer = nullptr;
  // The round in play, as the observer is given it.
  RoundRecord round;
  // When the problem on display was shown, on the toolkit's clock.
  double problem_shown_at = 0.0;
  // Whether the digit keys answer on the drill window's tiles too (--keys).
  bool number_keys = false;
  // Whether the progress boxes are marked ○ (right at the first attempt) and
  // × (missed), beside their colours, for a child who cannot tell those
  // apart (--contrast).
  bool progress_marks = false;
};

// The first two steps of start-up: clears the shared state and loads the
// main window, which shows itself.
void load_start_window(Program& program);

// Start-up: clears the shared state, loads the main window and runs the
// event loop; returns the exit status. Run-time errors propagate.
int start(Program& program);

// start() with the failure paths: a run-time error shows its message and
// the place, waits for a key and gives 255; a break shows "*Break*", waits
// and gives 0. A terminate request (tk::TerminateRequested) passes through.
int run_guarded(Program& program);

}  // namespace drill
