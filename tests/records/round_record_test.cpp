// SPDX-License-Identifier: MIT
// The record a round leaves, as the drill plays it on the headless backend
// and the keeper writes it, read back from the file field by field.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "records/recording_backend.h"
#include "records_fixture.h"
#include "tests/drill/drill_session.h"

namespace records {
namespace {

using drill::testing::DrillSession;
using drill::testing::kFirstAdditionAnswers;
using testing::linked_module;
using testing::rows;
using testing::TempFolder;
using testing::utf8;

// Plays rounds of the drill in a headless session and compares what reaches the SQLite file with
// literal rows. The fixture attaches one RecordKeeper as the program's round observer; the keeper
// hears of each round as the drill runs, and save_during_play() puts the rounds in the file, so
// rows are read only after that call. The last test wraps the keeper's store in one that notes the
// screen at each save, and lets RecordingBackend::wait_event() set off the save instead of a
// direct call.
constexpr char kProblems[] =
    "SELECT position, problem, first_attempt_right, wrong_answers, skipped, answered FROM problems"
    " ORDER BY round, position";

// Member order matters: the path needs the folder, the keeper needs the path, and the drill,
// declared last, is destroyed first, so its program never outlives the observer it points to.
class RoundRecord : public ::testing::Test {
 protected:
  RoundRecord() { drill.program.round_observer = &keeper; }

  // The tile that answers problem `i` of the additions up to 5, and one
  // that does not.
  void answer_right(int i) { drill.click_tile(kFirstAdditionAnswers[i] - 1); }
  // The right tile has index answer - 1, so answer % 10 is the one after it, wrapping at the end:
  // for 1+1 the right index is 1 and this presses 2, while an answer of 10 would press 0.
  void answer_wrong(int i) { drill.click_tile(kFirstAdditionAnswers[i] % 10); }

  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  RecordKeeper keeper{{path, false}, utf8(u8"たろう"), linked_module};
  DrillSession drill;
};

TEST_F(RoundRecord, AFinishedRoundIsKeptFieldByField) {
  drill.clock.set(36000.5);
  const std::time_t before = std::time(nullptr);
  drill.choose_first_additions();
  drill.click_start();
  answer_wrong(0);
  answer_wrong(0);
  answer_right(0);
  drill.click_start();
  drill.click_start();  // the second problem skipped
  answer_right(2);
  // Two quick presses on one tile are a double click: one answer.
  drill.click_start();
  // The same wrong tile answer_wrong(3) would press, index 4 for 1+3. Both clicks are queued
  // before run(), so they are handled together, and row 4 below counts one wrong answer, not two.
  const tk::Rect tile = drill.drill_control("lblkotae", kFirstAdditionAnswers[3] % 10).screen_rect();
  drill.backend.queue_click(tile.top + 1, tile.left + 2);
  drill.backend.queue_click(tile.top + 1, tile.left + 2);
  drill.run();
  answer_right(3);
  for (int i = 4; i < 10; ++i) {
    drill.click_start();
    answer_right(i);
  }
  answer_wrong(9);  // after the results: nothing to record
  keeper.save_during_play();

  const std::vector<std::string> round =
      rows(path, "SELECT started, pupil, problem_set, finished, seconds, score FROM rounds");
  ASSERT_EQ(round.size(), 1u);
  std::smatch started;
  // Asserted, because the groups are read next. The first group takes the start time with its
  // offset, the second all the other columns.
  ASSERT_TRUE(std::regex_match(round[0], started,
                               std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)\|(.*))")))
      << round[0];
  // Problems 1, 2 and 4 were not right at the first attempt, which leaves seven of ten and a score
  // of 70.
  EXPECT_EQ(started[2], utf8(u8"たろう|５までのたしざん|1|12|70"));
  std::tm local{};
  localtime_r(&before, &local);
  char day[11];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  EXPECT_EQ(round[0].substr(0, 10), day);

  EXPECT_EQ(rows(path, kProblems), (std::vector<std::string>{
                                       "1|1+1|0|2|0|1",
                                       "2|1+2|0|0|1|0",
                                       "3|2+1|1|0|0|1",
                                       "4|1+3|0|1|0|1",
                                       "5|2+2|1|0|0|1",
                                       "6|3+1|1|0|0|1",
                                       "7|1+4|1|0|0|1",
                                       "8|2+3|1|0|0|1",
                                       "9|3+2|1|0|0|1",
                                       "10|4+1|1|0|0|1",
                                   }));
  EXPECT_NE(drill.row(11).find("１２びょう"), std::string::npos) << "the time as shown";
  EXPECT_EQ(drill.program.state.seikai, 7) << "the score counts what the record calls right first time";
}

TEST_F(RoundRecord, ARoundLeftBeforeItsResultsIsKeptUnfinished) {
  drill.choose_first_additions();
  drill.click_start();
  answer_right(0);
  drill.click_start();
  answer_wrong(1);
  // Quitting is what ends this round: problem 2 stays neither skipped nor answered, with its one
  // wrong answer kept, and the eight problems never reached get no rows.
  drill.click_drill_quit();
  // A round left before its first problem leaves nothing.
  drill.choose_first_additions();
  drill.click_drill_quit();
  keeper.save_during_play();

  EXPECT_EQ(rows(path, "SELECT pupil, problem_set, finished, seconds, score FROM rounds"),
            std::vector<std::string>{utf8(u8"たろう|５までのたしざん|0|NULL|NULL")});
  EXPECT_EQ(rows(path, kProblems), (std::vector<std::string>{"1|1+1|1|0|0|1", "2|1+2|0|1|0|0"}));
}

TEST_F(RoundRecord, EveryRoundIsKeptOnceAndInOrder) {
  for (int round = 0; round < 3; ++round) {
    drill.choose_first_additions();
    // The list names the problems to get wrong: empty gives 100, {0} gives 90, and {0, 0} gives 90
    // again, since a second slip at the same problem takes nothing more off.
    drill.play_first_additions(std::vector<int>(static_cast<std::size_t>(round), 0));
    drill.click_drill_quit();
  }
  keeper.save_during_play();
  EXPECT_EQ(rows(path, "SELECT id, score FROM rounds"), (std::vector<std::string>{"1|100", "2|90", "3|90"}));
}

// The keeper's store, seen from the outside: what was on the screen when a
// save began.
class WatchedStore final : public Store {
 public:
  WatchedStore(std::unique_ptr<Store> store, const tk::HeadlessBackend& screen,
               std::vector<std::string>& seen)
      : store_(std::move(store)), screen_(screen), seen_(seen) {}
  // Notes the screen before passing the save on, so what is seen is the frame as it stood when the
  // save began, whatever the save returns.
  SaveResult save(const std::vector<EndedRound>& rounds, double lock_wait) override {
    seen_.push_back(screen_.frame().row_text(20));
    return store_->save(rounds, lock_wait);
  }

 private:
  std::unique_ptr<Store> store_;
  const tk::HeadlessBackend& screen_;
  std::vector<std::string>& seen_;
};

TEST(RecordingBackend, WritesOnceTheFrameWithTheResultsHasGoneOutAndBeforeInputIsAwaited) {
  TempFolder folder;
  DrillSession drill;
  // The module's open function captures nothing, so what it uses from this test has to be static.
  static std::vector<std::string> seen;
  static const tk::HeadlessBackend* screen = &drill.backend;
  static const Module watched{
      [](const std::string& path, bool own_folder, const std::optional<std::string>& pupil) {
        Failure unused;
        return std::unique_ptr<Store>(std::make_unique<WatchedStore>(
            linked_module(unused)->open_store(path, own_folder, pupil), *screen, seen));
      },
      nullptr,
  };
  RecordKeeper keeper({folder.file("records.sqlite"), false}, utf8(u8"はなこ"),
                      [](Failure&) { return &watched; });
  RecordingBackend recording(drill.backend, keeper);
  drill.program.round_observer = &keeper;

  drill.choose_first_additions();
  drill.play_first_additions();
  EXPECT_TRUE(seen.empty()) << "nothing is written while the answer is handled";
  // Queued beforehand so that wait_event() has something to return once the save is done.
  drill.backend.queue_end();
  EXPECT_EQ(recording.wait_event().type, tk::Event::Type::Terminate);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("１００てん"), std::string::npos) << seen[0];
  EXPECT_EQ(rows(folder.file("records.sqlite"), "SELECT pupil, score FROM rounds"),
            std::vector<std::string>{utf8(u8"はなこ|100")});
}

}  // namespace
}  // namespace records
