// The standard security handler of PDF files, for reading only: whether the
// empty user password opens an encrypted file, and the decryption of its
// strings and streams when it does.
//
// Handled: revisions 2 to 4 (RC4 of 40 to 128 bits, AES-128 through crypt
// filters) and revisions 5 and 6 (AES-256). Files that need a password,
// other security handlers (public key) and unknown crypt methods are not
// opened: Opened() stays false and nothing is decrypted, so that a caller
// shows no ciphertext as text. Strings and streams whose crypt filter is
// Identity are plain in every file and pass unchanged. Password checks run
// a fixed number of hash rounds (bounded time whatever the file says). One
// object per file; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileinfo/document/PDFObjects.h"

namespace pdf_detail {

class TPDFSecurity {
 public:
  // Reads the encryption dictionary (already resolved) with the first
  // string of the trailer's ID; true when the empty user password opened
  // the file.
  bool Open(const TPDFObject& AEncrypt, std::string_view AFirstID);
  bool Opened() const { return Opened_; }
  // Whether the metadata stream is encrypted too (EncryptMetadata).
  bool EncryptsMetadata() const { return EncryptMetadata_; }
  // Decrypts in place the bytes of a string or stream of object ANumber,
  // generation AGeneration; false when they cannot be decrypted (not
  // opened, an unknown method, or damaged AES data), the bytes are then
  // emptied.
  bool DecryptString(std::string& ABytes, int64_t ANumber, int64_t AGeneration) const;
  bool DecryptStream(std::string& ABytes, int64_t ANumber, int64_t AGeneration) const;

 private:
  // Identity: plain data; Unknown: a method that cannot be undone here.
  enum class TMethod { Unknown, Identity, RC4, AES128, AES256 };
  bool Decrypt(TMethod AMethod, std::string& ABytes, int64_t ANumber, int64_t AGeneration) const;

  bool Opened_ = false;
  bool EncryptMetadata_ = true;
  TMethod Strings_ = TMethod::Unknown, Streams_ = TMethod::Unknown;
  std::string Key_;
};

// The ciphers, open for tests. Keys of AES are 16 or 32 bytes; data of the
// CBC routines are whole 16-byte blocks.
std::string RC4(std::string_view AKey, std::string_view AData);
std::string AESEncryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData);
std::string AESDecryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData);

}  // namespace pdf_detail
