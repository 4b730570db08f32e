/*
 * Tests the file stream against real files in a fresh directory per test: create, write, read,
 * seek and truncate, a sparse file past 4 GB, the codes and messages of open failures and refused
 * transfers, and copying between a file and a memory stream. SetUp makes the directory with
 * mkdtemp and TearDown removes it with everything in it.
 */
#include "engine/stream/file_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/error_code_test_support.h"
#include "engine/common/exception.h"
#include "engine/common/memory_stream.h"
#include "platform/os/temporary_file.h"

namespace korvel {
namespace {

using testing::ErrorCode;

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = platform::TemporaryFolder() + "/korvel-file-stream-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name.data();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FileStreamTest, CreateWriteReadAndReopen) {
  {
    // The inner scope closes this stream before the file is opened again below.
    TKRVFileStream f(Path("a.dat"), kFileCreate);
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Size(), 11);
    // Five bytes back from an end of 11 is position 6.
    EXPECT_EQ(f.Seek(-5, TKRVSeekOrigin::End), 6);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5);  // a short read at the end
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.Read(buf, 1), 0);
    EXPECT_EQ(f.Seek(-100, TKRVSeekOrigin::Current), 11);  // before the start: unchanged
    f.SetSize(5);
    EXPECT_EQ(f.Position(), 5);  // moved back to the new end
    f.FlushBuffers();
  }
  TKRVFileStream again(Path("a.dat"), kFileOpenRead);
  EXPECT_EQ(again.Size(), 5);
  char buf[5];
  EXPECT_EQ(again.Read(buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(again.Position(), 5);

  // Creating again empties the file.
  TKRVFileStream fresh(Path("a.dat"), kFileCreate);
  EXPECT_EQ(fresh.Size(), 0);
}

TEST_F(FileStreamTest, PositionsBeyondFourGigabytes) {
  TKRVFileStream f(Path("big.dat"), kFileCreate);
  // 5 GB plus 17 lies beyond any 32-bit offset, so positions and sizes must stay 64-bit all the
  // way to pread and pwrite.
  const int64_t far = (int64_t{5} << 30) + 17;  // a sparse file: nothing in between is written
  f.Seek(far, TKRVSeekOrigin::Beginning);
  ASSERT_EQ(f.Write("end", 3), 3);
  EXPECT_EQ(f.Size(), far + 3);
  f.Seek(far + 1, TKRVSeekOrigin::Beginning);
  char buf[2];
  ASSERT_EQ(f.Read(buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "nd");
  f.Seek(far - 4, TKRVSeekOrigin::Beginning);
  char zeros[4] = {1, 1, 1, 1};
  ASSERT_EQ(f.Read(zeros, 4), 4);
  // The hole before the written bytes reads back as zeros.
  EXPECT_EQ(std::memcmp(zeros, "\0\0\0\0", 4), 0);
}

TEST_F(FileStreamTest, OpenAndCreateFailures) {
  struct Case {
    const char* name;
    int mode;
    int code;
    std::string message;
  };
  const Case kCases[] = {
      {"missing.dat", kFileOpenReadWrite | 0x40, 10105, "Cannot open file. FileName = " + Path("missing.dat") + ", Mode = 66"},
      {"no/such/dir.dat", kFileCreate, 10104, "Cannot create file. FileName = " + Path("no/such/dir.dat")},
  };
  for (const Case& c : kCases) {
    try {
      TKRVFileStream f(Path(c.name), c.mode);
      ADD_FAILURE() << c.name;
    } catch (const EKRVException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      // rfind with position 0 is a prefix test, so text after the expected message does not
      // matter.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
  }
}

// A read or write the system refuses is an error that says why, never a short transfer.
TEST_F(FileStreamTest, FailedReadsAndWritesCarryTheSystemsErrorText) {
  {
    TKRVFileStream f(Path("a.dat"), kFileCreate);
    f.Write("abc", 3);
  }
  TKRVFileStream readOnly(Path("a.dat"), kFileOpenRead);
  // A directory opens for reading on Linux; only the read fails, with "Is a directory".
  TKRVFileStream directory(dir_, kFileOpenRead);
  char buf[4];
  struct Case {
    const char* name;
    std::function<void()> transfer;
    std::string message;
  } cases[] = {
      {"a write to a file opened for reading", [&] { readOnly.Write("x", 1); },
       "File operation failed. FileName = " + Path("a.dat") + ", Operation = pwrite, Error = Bad file descriptor"},
      {"a read of a directory", [&] { directory.Read(buf, 4); },
       "File operation failed. FileName = " + dir_ + ", Operation = pread, Error = Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      c.transfer();
      ADD_FAILURE() << c.name;
    } catch (const EKRVException& e) {
      EXPECT_EQ(e.NativeError(), 40103) << c.name;
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
  }
  // The failed write left the position at 0.
  EXPECT_EQ(readOnly.Position(), 0);
  // WriteBuffer gets the exception rather than a short count, so the code stays 40103.
  EXPECT_EQ(ErrorCode([&] { readOnly.WriteBuffer("x", 1); }), 40103);  // not a short write (40001)
}

TEST_F(FileStreamTest, CopiesBetweenFileAndMemory) {
  std::vector<uint8_t> data(250000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  TKRVMemoryStream source;
  source.Write(data.data(), static_cast<int64_t>(data.size()));
  TKRVFileStream f(Path("copy.dat"), kFileCreate);
  std::vector<int> progress;
  f.OnProgress = [&](int p) { progress.push_back(p); };
  // Copies 200000 bytes starting at offset 50000 of the source, as the comparison below checks.
  f.CopyFrom(source, 200000, 50000);  // pieces of 102400 bytes
  EXPECT_EQ(f.Size(), 200000);
  // After the first piece 102400 of 200000 is 51.2 percent, reported as 51; after the second 100,
  // and 100 once more at the end.
  EXPECT_EQ(progress, (std::vector<int>{0, 51, 100, 100}));
  TKRVMemoryStream back;
  f.SaveToStream(back);
  ASSERT_EQ(back.Size(), 200000);
  EXPECT_EQ(std::memcmp(back.Memory(), data.data() + 50000, 200000), 0);
}

}  // namespace
}  // namespace korvel
