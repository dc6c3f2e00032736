// The file hash by algorithm code: the code table, HashStream, HashFile and
// the one-pass routine for several codes.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fileinfo/hash/HashFileStream.h"
#include "fileinfo/hash/KOBHash64Funcs.h"
#include "foundation/numbers/KOBNumbers.h"

namespace {

using TFactory = std::unique_ptr<THashBase> (*)();

struct TCodeEntry {
  THashAlgorithmCode Code;
  TFactory Create;
  // Rough cost per byte relative to CRC-32, for spreading codes over threads.
  int Cost;
};

template <typename T>
std::unique_ptr<THashBase> Make() {
  return std::make_unique<T>();
}

constexpr TCodeEntry kCodes[] = {
    {hacAdler32, &Make<THashAdler32>, 2},
    {hacWhirlpool, &Make<THashWhirlPool>, 20},
    {hacCRC32_BZIP2_REVERSED, &Make<THashCRC32_BZIP2_REVERSED>, 3},
    {hacCRC32_PKZIP, &Make<THashCRC32_PKZIP>, 1},
    {hacCRC32_PKZIP_REVERSED, &Make<THashCRC32_PKZIP_REVERSED>, 1},
    {hacGost, &Make<THashGost>, 40},
    {hacMD2, &Make<THashMD2>, 80},
    {hacMD4, &Make<THashMD4>, 4},
    {hacMD5, &Make<THashMD5>, 6},
    {hacRIPEMD, &Make<THashRIPEMD>, 8},
    {hacRIPEMD128, &Make<THashRIPEMD128>, 10},
    {hacRIPEMD160, &Make<THashRIPEMD160>, 14},
    {hacRIPEMD256, &Make<THashRIPEMD256>, 10},
    {hacRIPEMD320, &Make<THashRIPEMD320>, 14},
    {hacSHA1, &Make<THashSHA1>, 3},
    {hacSHA2_224, &Make<THashSHA2_224>, 3},
    {hacSHA2_256, &Make<THashSHA2_256>, 3},
    {hacSHA2_384, &Make<THashSHA2_384>, 8},
    {hacSHA2_512, &Make<THashSHA2_512>, 8},
    {hacSHA3_224, &Make<THashSHA3_224>, 10},
    {hacSHA3_256, &Make<THashSHA3_256>, 11},
    {hacSHA3_384, &Make<THashSHA3_384>, 14},
    {hacSHA3_512, &Make<THashSHA3_512>, 20},
};

const TCodeEntry* FindCode(THashAlgorithmCode ACode) {
  for (const auto& e : kCodes)
    if (e.Code == ACode) return &e;
  return nullptr;
}

std::string InBase(const std::string& AHex, int32_t ABase) {
  if (ABase == 16) return AHex;
  return ConvertNumberBase(AHex, 16, static_cast<uint8_t>(ABase));
}

std::string HashStreamWith(std::istream* AStream, THashAlgorithmCode ACode) {
  auto hash = CreateHashObject(ACode);
  return hash->DigestStream(AStream, -1)->AsHexText(false);
}

// Chunks of the one-pass routine: large enough that handing a chunk from
// the reader to the hashing threads costs nothing next to hashing it.
constexpr size_t kMultiChunkSize = 1 << 20;
// Enough chunks that a thread the system holds back for a moment does not
// stall the others at once.
constexpr size_t kMultiChunkCount = 16;

// One read of a file shared by several groups of hash objects, each group
// on its own thread. The reader fills a ring of chunks; a chunk is reused
// once every group has hashed it.
class TMultiPass {
 public:
  TMultiPass(TReadOnlyFile& AFile, std::vector<std::vector<THashBase*>> AGroups, const std::atomic<bool>* AStop)
      : FFile(AFile), FGroups(std::move(AGroups)), FStop(AStop) {
    for (auto& c : FChunks) c.Data.resize(kMultiChunkSize);
  }

  // False when reading failed or the stop flag was set.
  bool Run() {
    std::vector<std::thread> threads;
    try {
      threads.emplace_back([this] { Read(); });
      for (size_t g = 1; g < FGroups.size(); ++g) threads.emplace_back([this, g] { Work(g); });
    } catch (...) {
      // No thread to spare: let those already started end, then give up.
      {
        std::lock_guard lock(FMutex);
        FAbort = true;
        FOk = false;
      }
      FFilled.notify_all();
      FFreed.notify_all();
      for (auto& t : threads) t.join();
      return false;
    }
    Work(0);
    for (auto& t : threads) t.join();
    return FOk;
  }

 private:
  struct TChunk {
    std::vector<uint8_t> Data;
    size_t Size = 0;
    uint64_t Sequence = 0;
    size_t Pending = 0;  // groups still to hash it
    bool Last = false;
  };

  bool Stopped() const { return FStop != nullptr && FStop->load(std::memory_order_relaxed); }

  void Read() {
    uint64_t offset = 0;
    for (uint64_t seq = 1;; ++seq) {
      TChunk& c = FChunks[seq % kMultiChunkCount];
      {
        std::unique_lock lock(FMutex);
        FFreed.wait(lock, [&] { return c.Pending == 0 || FAbort; });
        if (FAbort) return;
      }
      size_t got = 0;
      bool last = false;
      if (Stopped() || !FFile.ReadAt(offset, c.Data.data(), c.Data.size(), got)) {
        std::lock_guard lock(FMutex);
        FOk = false;
        got = 0;
        last = true;
      }
      offset += got;
      if (got < c.Data.size()) last = true;
      {
        std::lock_guard lock(FMutex);
        c.Size = got;
        c.Last = last;
        c.Pending = FGroups.size();
        c.Sequence = seq;
      }
      FFilled.notify_all();
      if (last) return;
    }
  }

  void Work(size_t AGroup) {
    for (uint64_t seq = 1;; ++seq) {
      TChunk& c = FChunks[seq % kMultiChunkCount];
      bool ok;
      {
        std::unique_lock lock(FMutex);
        FFilled.wait(lock, [&] { return c.Sequence == seq || FAbort; });
        if (FAbort) return;
        ok = FOk;
      }
      if (ok)
        for (THashBase* h : FGroups[AGroup]) h->AddBytes(c.Data.data(), c.Size);
      bool last, freed;
      {
        std::lock_guard lock(FMutex);
        last = c.Last;
        freed = --c.Pending == 0;
      }
      // Only the last group to finish a chunk wakes the reader.
      if (freed) FFreed.notify_one();
      if (last) return;
    }
  }

  TReadOnlyFile& FFile;
  std::vector<std::vector<THashBase*>> FGroups;
  const std::atomic<bool>* FStop;
  TChunk FChunks[kMultiChunkCount];
  std::mutex FMutex;
  std::condition_variable FFilled;  // the reader filled a chunk
  std::condition_variable FFreed;   // every group is done with a chunk
  bool FOk = true;
  bool FAbort = false;
};

}  // namespace

const std::vector<THashAlgorithmCode>& HashAlgorithmCodes() {
  static const std::vector<THashAlgorithmCode> codes = [] {
    std::vector<THashAlgorithmCode> v;
    for (const auto& e : kCodes) v.push_back(e.Code);
    return v;
  }();
  return codes;
}

std::unique_ptr<THashBase> CreateHashObject(THashAlgorithmCode ACode) {
  const TCodeEntry* e = FindCode(ACode);
  return e ? e->Create() : nullptr;
}

std::string HashStreamAdler32(std::istream* AStream) { return HashStreamWith(AStream, hacAdler32); }
std::string HashStreamWhirlpool(std::istream* AStream) { return HashStreamWith(AStream, hacWhirlpool); }
std::string HashStreamCRC32_BZIP2_REVERSED(std::istream* AStream) {
  return HashStreamWith(AStream, hacCRC32_BZIP2_REVERSED);
}
std::string HashStreamCRC32_PKZIP(std::istream* AStream) { return HashStreamWith(AStream, hacCRC32_PKZIP); }
std::string HashStreamCRC32_PKZIP_REVERSED(std::istream* AStream) {
  return HashStreamWith(AStream, hacCRC32_PKZIP_REVERSED);
}
std::string HashStreamGost(std::istream* AStream) { return HashStreamWith(AStream, hacGost); }
std::string HashStreamMD2(std::istream* AStream) { return HashStreamWith(AStream, hacMD2); }
std::string HashStreamMD4(std::istream* AStream) { return HashStreamWith(AStream, hacMD4); }
std::string HashStreamMD5(std::istream* AStream) { return HashStreamWith(AStream, hacMD5); }
std::string HashStreamRIPEMD(std::istream* AStream) { return HashStreamWith(AStream, hacRIPEMD); }
std::string HashStreamRIPEMD128(std::istream* AStream) { return HashStreamWith(AStream, hacRIPEMD128); }
std::string HashStreamRIPEMD160(std::istream* AStream) { return HashStreamWith(AStream, hacRIPEMD160); }
std::string HashStreamRIPEMD256(std::istream* AStream) { return HashStreamWith(AStream, hacRIPEMD256); }
std::string HashStreamRIPEMD320(std::istream* AStream) { return HashStreamWith(AStream, hacRIPEMD320); }
std::string HashStreamSHA1(std::istream* AStream) { return HashStreamWith(AStream, hacSHA1); }
std::string HashStreamSHA2_224(std::istream* AStream) { return HashStreamWith(AStream, hacSHA2_224); }
std::string HashStreamSHA2_256(std::istream* AStream) { return HashStreamWith(AStream, hacSHA2_256); }
std::string HashStreamSHA2_384(std::istream* AStream) { return HashStreamWith(AStream, hacSHA2_384); }
std::string HashStreamSHA2_512(std::istream* AStream) { return HashStreamWith(AStream, hacSHA2_512); }
std::string HashStreamSHA3_224(std::istream* AStream) { return HashStreamWith(AStream, hacSHA3_224); }
std::string HashStreamSHA3_256(std::istream* AStream) { return HashStreamWith(AStream, hacSHA3_256); }
std::string HashStreamSHA3_384(std::istream* AStream) { return HashStreamWith(AStream, hacSHA3_384); }
std::string HashStreamSHA3_512(std::istream* AStream) { return HashStreamWith(AStream, hacSHA3_512); }

std::string HashStream(std::istream* AStream, THashAlgorithmCode AAlgorithm, int32_t ABase) {
  std::string hex;
  if (FindCode(AAlgorithm) != nullptr) hex = HashStreamWith(AStream, AAlgorithm);
  return InBase(hex, ABase);
}

std::string HashFile(const std::string& AFileName, THashAlgorithmCode AAlgorithm, int32_t ABase) {
  try {
    TReadOnlyFile file;
    if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return {};
    THashFileStreamBuf buf(file);
    std::istream stream(&buf);
    return HashStream(&stream, AAlgorithm, ABase);
  } catch (...) {
    // Read errors and exhausted memory leave the cell empty; nothing may
    // reach the reader thread.
    return {};
  }
}

std::vector<std::string> HashFileMulti(const std::string& AFileName, const std::vector<THashAlgorithmCode>& ACodes,
                                       int32_t ABase, const std::atomic<bool>* AStop) {
  std::vector<std::string> results(ACodes.size());
  try {
    TReadOnlyFile file;
    if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return results;
    std::vector<std::unique_ptr<THashBase>> hashes(ACodes.size());
    std::vector<size_t> known;
    for (size_t i = 0; i < ACodes.size(); ++i) {
      hashes[i] = CreateHashObject(ACodes[i]);
      if (hashes[i]) {
        hashes[i]->Reset();
        known.push_back(i);
      }
    }
    // Spread the codes over as many threads as the processor has (at most
    // one per code), the most expensive first onto the least loaded thread.
    const size_t threads =
        std::max<size_t>(1, std::min<size_t>(known.size(), std::max(1u, std::thread::hardware_concurrency())));
    std::sort(known.begin(), known.end(),
              [&](size_t a, size_t b) { return FindCode(ACodes[a])->Cost > FindCode(ACodes[b])->Cost; });
    std::vector<std::vector<THashBase*>> groups(threads);
    std::vector<int> load(threads, 0);
    for (size_t i : known) {
      const size_t g = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
      groups[g].push_back(hashes[i].get());
      load[g] += FindCode(ACodes[i])->Cost;
    }
    if (known.size() > 1 && file.Size() > static_cast<int64_t>(kMultiChunkSize)) {
      TMultiPass pass(file, std::move(groups), AStop);
      if (!pass.Run()) return std::vector<std::string>(ACodes.size());
    } else if (!known.empty()) {
      // One code or a small file: threads would cost more than they save.
      std::vector<uint8_t> chunk(kHashStreamChunkSize);
      for (uint64_t offset = 0;;) {
        if (AStop != nullptr && AStop->load()) break;
        size_t got = 0;
        if (!file.ReadAt(offset, chunk.data(), chunk.size(), got)) return std::vector<std::string>(ACodes.size());
        for (size_t i : known) hashes[i]->AddBytes(chunk.data(), got);
        offset += got;
        if (got < chunk.size()) break;
      }
    }
    if (AStop != nullptr && AStop->load()) return std::vector<std::string>(ACodes.size());
    for (size_t i = 0; i < ACodes.size(); ++i)
      results[i] = InBase(hashes[i] ? hashes[i]->FinishDigest()->AsHexText(false) : std::string(), ABase);
    return results;
  } catch (...) {
    return std::vector<std::string>(ACodes.size());
  }
}
