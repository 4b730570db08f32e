// The password of a database and the seam through which its pages are enciphered.
//
// A database created with a non-empty password is enciphered: its crypto header holds 256
// random bytes enciphered with the password and the CRC-32 of the plain bytes, and the data
// area of every page that is not a system page is enciphered when written and deciphered
// when read, with a CRC of the plain data in the page header. The ciphers themselves come
// with the encryption work; until an IKRVPageCipher is given to the page manager, an
// enciphered database can be neither created nor opened (40407), and a plain one never
// needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

struct TKRVPassword {
  std::string Password;
  // 0 .. 7, the cipher and hash pair; a file's own choice wins when it is opened.
  uint8_t CryptoAlgorithm = 0;
  friend bool operator==(const TKRVPassword&, const TKRVPassword&) = default;
};

class IKRVPageCipher {
 public:
  virtual ~IKRVPageCipher() = default;
  // Enciphers or deciphers `size` bytes in place; false when the cipher cannot do it.
  virtual bool Encrypt(uint8_t algorithm, void* buffer, size_t size, const std::string& password) = 0;
  virtual bool Decrypt(uint8_t algorithm, void* buffer, size_t size, const std::string& password) = 0;
};

}  // namespace korvel
