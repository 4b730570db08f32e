#include "platform/ui/editor_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/common/exception.h"

namespace platform {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
const char* const kGroup = "Settings";

std::vector<uint8_t> Derive(std::string_view password, const std::vector<uint8_t>& salt, int iterations,
                            size_t size) {
  std::vector<uint8_t> out(size);
  CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA256> pbkdf2;
  pbkdf2.DeriveKey(out.data(), out.size(), 0, reinterpret_cast<const CryptoPP::byte*>(password.data()),
                   password.size(), salt.data(), salt.size(), static_cast<unsigned>(iterations));
  return out;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
      .toBase64()
      .toStdString();
}

bool FromBase64(std::string_view text, std::vector<uint8_t>& bytes) {
  auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  bytes.assign(decoded.decoded.begin(), decoded.decoded.end());
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

// An INI value in double quotes, so that commas, semicolons and spaces stay in it.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

[[noreturn]] void WriteFailed(const QString& path, int error) {
  throw korvel::KRVError(40701, path.toStdString(), std::string(std::strerror(error)));
}

}  // namespace

std::string HashLoginPassword(std::string_view password, int iterations) {
  std::vector<uint8_t> salt(kSaltSize);
  size_t filled = 0;
  while (filled < salt.size()) {
    const ssize_t got = getrandom(salt.data() + filled, salt.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<size_t>(got);
  }
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Base64(salt) + "$" +
         Base64(Derive(password, salt, iterations, kHashSize));
}

bool VerifyLoginPassword(std::string_view stored, std::string_view answer) {
  const std::vector<std::string_view> parts = Split(stored, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  for (char c : parts[1]) {
    if (c < '0' || c > '9' || iterations > 10'000'000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  std::vector<uint8_t> salt, hash;
  if (iterations < 1 || !FromBase64(parts[2], salt) || !FromBase64(parts[3], hash) || salt.empty() ||
      hash.size() != kHashSize)
    return false;
  const std::vector<uint8_t> derived = Derive(answer, salt, iterations, hash.size());
  return CryptoPP::VerifyBufsEqual(derived.data(), hash.data(), hash.size());
}

QString DefaultEditorSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Dadiriz/Dadiriz.conf");
}

TEditorSettings ReadEditorSettings(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) throw korvel::KRVError(40702, path.toStdString());
  QSettings file(path, QSettings::IniFormat);
  file.beginGroup(QString::fromLatin1(kGroup));
  TEditorSettings settings;
  settings.LoginPasswordHash = file.value(QStringLiteral("LoginPasswordHash")).toString().toStdString();
  settings.DatabasePassword = file.value(QStringLiteral("DatabasePassword")).toString().toStdString();
  return settings;
}

void WriteEditorSettings(const QString& path, const TEditorSettings& settings) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) WriteFailed(path, errno ? errno : EACCES);
  const std::string text = std::string("[") + kGroup + "]\nLoginPasswordHash=" + Quoted(settings.LoginPasswordHash) +
                           "\nDatabasePassword=" + Quoted(settings.DatabasePassword) + "\n";
  const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
  ::unlink(temporary.constData());
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) WriteFailed(path, errno);
  size_t written = 0;
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  while (error == 0 && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    else written += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.constData());
    WriteFailed(path, error);
  }
}

QString LoginPasswordHelp() {
  return QStringLiteral(
      "Dadiriz giriş şifresi ayarlanmamış. Şifreyi şu komutla belirleyin:\n"
      "  velimora-setup --login-password\n"
      "(The editor's login password is not set: set it with velimora-setup --login-password.)");
}

}  // namespace platform
