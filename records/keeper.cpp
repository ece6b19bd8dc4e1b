#include "records/keeper.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "records/monotonic.h"
#include "records/text.h"

namespace records {

namespace {

// Of the bound, what is kept for the write itself once the lock is taken,
// and for a machine busy with other work.
constexpr double kWriteAllowance = 0.025;
// At exit the terminal is back: a writer that holds the file is waited for.
constexpr double kExitLockWait = 5.0;

// Local time, ISO 8601 with the offset: 2026-12-21T10:15:03+09:00.
std::string local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  if (iso.size() == 24) iso.insert(22, ":");  // +0900 -> +09:00
  return iso;
}

std::string utf8_or_printable(std::string_view text) {
  return converted(text, "UTF-8", "UTF-8").value_or(printable_ascii(text));
}

// The login name of the user; the user's number when there is none.
std::string login_name() {
  char name[LOGIN_NAME_MAX + 1];
  if (getlogin_r(name, sizeof name) == 0) return utf8_or_printable(name);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
    return utf8_or_printable(found->pw_name);
  }
  return "uid " + std::to_string(getuid());
}

// " 7-5" as the bank holds it: "7-5".
std::string fact(const std::string& text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

Round stored(const drill::RoundRecord& record, std::time_t started, const std::string& pupil) {
  Round round{
      .started = local_time(started),
      .pupil = pupil,
      .problem_set =
          converted(record.set_caption, "CP932", "UTF-8").value_or(printable_ascii(record.set_caption)),
      .finished = record.finished,
      .seconds = record.elapsed_seconds,
      .score = record.score,
  };
  for (const drill::ProblemRecord& problem : record.problems) {
    round.problems.push_back({
        .text = fact(problem.text),
        .first_attempt_right = problem.right_first_time(),
        .wrong_answers = problem.wrong_answers,
        .skipped = problem.skipped,
        .answered = problem.answered,
    });
  }
  return round;
}

}  // namespace

Place default_place() {
  // As the XDG base directories have it: a relative path does not count.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (data_home && data_home[0] == '/') {
    folder = data_home;
  } else if (home && home[0] != '\0') {
    folder = std::string(home) + "/.local/share";
  } else {
    return {"", true};
  }
  return {folder + "/mokisaru/records.sqlite", true};
}

RecordKeeper::RecordKeeper(Place place, std::optional<std::string> pupil, Loader load)
    : place_(std::move(place)), pupil_(std::move(pupil)), load_(std::move(load)) {}

RecordKeeper::~RecordKeeper() = default;

void RecordKeeper::round_started() { started_ = std::time(nullptr); }

void RecordKeeper::round_ended(const drill::RoundRecord& round) { unsaved_.push_back({round, started_}); }

void RecordKeeper::save_during_play() {
  if (unsaved_.empty()) return;
  const double begun = monotonic_seconds();
  if (!open_store()) return;
  save(kInputWaitBound - kWriteAllowance - (monotonic_seconds() - begun));
}

std::optional<std::string> RecordKeeper::finish() {
  if (!unsaved_.empty() && open_store()) save(kExitLockWait);
  store_.reset();
  if (unsaved_.empty()) return std::nullopt;
  return failure_;
}

bool RecordKeeper::open_store() {
  if (store_) return true;
  if (place_.path.empty()) {
    fail({"記録の置き場所がありません", "HOME is not set"});
    return false;
  }
  Failure failure;
  const Module* module = load_(failure);
  if (module) store_ = module->open_store(place_.path, place_.own_folder);
  if (!store_) fail(module ? Failure{"メモリが不足です", "out of memory"} : failure);
  return store_ != nullptr;
}

void RecordKeeper::save(double lock_wait) {
  const SaveResult result = store_->save(stored_rounds(), lock_wait);
  if (result.outcome == SaveResult::Outcome::Saved) {
    unsaved_.clear();
  } else {
    failure_ = result.message;
  }
}

std::vector<Round> RecordKeeper::stored_rounds() {
  if (!pupil_) pupil_ = login_name();
  std::vector<Round> rounds;
  for (const Ended& ended : unsaved_) rounds.push_back(stored(ended.round, ended.started, *pupil_));
  return rounds;
}

void RecordKeeper::fail(const Failure& failure) {
  failure_ = failure_line(Failed::Keeping, failure, place_.path);
}

}  // namespace records
