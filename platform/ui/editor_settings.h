// The question editor's two settings, kept in an INI file of mode 0600 (by default
// ~/.config/Dadiriz/Dadiriz.conf, the folder taken from XDG_CONFIG_HOME as usual), group
// [Settings]:
//   LoginPasswordHash  the login word as "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt
//                      and hash in base64; PBKDF2-HMAC-SHA256 with a random 16-byte salt);
//                      the word itself is never stored
//   DatabasePassword   the database password, handed to the database component as it is
//
// The editor lets nobody in while the hash is missing or empty (the answer to an empty
// prompt is not a password), and compares in constant time. velimora-setup writes the
// file; a file other users can read is refused (40702), and writing replaces the file
// atomically with one made with mode 0600 from the start (40701 when it cannot).
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

struct TEditorSettings {
  std::string LoginPasswordHash;
  std::string DatabasePassword;
};

inline constexpr int kLoginPasswordIterations = 100000;

// The stored form of `password` with a fresh random salt.
std::string HashLoginPassword(std::string_view password, int iterations = kLoginPasswordIterations);

// Whether `answer` is the word `stored` was made from (case-sensitive). A missing, empty or
// malformed stored value matches nothing.
bool VerifyLoginPassword(std::string_view stored, std::string_view answer);

// The settings file of the user running the program.
QString DefaultEditorSettingsPath();

// The settings in `path`; both empty when the file does not exist.
TEditorSettings ReadEditorSettings(const QString& path);
void WriteEditorSettings(const QString& path, const TEditorSettings& settings);

// How a teacher sets the login word (shown when it is not set).
QString LoginPasswordHelp();

}  // namespace platform
