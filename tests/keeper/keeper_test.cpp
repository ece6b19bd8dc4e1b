// SPDX-License-Identifier: MIT
// The keeper against a stand-in writer: what each writer is given and how,
// what the exit waits for and what it says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "keeper_fixture.h"
#include "records/keeper/keeper.h"

namespace records {
namespace {

using testing::KeeperTest;
using testing::utf8;

double monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

drill::RoundRecord finished_round() {
  drill::RoundRecord round{
      .set_caption = "５までのたしざん", .finished = true, .elapsed_seconds = 12, .score = 100};
  // The leading space is not in the form: this problem is read back as "problem 1+1 1 0 0 1 1".
  for (int i = 0; i < 10; ++i) round.problems.push_back({.text = " 1+1", .answered = true, .seconds = 1.0});
  return round;
}

class Keeper : public KeeperTest {
 protected:
  RecordKeeper keeper_for(std::optional<Place> place, std::string writer = STAND_IN_WRITER) {
    return RecordKeeper(std::move(place), utf8(u8"たろう"), std::move(writer));
  }
  const Place own_file{Place::Kind::OwnFile, "/home/taro/.local/share/mokisaru/records.sqlite"};
};

// The first round is started by hand_over(); the second is left for finish(), which must start its
// writer as well as wait for it.
TEST_F(Keeper, EachRoundGoesToAWriterOfItsOwnInItsOwnSessionHoldingOnlyItsPipes) {
  RecordKeeper keeper = keeper_for(own_file);
  keeper.round_started();
  keeper.round_ended(finished_round());
  EXPECT_TRUE(reports().empty()) << "nothing is started while an input event is handled";
  keeper.hand_over();
  keeper.round_started();
  keeper.round_ended({.set_caption = "６までのひきざん", .problems = {{.text = " 6-1", .wrong_answers = 1}}});
  EXPECT_TRUE(keeper.finish().empty());

  const std::vector<testing::Report> got = reports();
  ASSERT_EQ(got.size(), 2u);
  for (const testing::Report& report : got) {
    EXPECT_EQ(report.header,
              (std::vector<std::string>{"arg write", "arg --records=" + own_file.value, "arg --own-folder",
                                        "session-leader 1", "fds 0 1 2 3"}));
    EXPECT_TRUE(report.round.starts_with("mokisaru-round 1\nstarted ")) << report.round;
  }
  // Two writers run side by side, so their reports may come in either order; the finished line
  // tells which is which.
  const bool first_is_finished = got[0].round.find("finished 1") != std::string::npos;
  const std::string& finished = got[first_is_finished ? 0 : 1].round;
  const std::string& cut_short = got[first_is_finished ? 1 : 0].round;
  EXPECT_NE(finished.find(utf8(u8"name たろう\nset ５までのたしざん\nfinished 1\nseconds 12\nscore 100\n"
                               u8"problem 1+1 1 0 0 1 1\n")),
            std::string::npos)
      << finished;
  // Matching through to the end shows that no seconds or score line follows finished 0, and that a
  // problem without an answer has a dash for its time.
  EXPECT_TRUE(cut_short.ends_with(utf8(u8"set ６までのひきざん\nfinished 0\nproblem 6-1 0 1 0 0 -\nend\n")))
      << cut_short;
}

TEST_F(Keeper, AClassIsNamedToTheWriterByItsNameAlone) {
  RecordKeeper keeper = keeper_for(Place{Place::Kind::Class, "ichinen-1"});
  keeper.round_ended(finished_round());
  EXPECT_TRUE(keeper.finish().empty());
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].header[1], "arg --class=ichinen-1");
}

// Each failure costs the drill nothing but its line at exit, said once
// however many rounds it cost, and printable whatever the writer wrote.
TEST_F(Keeper, AWritersFailureIsOneLineAtExit) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> orders;
    std::string writer;
    std::string line;
  };
  // The table below keeps said.c_str(), so this string must outlive it.
  const std::string said = utf8(u8"記録を残せませんでした / the round could not be recorded: disk full");
  // In the control bytes case ESC, BEL and U+009B become one question mark each, though U+009B is
  // two bytes in UTF-8. Its literal is split because \x9b with a 2 right after it would be read as
  // a longer hex escape.
  const Case cases[] = {
      {"a line said on the status pipe",
       {{"STAND_IN_SAY", said.c_str()}, {"STAND_IN_EXIT", "1"}},
       STAND_IN_WRITER,
       said},
      {"its control bytes made harmless",
       {{"STAND_IN_SAY",
         "\x1b]0;owned\x07 \xc2\x9b"
         "2J"}},
       STAND_IN_WRITER,
       "?]0;owned? ?2J"},
      {"an end with no word",
       {{"STAND_IN_EXIT", "3"}},
       STAND_IN_WRITER,
       utf8(u8"記録を残せませんでした / the round could not be recorded: the writer ended with status 3")},
      {"gone before reading the round",
       {{"STAND_IN_EARLY", "1"}, {"STAND_IN_EXIT", "4"}},
       STAND_IN_WRITER,
       utf8(u8"記録を残せませんでした / the round could not be recorded: the writer ended with status 4")},
      {"no writer there",
       {},
       file("missing/mokisaru-records"),
       utf8(u8"記録を残せませんでした / the round could not be recorded: cannot start ") +
           file("missing/mokisaru-records") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, value] : c.orders) order(name, value);
    RecordKeeper keeper = keeper_for(own_file, c.writer);
    keeper.round_ended(finished_round());
    keeper.hand_over();
    // A second failing round, left for finish() to start, so that the count below can show two
    // equal failures giving one line.
    keeper.round_ended(finished_round());
    const std::vector<std::string> lines = keeper.finish();
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines.back(), c.line) << c.what;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << c.what;
    // An order left set would carry over: with STAND_IN_SAY still there, the case of a bare exit
    // status would not be tested.
    for (const auto& [name, value] : c.orders) unsetenv(name);
  }
}

// A writer gone before its round was written, or a pipe that cannot take
// the round at once: a failure, never a wait or a signal that ends the drill.
TEST(WriteAtOnce, NeitherBlocksNorRaisesSigpipe) {
  int gone[2], full[2];
  ASSERT_EQ(pipe2(gone, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(full, O_NONBLOCK), 0);
  // With no reader left, a plain write would raise SIGPIPE, which by default ends the process.
  close(gone[0]);
  EXPECT_FALSE(write_at_once(gone[1], "mokisaru-round 1\n"));
  EXPECT_EQ(errno, EPIPE);
  sigset_t pending;
  // A SIGPIPE that was only blocked during the write would still be pending here, and strike once
  // unblocked.
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  EXPECT_TRUE(write_at_once(full[1], "mokisaru-round 1\n"));
  // The pipe already holds 17 bytes, so a text of its whole capacity cannot fit: of 65536, at most
  // 65519 could go in. full[0] stays open, so the failure is for lack of room.
  const std::string big(static_cast<std::size_t>(fcntl(full[1], F_GETPIPE_SZ)), 'x');
  EXPECT_FALSE(write_at_once(full[1], big)) << "a short write is a failure";
  for (const int fd : {gone[1], full[0], full[1]}) close(fd);
}

TEST_F(Keeper, TheExitWaitsNoLongerThanItsBoundForAWriterAtWork) {
  order("STAND_IN_SLEEP", "5");
  RecordKeeper keeper = keeper_for(own_file);
  keeper.round_ended(finished_round());
  const double begun = monotonic_now();
  // The writer sleeps well past the 0.3 s allowed; being still at work is no failure, so no line
  // is returned.
  EXPECT_TRUE(keeper.finish(0.3).empty());
  const double waited = monotonic_now() - begun;
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 0.6);
  ASSERT_EQ(reports().size(), 1u) << "the writer has its round and goes on alone";
}

TEST_F(Keeper, WithNoHomeNoWriterIsStartedAndTheExitSaysSo) {
  RecordKeeper keeper = keeper_for(std::nullopt);
  keeper.round_ended(finished_round());
  keeper.hand_over();
  EXPECT_EQ(keeper.finish(),
            std::vector<std::string>{
                utf8(u8"記録を残せませんでした / the rounds were not recorded: no absolute HOME or "
                     u8"XDG_DATA_HOME to keep them in")});
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace records
