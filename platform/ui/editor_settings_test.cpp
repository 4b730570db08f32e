// The editor's settings: the login word kept only as a salted PBKDF2 hash and checked
// exactly, a missing or empty setting letting nobody in, and the file written with mode
// 0600 and refused when others can read it.
#include "platform/ui/editor_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/common/exception.h"

namespace platform {
namespace {

TEST(LoginPassword, OnlyTheExactWordMatches) {
  const std::string stored = HashLoginPassword("kalem");
  EXPECT_EQ(stored.find("kalem"), std::string::npos);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$100000$", 0), 0u) << stored;
  EXPECT_NE(HashLoginPassword("kalem"), stored) << "each hash has its own salt";
  struct Case {
    const char* Answer;
    bool Enters;
  };
  const Case cases[] = {{"kalem", true}, {"KALEM", false}, {"kalem ", false}, {"", false}, {"kale", false}};
  for (const Case& c : cases) EXPECT_EQ(VerifyLoginPassword(stored, c.Answer), c.Enters) << '"' << c.Answer << '"';
}

TEST(LoginPassword, AMissingEmptyOrDamagedSettingLetsNobodyIn) {
  const std::string empty = HashLoginPassword("");
  const char* stored[] = {"", "kalem", "pbkdf2-sha256$0$AAAA$AAAA", "pbkdf2-sha256$1$!!$??", "md5$1$a$b"};
  for (const char* s : stored) {
    EXPECT_FALSE(VerifyLoginPassword(s, "")) << s;
    EXPECT_FALSE(VerifyLoginPassword(s, "kalem")) << s;
  }
  // A hash of the empty word is a real setting; it still only matches the empty word.
  EXPECT_FALSE(VerifyLoginPassword(empty, "x"));
}

TEST(EditorSettingsFile, WrittenWithMode0600AndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/Dadiriz/Dadiriz.conf");
  EXPECT_TRUE(ReadEditorSettings(path).LoginPasswordHash.empty()) << "a missing file gives empty settings";
  TEditorSettings settings{HashLoginPassword("kalem"), "12,34;56 \"78\""};
  WriteEditorSettings(path, settings);
  struct stat status {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const TEditorSettings back = ReadEditorSettings(path);
  EXPECT_EQ(back.DatabasePassword, settings.DatabasePassword);
  EXPECT_TRUE(VerifyLoginPassword(back.LoginPasswordHash, "kalem"));
}

TEST(EditorSettingsFile, AFileOthersCanReadIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/Dadiriz.conf");
  WriteEditorSettings(path, {HashLoginPassword("kalem"), "12345678"});
  ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0644), 0);
  try {
    ReadEditorSettings(path);
    FAIL() << "a group- or world-readable settings file was read";
  } catch (const korvel::EKRVException& error) {
    EXPECT_EQ(error.NativeError(), 40702);
  }
}

}  // namespace
}  // namespace platform
