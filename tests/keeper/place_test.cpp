// SPDX-License-Identifier: MIT
// Where the writer is told to keep the rounds: always an absolute path, as
// it takes no other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "records/keeper/place.h"

namespace records {
namespace {

TEST(NamedFile, ARelativePathIsTakenFromTheFolderTheProgramStartedIn) {
  char* folder = getcwd(nullptr, 0);
  ASSERT_NE(folder, nullptr);
  const std::string here = folder;
  std::free(folder);
  const struct {
    const char* given;
    std::string kept;
  } cases[] = {
      {"/srv/ichinen/records.sqlite", "/srv/ichinen/records.sqlite"},
      {"class.sqlite", here + "/class.sqlite"},
      {"../records/class.sqlite", here + "/../records/class.sqlite"},
  };
  for (const auto& c : cases) {
    const Place place = named_file(c.given);
    EXPECT_EQ(place.kind, Place::Kind::File) << c.given;
    EXPECT_EQ(place.writer_arguments(), std::vector<std::string>{"--records=" + c.kept}) << c.given;
  }
}

}  // namespace
}  // namespace records
