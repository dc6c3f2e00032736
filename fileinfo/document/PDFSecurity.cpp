/*
 * Opens encrypted PDF files that need no password and decrypts their strings and streams. Open has
 * to run first: it picks a method for strings and one for streams, derives the file key from the
 * empty password and checks it against the U entry. DecryptString and DecryptStream then go
 * through Decrypt, which mixes the object number into the key for RC4 and AES128 and takes the
 * file key as it is for AES256. If the file did not open, data come back empty unless their method
 * is Identity. The ciphers are written out here; the digests come from the hash classes.
 */
#include "fileinfo/document/PDFSecurity.h"

#include <algorithm>
#include <array>

#include "fileinfo/hash/KOBHash64Funcs.h"

namespace {

using pdf_detail::TPDFObject;

// The padding that stands in for a password shorter than 32 bytes.
constexpr unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// The length is passed because the padding contains zero bytes, at which a plain C string would
// end.
std::string PadString() { return std::string(reinterpret_cast<const char*>(kPad), sizeof kPad); }

// Returns the digest as a byte string, so that callers can cut it, join it and compare it with
// file data.
std::string Digest(THashBase& hash, std::string_view data) {
  const IDigestValue digest = hash.DigestBytes(data.data(), data.size());
  return std::string(digest->AsBytes().begin(), digest->AsBytes().end());
}
std::string MD5(std::string_view data) {
  THashMD5 h;
  return Digest(h, data);
}
std::string SHA256(std::string_view data) {
  THashSHA2_256 h;
  return Digest(h, data);
}

// --- AES (FIPS 197), tables computed once ----------------------------------

struct TAESTables {
  uint8_t Sbox[256], Inverse[256];
};

// The cast drops the bits shifted beyond the byte: 0x81 by 1 gives 0x103, cut to 0x03.
uint8_t RotateLeft(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }
// Doubles in the AES field: a bit shifted out at the top is folded back as 0x1B, so 0x80 becomes
// 0x1B.
uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }
// Adds up doublings of a for the bits set in b. Multiply(2, 9) takes 2 for bit 0 and 0x10 for bit
// 3, together 0x12.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

const TAESTables& Tables() {
  // A local static is initialised once, even when several threads come here first.
  static const TAESTables t = [] {
    TAESTables s{};
    // p runs through the multiplicative group by 3, q through the inverses.
    uint8_t p = 1, q = 1;
    // The test stands at the end because p starts at 1, the value that also ends the cycle after
    // 255 steps.
    do {
      // p is multiplied by 3 and q divided by 3, which keeps their product at 1. The first turn
      // gives p = 3 and q = 0xF6; x becomes 0x18, and Sbox[3] is 0x18 ^ 0x63 = 0x7B.
      p = static_cast<uint8_t>(p ^ (p << 1) ^ ((p & 0x80) ? 0x1B : 0));
      q = static_cast<uint8_t>(q ^ (q << 1));
      q = static_cast<uint8_t>(q ^ (q << 2));
      q = static_cast<uint8_t>(q ^ (q << 4));
      if (q & 0x80) q ^= 0x09;
      const uint8_t x = static_cast<uint8_t>(q ^ RotateLeft(q, 1) ^ RotateLeft(q, 2) ^ RotateLeft(q, 3) ^
                                             RotateLeft(q, 4));
      s.Sbox[p] = x ^ 0x63;
    } while (p != 1);
    // Zero has no inverse and p does not reach it. It must be set before the loop below, which
    // turns the whole table round.
    s.Sbox[0] = 0x63;
    for (int i = 0; i < 256; ++i) s.Inverse[s.Sbox[i]] = static_cast<uint8_t>(i);
    return s;
  }();
  return t;
}

// One expanded AES key. Blocks are 16 bytes and are changed in place.
class TAES {
 public:
  // Expects a key of 16 or 32 bytes, giving 10 or 14 rounds. The key itself forms the first words;
  // each later word is the one nk places back, XORed with the word before it, which is transformed
  // first at certain places.
  explicit TAES(std::string_view key) {
    const TAESTables& t = Tables();
    const int nk = static_cast<int>(key.size() / 4);  // 4 or 8
    rounds_ = nk + 6;
    std::copy(key.begin(), key.end(), roundKeys_.begin());
    uint8_t rcon = 1;
    for (int i = nk; i < 4 * (rounds_ + 1); ++i) {
      uint8_t w[4];
      for (int k = 0; k < 4; ++k) w[k] = roundKeys_[static_cast<size_t>(4 * (i - 1) + k)];
      if (i % nk == 0) {
        // Saved because w[0] is overwritten before the last line of the rotation needs it.
        const uint8_t first = w[0];
        w[0] = static_cast<uint8_t>(t.Sbox[w[1]] ^ rcon);
        w[1] = t.Sbox[w[2]];
        w[2] = t.Sbox[w[3]];
        w[3] = t.Sbox[first];
        rcon = XTime(rcon);
      } else if (nk > 6 && i % nk == 4) {
        // A 32-byte key has one more substitution halfway between two rotations, without rotation
        // or round constant.
        for (uint8_t& b : w) b = t.Sbox[b];
      }
      for (int k = 0; k < 4; ++k)
        roundKeys_[static_cast<size_t>(4 * i + k)] =
            static_cast<uint8_t>(roundKeys_[static_cast<size_t>(4 * (i - nk) + k)] ^ w[k]);
    }
  }

  void EncryptBlock(uint8_t* s) const {
    const TAESTables& t = Tables();
    AddRoundKey(s, 0);
    for (int r = 1; r <= rounds_; ++r) {
      for (int i = 0; i < 16; ++i) s[i] = t.Sbox[s[i]];
      ShiftRows(s);
      // The last round leaves out the column mixing; DecryptBlock relies on this by starting with
      // no inverse mixing.
      if (r < rounds_) MixColumns(s);
      AddRoundKey(s, r);
    }
  }

  void DecryptBlock(uint8_t* s) const {
    const TAESTables& t = Tables();
    AddRoundKey(s, rounds_);
    // Undoes EncryptBlock step by step from the end. The round key has to come off before
    // InverseMixColumns, since encryption added it after mixing.
    for (int r = rounds_ - 1; r >= 0; --r) {
      InverseShiftRows(s);
      for (int i = 0; i < 16; ++i) s[i] = t.Inverse[s[i]];
      AddRoundKey(s, r);
      if (r > 0) InverseMixColumns(s);
    }
  }

 private:
  void AddRoundKey(uint8_t* s, int round) const {
    for (int i = 0; i < 16; ++i) s[i] ^= roundKeys_[static_cast<size_t>(16 * round + i)];
  }
  // State byte r + 4c holds row r of column c.
  static void ShiftRows(uint8_t* s) {
    uint8_t o[16];
    // Row r moves left by r columns: byte 1 (row 1, column 0) takes the value of byte 5, and row 0
    // stays.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) o[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
    std::copy(o, o + 16, s);
  }
  static void InverseShiftRows(uint8_t* s) {
    uint8_t o[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) o[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
    std::copy(o, o + 16, s);
  }
  static void MixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
      uint8_t* a = s + 4 * c;
      // Copies are needed, as the column is overwritten while its old values are still in use.
      // XTime(a1) ^ a1 is three times a1.
      const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
      a[0] = static_cast<uint8_t>(XTime(a0) ^ XTime(a1) ^ a1 ^ a2 ^ a3);
      a[1] = static_cast<uint8_t>(a0 ^ XTime(a1) ^ XTime(a2) ^ a2 ^ a3);
      a[2] = static_cast<uint8_t>(a0 ^ a1 ^ XTime(a2) ^ XTime(a3) ^ a3);
      a[3] = static_cast<uint8_t>(XTime(a0) ^ a0 ^ a1 ^ a2 ^ XTime(a3));
    }
  }
  static void InverseMixColumns(uint8_t* s) {
    for (int c = 0; c < 4; ++c) {
      uint8_t* a = s + 4 * c;
      const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
      // The factors 14, 11, 13 and 9 form the inverse of the matrix with 2, 3, 1 and 1 in
      // MixColumns.
      a[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
      a[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
      a[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
      a[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
    }
  }

  int rounds_ = 10;
  // Room for 15 round keys of 16 bytes, as 14 rounds need; 10 rounds fill 176 bytes.
  std::array<uint8_t, 240> roundKeys_{};
};

// The hash of revision 6 (and the plain SHA-256 of revision 5) of a
// password with a salt and the user key data.
std::string HardenedHash(int revision, std::string_view password, std::string_view salt, std::string_view udata) {
  std::string k = SHA256(std::string(password) + std::string(salt) + std::string(udata));
  if (revision < 6) return k;
  std::string e;
  // At least 64 rounds; then on until E's last byte is at most the round
  // number - 32, which a byte reaches by round 288 at the latest.
  for (int round = 0; round < 64 || static_cast<unsigned char>(e.back()) > round - 32; ++round) {
    std::string k1;
    const std::string piece = std::string(password) + k + std::string(udata);
    // Repeating the piece 64 times makes its length a multiple of 16 whatever the password, so the
    // cipher, which adds no padding, covers it entirely.
    k1.reserve(piece.size() * 64);
    for (int i = 0; i < 64; ++i) k1 += piece;
    e = pdf_detail::AESEncryptCBC(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
    // The first 16 bytes of e, taken as one large number, choose the next hash by their remainder
    // modulo 3. Since 256 leaves 1 when divided by 3, the sum of the bytes has the same remainder.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[static_cast<size_t>(i)]);
    switch (sum % 3) {
      case 0: k = SHA256(e); break;
      case 1: { THashSHA2_384 h; k = Digest(h, e); break; }
      default: { THashSHA2_512 h; k = Digest(h, e); break; }
    }
  }
  // k can have 48 or 64 bytes after the last round; 32 are used.
  return k.substr(0, 32);
}

// Unlike IntegerOf, this gives the fallback for a real as well.
int64_t IntOf(const TPDFObject* v, int64_t fallback) {
  return v != nullptr && v->Kind == TPDFObject::TKind::Integer ? v->Int : fallback;
}
// A missing entry gives an empty string, which the length checks in Open turn down for the entries
// they need.
std::string StringOf(const TPDFObject* v) {
  return v != nullptr && v->Kind == TPDFObject::TKind::String ? v->Text : std::string();
}

}  // namespace

namespace pdf_detail {

// Encrypts and decrypts alike, since it XORs the data with a key stream that starts afresh on each
// call.
std::string RC4(std::string_view AKey, std::string_view AData) {
  std::string out(AData);
  // Without this, the key schedule would take a remainder by zero.
  if (AKey.empty()) return out;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(AKey[static_cast<size_t>(i) % AKey.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  int i = 0, j = 0;
  for (char& c : out) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

// AIV must have at least 16 bytes. No padding is added, and a tail shorter than a block would stay
// as it is.
std::string AESEncryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData) {
  const TAES aes(AKey);
  std::string out(AData);
  uint8_t chain[16];
  std::copy(AIV.begin(), AIV.begin() + 16, chain);
  for (size_t b = 0; b + 16 <= out.size(); b += 16) {
    auto* block = reinterpret_cast<uint8_t*>(out.data() + b);
    for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
    aes.EncryptBlock(block);
    std::copy(block, block + 16, chain);
  }
  return out;
}

std::string AESDecryptCBC(std::string_view AKey, std::string_view AIV, std::string_view AData) {
  const TAES aes(AKey);
  std::string out(AData);
  uint8_t chain[16], next[16];
  std::copy(AIV.begin(), AIV.begin() + 16, chain);
  for (size_t b = 0; b + 16 <= out.size(); b += 16) {
    auto* block = reinterpret_cast<uint8_t*>(out.data() + b);
    // The encrypted block is kept before it is overwritten, because the following block is chained
    // to it.
    std::copy(block, block + 16, next);
    aes.DecryptBlock(block);
    for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
    std::copy(next, next + 16, chain);
  }
  return out;
}

bool TPDFSecurity::Open(const TPDFObject& AEncrypt, std::string_view AFirstID) {
  // Back to the closed state, so an attempt that fails cannot leave an earlier key in use.
  Opened_ = false;
  Key_.clear();
  Strings_ = Streams_ = TMethod::Unknown;
  const int64_t v = IntOf(AEncrypt.Get("V"), 0), r = IntOf(AEncrypt.Get("R"), 0);

  // The method of a crypt filter named by StmF or StrF (version 4 on): none
  // named, or Identity, leaves the data plain whatever opens the file (a file
  // that encrypts only its attachments asks a password for them alone).
  const auto method = [&](const char* which) {
    const TPDFObject* name = AEncrypt.Get(which);
    if (name == nullptr || name->IsName("Identity")) return TMethod::Identity;
    if (name->Kind != TPDFObject::TKind::Name) return TMethod::Unknown;
    const TPDFObject* cf = AEncrypt.Get("CF");
    const TPDFObject* f = cf != nullptr ? cf->Get(name->Text) : nullptr;
    const TPDFObject* cfm = f != nullptr ? f->Get("CFM") : nullptr;
    if (cfm == nullptr || cfm->Kind != TPDFObject::TKind::Name) return TMethod::Unknown;
    if (cfm->Text == "V2") return TMethod::RC4;
    if (cfm->Text == "AESV2") return TMethod::AES128;
    if (cfm->Text == "AESV3") return TMethod::AES256;
    return TMethod::Unknown;
  };
  // The methods are set before the first return below: Decrypt then lets Identity data through
  // even when the file does not open.
  if (v == 4 || v == 5) {
    Strings_ = method("StrF");
    Streams_ = method("StmF");
  } else if (v == 1 || v == 2) {
    Strings_ = Streams_ = TMethod::RC4;
  }

  const TPDFObject* filter = AEncrypt.Get("Filter");
  if (filter == nullptr || !filter->IsName("Standard")) return false;
  const std::string o = StringOf(AEncrypt.Get("O")), u = StringOf(AEncrypt.Get("U"));
  const TPDFObject* em = AEncrypt.Get("EncryptMetadata");
  EncryptMetadata_ = em == nullptr || em->Kind != TPDFObject::TKind::Bool || em->Int != 0;

  if (v == 1 || v == 2 || v == 4) {
    // The code below cuts 32 bytes from both strings, so shorter ones are refused here.
    if (r < 2 || r > 4 || o.size() < 32 || u.size() < 32) return false;
    const int64_t bits = v == 1 ? 40 : IntOf(AEncrypt.Get("Length"), v == 4 ? 128 : 40);
    // From bits to bytes, held between 5 and 16: 128 bits give 16. Revision 2 takes 5 bytes
    // whatever the length says.
    const size_t n = r == 2 ? 5 : static_cast<size_t>(std::clamp<int64_t>(bits / 8, 5, 16));
    // P is usually written as a negative number; -4 becomes 0xFFFFFFFC and goes in low byte first,
    // as FC FF FF FF.
    const uint32_t p = static_cast<uint32_t>(IntOf(AEncrypt.Get("P"), 0));
    // The padding alone stands for the empty password. The order of the parts matters, since they
    // are hashed as one string.
    std::string in = PadString() + o.substr(0, 32);
    for (int i = 0; i < 4; ++i) in += static_cast<char>((p >> (8 * i)) & 0xFF);
    in += AFirstID;
    if (r >= 4 && !EncryptMetadata_) in += std::string(4, '\xFF');
    std::string key = MD5(in);
    if (r >= 3)
      for (int i = 0; i < 50; ++i) key = MD5(key.substr(0, n));
    key.resize(n);
    bool match = false;
    if (r == 2) {
      match = RC4(key, PadString()) == u.substr(0, 32);
    } else {
      std::string x = RC4(key, MD5(PadString() + std::string(AFirstID)));
      // Nineteen further passes follow the one with the plain key, each with the key's bytes XORed
      // with the pass number. Only the first 16 bytes of U are then compared, the length of the
      // MD5 digest.
      for (int i = 1; i <= 19; ++i) {
        std::string k = key;
        for (char& c : k) c = static_cast<char>(c ^ i);
        x = RC4(k, x);
      }
      match = x == u.substr(0, 16);
    }
    if (!match) return false;
    Key_ = key;
  } else if (v == 5) {
    if ((r != 5 && r != 6) || u.size() < 48) return false;
    const std::string ue = StringOf(AEncrypt.Get("UE"));
    if (ue.size() < 32) return false;
    // U holds a 32-byte hash, then 8 bytes of salt for checking the password and 8 for deriving
    // the key, hence the 48 bytes asked for above.
    const std::string_view uv(u);
    if (HardenedHash(static_cast<int>(r), "", uv.substr(32, 8), "") != uv.substr(0, 32)) return false;
    // This hash is not the file key itself; it decrypts the 32 bytes of UE, two blocks without
    // padding, which are.
    const std::string inter = HardenedHash(static_cast<int>(r), "", uv.substr(40, 8), "");
    Key_ = AESDecryptCBC(inter, std::string(16, '\0'), std::string_view(ue).substr(0, 32));
  } else {
    return false;
  }
  Opened_ = true;
  return true;
}

bool TPDFSecurity::Decrypt(TMethod AMethod, std::string& ABytes, int64_t ANumber, int64_t AGeneration) const {
  if (AMethod == TMethod::Identity) return true;
  if (!Opened_ || AMethod == TMethod::Unknown) {
    // Emptied so that a caller that ignores the result does not show encrypted bytes as text.
    ABytes.clear();
    return false;
  }
  std::string key = Key_;
  if (AMethod != TMethod::AES256) {
    std::string in = Key_;
    // Three bytes of the object number and two of the generation, low byte first: object 258,
    // generation 0 adds 02 01 00 00 00.
    for (int i = 0; i < 3; ++i) in += static_cast<char>((ANumber >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; ++i) in += static_cast<char>((AGeneration >> (8 * i)) & 0xFF);
    if (AMethod == TMethod::AES128) in += "sAlT";
    // The object key is 5 bytes longer than the file key, up to the 16 bytes of an MD5 digest: 5
    // gives 10, and 16 stays 16.
    key = MD5(in).substr(0, std::min<size_t>(Key_.size() + 5, 16));
  }
  if (AMethod == TMethod::RC4) {
    ABytes = RC4(key, ABytes);
    return true;
  }
  // AES: a 16-byte starting vector, whole blocks, padding of 1 to 16 bytes.
  if (ABytes.size() < 16 || ABytes.size() % 16 != 0) {
    ABytes.clear();
    return false;
  }
  // The first block is the starting vector and not part of the text; input of just 16 bytes
  // therefore gives an empty result.
  std::string plain = AESDecryptCBC(key, std::string_view(ABytes).substr(0, 16), std::string_view(ABytes).substr(16));
  if (!plain.empty()) {
    // The last byte tells how many bytes to drop: a 16-byte result ending in 5 keeps 11. A value
    // outside 1 to 16 leaves the text uncut instead of failing.
    const unsigned pad = static_cast<unsigned char>(plain.back());
    if (pad >= 1 && pad <= 16 && pad <= plain.size()) plain.resize(plain.size() - pad);
  }
  ABytes = std::move(plain);
  return true;
}

// Strings and streams have separate methods because version 4 and 5 files name a crypt filter for
// each.
bool TPDFSecurity::DecryptString(std::string& ABytes, int64_t ANumber, int64_t AGeneration) const {
  return Decrypt(Strings_, ABytes, ANumber, AGeneration);
}

bool TPDFSecurity::DecryptStream(std::string& ABytes, int64_t ANumber, int64_t AGeneration) const {
  return Decrypt(Streams_, ABytes, ANumber, AGeneration);
}

}  // namespace pdf_detail
