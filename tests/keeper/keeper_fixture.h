// SPDX-License-Identifier: MIT
#pragma once
// What the keeper's tests share: a folder of their own where the stand-in
// writer reports what it was given, and the stand-in's orders.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace records::testing {

// Narrow literals are Shift-JIS: UTF-8 text is written u8"...".
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// What one stand-in writer was given.
struct Report {
  std::vector<std::string> header;  // "arg ...", "session-leader 1", "fds 0 1 2 3"
  std::string round;                // the bytes on its standard input
};

class KeeperTest : public ::testing::Test {
 protected:
  KeeperTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mokisaru-keeper-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("STAND_IN_LOG", folder_.c_str(), 1);
  }
  ~KeeperTest() override {
    for (const char* name :
         {"STAND_IN_LOG", "STAND_IN_SAY", "STAND_IN_SLEEP", "STAND_IN_EXIT", "STAND_IN_EARLY"})
      unsetenv(name);
    std::filesystem::remove_all(folder_);
  }

  // The stand-in writers' orders, for those started from now on.
  void order(const char* name, const char* value) { setenv(name, value, 1); }

  // What the stand-ins reported, in no particular order.
  std::vector<Report> reports() const {
    std::vector<Report> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().extension() != ".round") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(file), {}};
      const std::size_t blank = text.find("\n\n");
      Report report{{}, text.substr(blank + 2)};
      for (std::size_t at = 0; at < blank;) {
        const std::size_t end = text.find('\n', at);
        report.header.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      found.push_back(report);
    }
    return found;
  }

  std::string file(const std::string& name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace records::testing
