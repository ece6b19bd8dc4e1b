// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "drill_session.h"

namespace drill {
namespace {

// Screen cells the scripted runs click: the main window's end button and
// menu, the drill window's end button.
constexpr int kMainQuitRow = 19, kMainQuitCol = 60;
constexpr int kMenuBarRow = 3, kAdditionsTitleCol = 21;
constexpr int kFirstItemRow = 5, kItemCol = 22;
constexpr int kDrillQuitRow = 20, kDrillQuitCol = 60;

// A random generator that fails when a round is drawn.
class FailingRandom : public RandomSource {
 public:
  // The failure comes in as a callable, so each case picks its own exception type and the class
  // stays the same.
  explicit FailingRandom(std::function<void()> fail) : fail_(std::move(fail)) {}
  // Seeding does nothing, so the failure comes from the first draw and not before it.
  void seed(double) override {}
  double next() override {
    // Expected to throw; the return below is reached only if the callable comes back.
    fail_();
    return 0.0;
  }

 private:
  std::function<void()> fail_;
};

using testing::DrillSession;

// The runs here start the program themselves, their input queued first.
void queue_first_additions(DrillSession& run) {
  // The title click must come before the item click, as the queue is played in order and the item
  // is picked from the opened menu.
  run.backend.queue_click(kMenuBarRow, kAdditionsTitleCol);
  run.backend.queue_click(kFirstItemRow, kItemCol);
}

// Line `i` of a final message, which starts at the top left of the
// windows' area.
std::string message_line(const DrillSession& run, int i) {
  const tk::Rect area = run.app.content_area();
  const std::string row = run.row(area.top + i);
  const auto left = static_cast<std::size_t>(area.left);
  // The cells left of the area must be blanks. That also lets the column count serve as a byte
  // offset into the row, since each blank is one byte.
  EXPECT_EQ(row.substr(0, left), std::string(left, ' ')) << "nothing left of the area";
  const std::string text = row.substr(left);
  // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the line comes
  // back empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(StartUp, TheEndButtonEndsTheProgramWithStatusZero) {
  const struct {
    const char* before;
    int drill_clicks;  // rounds started and left first
  } cases[] = {{"no round", 0}, {"a round left", 1}, {"two rounds left", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    // The program is not started yet, so all input can be queued before run_guarded plays it
    // through to the end.
    DrillSession run({.started = false});
    for (int i = 0; i < c.drill_clicks; ++i) {
      queue_first_additions(run);
      run.backend.queue_click(kDrillQuitRow, kDrillQuitCol);
    }
    // Queued last, after each round has been started and left again, because this click ends the
    // program.
    run.backend.queue_click(kMainQuitRow, kMainQuitCol);
    EXPECT_EQ(run_guarded(run.program), 0);
    EXPECT_TRUE(run.app.ended());
    EXPECT_FALSE(run.app.window("Rekto").visible());
    EXPECT_FALSE(run.backend.pending());
    // A normal end shows no message and so waits for no key.
    EXPECT_EQ(run.backend.key_waits(), 0);
    EXPECT_TRUE(run.program.failure_message.empty());
  }
}

TEST(StartUp, StartClearsTheSharedStateAndShowsTheMainWindow) {
  DrillSession run({.started = false});
  // Values other than the cleared ones go in first; otherwise the checks below would pass even if
  // start cleared nothing.
  run.program.state.kaisuu = 3;
  run.program.state.kigou = "+";
  run.backend.queue_click(kMainQuitRow, kMainQuitCol);
  EXPECT_EQ(start(run.program), 0);
  EXPECT_EQ(run.program.state.kaisuu, 0);
  EXPECT_EQ(run.program.state.kigou, "");
  EXPECT_FALSE(run.app.is_loaded("Rektot")) << "the drill window waits for its first use";
}

TEST(StartUp, FailuresEndWithTheirMessageAndAKeyWait) {
  const struct {
    const char* what;
    std::function<void()> fail;
    std::vector<std::string> screen;
  } cases[] = {
      {"run-time error",
       [] { throw mokisaru::RuntimeError(6, "オーバーフローしました", "junbi"); },
       {"オーバーフローしました", "ばしょ: junbi", "何かキーを押してください"}},
      {"memory",
       [] { throw std::bad_alloc(); },
       {"メモリが不足です", "ばしょ: ふめい", "何かキーを押してください"}},
      {"fault",
       [] { throw std::logic_error("bad state"); },
       {"予期しないエラーが起きました", "bad state", "何かキーを押してください"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the session, which is given a pointer to it, so that it is destroyed after
    // the session.
    FailingRandom random(c.fail);
    DrillSession run({.random = &random, .started = false});
    // The failure needs a round to be drawn, so the clicks that start one are queued; no quit
    // click follows, since the error itself ends the run.
    queue_first_additions(run);
    EXPECT_EQ(run_guarded(run.program), 255);
    EXPECT_EQ(run.backend.key_waits(), 1);
    std::vector<std::string> shown;
    // Reads one line more than the message has: for three lines, indexes 0 to 3. The empty entry
    // added to the expected lines then proves that nothing is shown below the message.
    for (std::size_t i = 0; i <= c.screen.size(); ++i)
      shown.push_back(message_line(run, static_cast<int>(i)));
    std::vector<std::string> expected = c.screen;
    expected.emplace_back();
    EXPECT_EQ(shown, expected);
    // The last screen line, the prompt for a key, is left out of the stored message: three lines
    // on screen leave two here.
    EXPECT_EQ(run.program.failure_message, std::vector<std::string>(c.screen.begin(), c.screen.end() - 1))
        << "for the entry point to repeat";
  }
}

// A break shows a message and waits for a key as a failure does, but counts as a normal end: the
// status is 0 and no failure message is kept.
TEST(StartUp, TheBreakKeyEndsWithStatusZero) {
  DrillSession run({.started = false});
  run.backend.queue(tk::Event::break_request());
  EXPECT_EQ(run_guarded(run.program), 0);
  EXPECT_EQ(message_line(run, 0), "*Break*");
  EXPECT_EQ(message_line(run, 1), "何かキーを押してください");
  EXPECT_EQ(run.backend.key_waits(), 1);
  EXPECT_TRUE(run.program.failure_message.empty());
}

// A terminate request ends the program by its signal wherever it comes:
// also while the break message or a run-time error waits for its key.
TEST(StartUp, ATerminateRequestIsLeftToTheEntryPoint) {
  FailingRandom failing([] { throw mokisaru::RuntimeError(6, "オーバーフローしました", "junbi"); });
  const struct {
    const char* when;
    RandomSource* random;
    std::vector<tk::Event> before;
    int key_waits;
  } cases[] = {
      {"running", nullptr, {}, 0},
      {"at the break message", nullptr, {tk::Event::break_request()}, 1},
      {"at a run-time error", &failing, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    DrillSession run({.random = c.random, .started = false});
    // Only the run-time error case starts a round; the other two need no draw.
    if (c.random != nullptr) queue_first_additions(run);
    for (const tk::Event& e : c.before) run.backend.queue(e);
    // Queued after everything else, so in the last two cases it arrives while the message is
    // waiting for its key.
    run.backend.queue(tk::Event::terminate_request(15));
    // The request passes through run_guarded as an exception instead of becoming a status.
    EXPECT_THROW(run_guarded(run.program), tk::TerminateRequested);
    // A wait cut short by the request still counts as one.
    EXPECT_EQ(run.backend.key_waits(), c.key_waits);
  }
}

}  // namespace
}  // namespace drill
