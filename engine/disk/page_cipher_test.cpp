// The seam through which an enciphered database's pages pass, exercised with a stand-in
// cipher of the tests (the real ciphers come with the encryption work).
#include "engine/disk/page_cipher.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/common/error_code_test_support.h"
#include "engine/common/little_endian.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/disk_test_support.h"
#include "engine/disk/page_types.h"

namespace korvel {
namespace {

using testing::ErrorCode;
using testing::TestFolder;

// XOR with the password's bytes; refuses when told to.
class TestCipher final : public IKRVPageCipher {
 public:
  bool Encrypt(uint8_t algorithm, void* buffer, size_t size, const std::string& password) override {
    // Only enciphering can be made to fail, so pages that are already on disk can still be read
    // back.
    if (failEncrypt) return false;
    return Apply(algorithm, buffer, size, password);
  }
  bool Decrypt(uint8_t algorithm, void* buffer, size_t size, const std::string& password) override {
    return Apply(algorithm, buffer, size, password);
  }
  bool failEncrypt = false;

 private:
  static bool Apply(uint8_t algorithm, void* buffer, size_t size, const std::string& password) {
    auto* b = static_cast<uint8_t*>(buffer);
    // XOR undoes itself, so Encrypt and Decrypt share one routine, and adding the algorithm makes
    // each algorithm number give different bytes.
    for (size_t i = 0; i < size; ++i) b[i] ^= static_cast<uint8_t>(password[i % password.size()] + algorithm);
    return true;
  }
};

class EncipheredFileTest : public ::testing::Test {
 protected:
  std::string Name() const { return dir_.File("db.eda"); }
  void Open(TKRVDiskPageManager& pages, const std::string& password) {
    // The password is passed by reference, so OpenDatabaseFile can hand back the algorithm stored
    // in the file, and it is kept in algorithm_.
    TKRVPassword p{password, 0};
    bool multiUser = false, repair = false, readOnly = false;
    // The cipher is set before opening, because opening an enciphered file without one fails.
    pages.SetCipher(&cipher_);
    pages.OpenDatabaseFile(Name(), p, multiUser, false, repair, readOnly);
    algorithm_ = p.CryptoAlgorithm;
  }

  TestFolder dir_;
  TestCipher cipher_;
  uint8_t algorithm_ = 0;
};

TEST_F(EncipheredFileTest, PagesAreEncipheredOnDiskPlainInTheCacheAndCheckedWhenRead) {
  int32_t pageNo;
  {
    TKRVDiskPageManager pages;
    // Asking for an enciphered database with no cipher set fails with 40407 before anything is
    // created.
    EXPECT_EQ(ErrorCode([&] { pages.CreateDatabaseFile(Name(), {"secret", 5}, 8, 4096); }), 40407)
        << "no cipher: an enciphered file cannot be made";
    pages.SetCipher(&cipher_);
    pages.SetSynchronous(false);
    pages.CreateDatabaseFile(Name(), {"secret", 5}, 8, 4096);
    EXPECT_TRUE(pages.Encrypted());
    {
      TKRVPinnedPage page = pages.AddPage(0, ptTableRecord);
      pageNo = page->PageNo;
      std::memcpy(page->PageData(), "plain text", 10);
    }
    pages.ApplyChanges(0);
    TKRVPinnedPage cached = pages.GetPage(0, pageNo);
    // Enciphering happens on the write to disk, and the copy held in the cache keeps its plain
    // bytes.
    EXPECT_EQ(std::memcmp(cached->PageData(), "plain text", 10), 0) << "the cached page stays plain";
  }
  std::vector<uint8_t> file = testing::ReadBytes(Name());
  const uint8_t* onDisk = file.data() + kFilePrefixSize + size_t(pageNo) * 4096;
  EXPECT_NE(std::memcmp(onDisk + kDiskPageHeaderSize, "plain text", 10), 0);
  // Each enciphered page header records the algorithm used for it, 5 here.
  EXPECT_EQ(onDisk[kPageCipherOffset], 5);
  EXPECT_EQ(onDisk[kPageCrcValidOffset], 0);
  EXPECT_EQ(file[43], kEncryptedMark);

  {
    TKRVDiskPageManager pages;
    // A wrong password is caught when the file is opened (30445), before any page is read.
    EXPECT_EQ(ErrorCode([&] { Open(pages, "wrong"); }), 30445);
  }
  TKRVDiskPageManager pages;
  Open(pages, "secret");
  // The caller asked for algorithm 0, and the algorithm recorded in the file replaces it.
  EXPECT_EQ(algorithm_, 5) << "the file's algorithm wins";
  EXPECT_EQ(std::memcmp(pages.GetPage(0, pageNo)->PageData(), "plain text", 10), 0);
  pages.CloseDatabaseFile();

  // Flips one bit inside the page's enciphered data area, so the data deciphers to bytes whose
  // check no longer matches, and the read fails with 30446.
  file[kFilePrefixSize + size_t(pageNo) * 4096 + 500] ^= 1;
  testing::WriteBytes(Name(), file);
  Open(pages, "secret");
  EXPECT_EQ(ErrorCode([&] { pages.GetPage(0, pageNo); }), 30446);
}

TEST_F(EncipheredFileTest, ACipherThatFailsWritesNothingAndLeavesThePagePlain) {
  TKRVDiskPageManager pages;
  pages.SetCipher(&cipher_);
  pages.SetSynchronous(false);
  pages.CreateDatabaseFile(Name(), {"secret", 0}, 8, 4096);
  int32_t pageNo;
  {
    TKRVPinnedPage page = pages.AddPage(0, ptTableRecord);
    pageNo = page->PageNo;
    std::memcpy(page->PageData(), "plain text", 10);
  }
  const std::vector<uint8_t> before = testing::ReadBytes(Name());
  cipher_.failEncrypt = true;
  // A failed encipherment aborts the commit with 40407.
  EXPECT_EQ(ErrorCode([&] { pages.ApplyChanges(0); }), 40407);
  const std::vector<uint8_t> after = testing::ReadBytes(Name());
  const size_t at = kFilePrefixSize + size_t(pageNo) * 4096;
  EXPECT_TRUE(std::equal(before.begin() + at, before.begin() + at + 4096, after.begin() + at))
      << "the page was not written, in plain or otherwise";
  TKRVPinnedPage page = pages.GetPage(0, pageNo);
  // The page in the cache still holds plain bytes after the failed commit.
  EXPECT_EQ(std::memcmp(page->PageData(), "plain text", 10), 0);
  page.Release();
  // The session's unwritten changes are dropped, so the failed page is not left waiting to be
  // written.
  pages.DiscardChanges(0);
}

}  // namespace
}  // namespace korvel
