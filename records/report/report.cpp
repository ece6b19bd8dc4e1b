// SPDX-License-Identifier: MIT
#include "records/report/report.h"

#include <unistd.h>

#include <cstring>

#include "records/report/monotonic.h"
#include "records/report/schema.h"
#include "records/report/views.h"
#include "text/encoding.h"

namespace records {

namespace {

// How long a reader waits for a writer's commit.
constexpr double kReadWaitSeconds = 2.0;
constexpr int kFailure = 1;
constexpr int kRefused = 2;

bool is_day(const std::optional<std::string>& day) {
  if (!day) return true;
  if (day->size() != 10) return false;
  for (std::size_t i = 0; i < day->size(); ++i) {
    const char c = (*day)[i];
    if (i == 4 || i == 7 ? c != '-' : c < '0' || c > '9') return false;
  }
  return true;
}

class Reporter {
 public:
  Reporter(const ReportRequest& request, std::FILE* out, std::FILE* err, const std::string& charset)
      : request_(request), out_(out, charset), err_(err, charset) {}

  int run();

 private:
  int nothing_to_show(const char* japanese, const char* english);
  int cannot_read(const Failure& failure);
  int read(const FileMarks& marks);
  int finished();

  const ReportRequest& request_;
  Output out_, err_;
};

// The table says so where it would have stood; with --csv the standard
// error says it, so that a CSV file stays clean.
int Reporter::nothing_to_show(const char* japanese, const char* english) {
  const std::string line =
      std::string(japanese) + " / " + english + ": " + encoding::printable_ascii(request_.path);
  (request_.csv ? err_ : out_).line(line);
  return finished();
}

int Reporter::cannot_read(const Failure& failure) {
  err_.line(failure_line(Failed::Reading, failure, request_.path));
  return kFailure;
}

int Reporter::finished() {
  const int error = out_.flush();
  if (error == 0) return 0;
  err_.line("mokisaru: cannot write to standard output: " + encoding::printable_ascii(std::strerror(error)));
  return kFailure;
}

int Reporter::read(const FileMarks& marks) {
  // A file an older program left in WAL mode, with no WAL beside it, holds
  // every round itself: read as it stands, it needs no -shm, which a
  // reader who may not write the folder could not make, and none is left.
  const bool whole = marks.wal && ::access((request_.path + "-wal").c_str(), F_OK) != 0;
  Database db(request_.path, whole ? Opening::Immutable : Opening::ReadOnly);
  db.wait_until(monotonic_seconds() + kReadWaitSeconds);
  // One snapshot for every query, whatever is written meanwhile.
  db.execute("BEGIN");
  const FileKind kind = kind_of(db);
  if (kind == FileKind::Empty) return nothing_to_show("記録はまだありません", "no records yet");
  if (kind != FileKind::Ours) return cannot_read(failure_of_kind(kind));
  const Selection selection(request_, db.integer("PRAGMA user_version"));
  const Source source{db, request_, selection};
  const bool any = request_.csv ? write_csv(source, out_) : write_text(source, out_);
  if (any) return finished();
  const bool narrowed = request_.pupil || request_.since || request_.until;
  return narrowed ? nothing_to_show("該当する記録はありません", "no records match")
                  : nothing_to_show("記録はまだありません", "no records yet");
}

int Reporter::run() {
  const FileCheck check = check_file(request_.path);
  if (!check.exists) return nothing_to_show("記録はまだありません", "no records yet");
  if (check.failure) return cannot_read(*check.failure);
  if (check.marks.kind == FileKind::Empty) return nothing_to_show("記録はまだありません", "no records yet");
  if (check.marks.kind != FileKind::Ours) return cannot_read(failure_of_kind(check.marks.kind));
  try {
    return read(check.marks);
  } catch (const DatabaseError& error) {
    return cannot_read(error.failure);
  }
}

}  // namespace

int write_report(const ReportRequest& request, std::FILE* out, std::FILE* err) {
  const std::optional<std::string> charset = known_charset(request.charset);
  if (!charset) {
    Output(err, "UTF-8")
        .line("mokisaru: この文字コードでは書けません / unsupported charset: " +
              encoding::printable_ascii(request.charset));
    return kRefused;
  }
  if (!is_day(request.since) || !is_day(request.until)) {
    Output(err, *charset).line("mokisaru: 日付は YYYY-MM-DD で / a date is YYYY-MM-DD");
    return kRefused;
  }
  return Reporter(request, out, err, *charset).run();
}

}  // namespace records
