// SPDX-License-Identifier: MIT
#include "records/writer/write_rounds.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "records/handover/handover.h"
#include "records/writer/stored_round.h"
#include "text/encoding.h"

namespace records::writer {

namespace {

// Out of the drill's process a wait costs no child anything: another
// writer's transaction is a few milliseconds.
constexpr double kLockWait = 10.0;

const Failure kTooLong{"渡された記録が長すぎます", "the rounds handed over are too long"};
const Failure kBroken{"渡された記録が正しくありません", "a round handed over is malformed"};

// Everything on `fd` to its end, or nothing past `limit` bytes.
std::optional<std::string> read_all(int fd, std::size_t limit, int& error) {
  std::string input;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Set only when read fails: the caller tells that from input over the limit, which returns
      // nothing and leaves error alone.
      error = errno;
      return std::nullopt;
    }
    if (n == 0) return input;
    // Tested before appending, so input never grows past the limit; exactly the limit is accepted.
    // With a limit of 10000 and full reads, 4096 and 8192 pass, and 12288 is refused.
    if (input.size() + static_cast<std::size_t>(n) > limit) return std::nullopt;
    input.append(buffer, static_cast<std::size_t>(n));
  }
}

void write_line(int status_fd, const std::string& shift_jis_line) {
  const std::string line = status_line(shift_jis_line) + '\n';
  // A caller that reads nothing loses the line, never the round.
  (void)!write(status_fd, line.data(), line.size());
}

void report_failure(int status_fd, const Failure& failure, const std::string& shown_path) {
  write_line(status_fd, failure_line(Failed::Keeping, failure, shown_path));
}

}  // namespace

std::string status_line(const std::string& shift_jis_line) {
  return encoding::printable_utf8(encoding::converted(shift_jis_line, "CP932", "UTF-8")
                                      .value_or(encoding::printable_ascii(shift_jis_line)));
}

// Input is read to its end before any round is parsed, so a failed read or input too long saves
// nothing. Empty input writes nothing and returns 0.
int write_rounds(int input_fd, SqliteStore& store, const std::string& account, const std::string& shown_path,
                 int status_fd) {
  int error = 0;
  const std::optional<std::string> input = read_all(input_fd, kMaxInputBytes, error);
  if (!input) {
    report_failure(status_fd, error ? failure_of_errno(error) : kTooLong, shown_path);
    return 1;
  }
  int status = 0;
  // rest is a view into input, which must stay unchanged while the loop runs.
  for (std::string_view rest = *input; !rest.empty();) {
    const auto read = handover::read_round(rest);
    if (!read) {
      report_failure(status_fd, kBroken, shown_path);
      // Without a parsed round there is no consumed length to find the next one by, so the loop
      // stops; rounds already saved stay saved.
      return 1;
    }
    rest.remove_prefix(read->consumed);
    // One round per call makes one transaction each, with its own wait of up to kLockWait.
    const SaveResult saved = store.add({stored_round(read->round, account)}, kLockWait);
    if (saved.outcome != SaveResult::Outcome::Saved) {
      write_line(status_fd, saved.message);
      // The loop goes on: if the second of three rounds fails, the third is still tried, and the
      // result stays 1.
      status = 1;
    }
  }
  return status;
}

}  // namespace records::writer
