// SPDX-License-Identifier: MIT
#include "core/program.h"

#include <cmath>
#include <new>

namespace drill {

namespace {

constexpr const char* kPressAnyKey = "何かキーを押してください";
constexpr int kFailureStatus = 255;

int fail(Program& program, std::vector<std::string> lines) {
  lines.emplace_back(kPressAnyKey);
  program.app.show_final_message(lines);
  lines.pop_back();
  program.failure_message = std::move(lines);
  return kFailureStatus;
}

}  // namespace

void StandardRandom::seed(double seconds_since_midnight) {
  // Hundredths of a second since midnight: a new seed for every round.
  engine_.seed(static_cast<std::mt19937::result_type>(seconds_since_midnight * 100.0 + 0.5));
}

double StandardRandom::next() {
  // The distribution may round up to its bound; a draw must stay below 1.
  const double r = uniform_(engine_);
  return r < 1.0 ? r : std::nextafter(1.0, 0.0);
}

void load_start_window(Program& program) {
  program.state = SharedState{};
  program.rekto();
}

int start(Program& program) {
  load_start_window(program);
  return program.app.run();
}

int run_guarded(Program& program) {
  try {
    return start(program);
  } catch (const mokisaru::RuntimeError& error) {
    return fail(program, {error.message(), "ばしょ: " + error.place()});
  } catch (const tk::BreakRequested&) {
    program.app.show_final_message({"*Break*", kPressAnyKey});
    return 0;
  } catch (const std::bad_alloc&) {
    // Memory runs out wherever something is made: no routine can be named.
    return fail(program, {"メモリが不足です", "ばしょ: ふめい"});
  } catch (const std::exception& error) {
    return fail(program, {"予期しないエラーが起きました", error.what()});
  }
}

}  // namespace drill
