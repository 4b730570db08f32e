// Test support for the database file: a private folder per test, and the short lock waits
// that keep a refused lock from costing the 90 seconds of the real retry count.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/disk/faulty_file_system.h"

namespace korvel::testing {

class TestFolder {
 public:
  TestFolder() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("krvdisk" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() { std::filesystem::remove_all(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fault plan from its text (the test fails at once on a text that is no plan).
inline TKRVFaultPlan FaultPlan(const std::string& text) {
  TKRVFaultPlan plan;
  std::string error;
  EXPECT_TRUE(TKRVFaultPlan::Parse(text, plan, error)) << text << ": " << error;
  return plan;
}

// Lock waits for tests: a few tries a millisecond apart.
inline constexpr int kTestLockTries = 3;
inline constexpr int kTestLockPauseMs = 1;

}  // namespace korvel::testing
