// The conversion engine on an outside file, as a conversion run drives it:
// the input is the source file's bytes; the read and write encodings, the
// mark, the read and write line breaks and "save only if changed" are drawn
// from the input, and the engine converts the source to a target in a
// folder of its own (sometimes one that exists already). What must hold:
//  - the file loads and saving gives a status: modified, not modified or
//    processing failed (nothing refuses a writable target here);
//  - nothing but the target is left in its folder (no temporary file), and
//    a target the engine did not write is as it was;
//  - a written target holds exactly the loaded text with its line breaks
//    converted where the options ask for it (split at the read break,
//    joined with the write break, only when the write break is not kept
//    and not the one detected), in the write encoding and mark; a source in
//    an encoding that is only detected is copied byte for byte;
//  - that target is valid in its encoding: read back and written again it
//    gives its own bytes, and a Unicode target reads back as the text;
//  - "not modified" means the target's bytes are the source's, and with
//    "save only if changed" nothing was written for it;
//  - a second save writes the same bytes with the same status.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"
#include "fuzz/FuzzSupport.h"
#include "textengine/engine/KOBMorphexObjects.h"
#include "textengine/textfiles/KOBTextFiles.h"

namespace {

const TLineBreakID kReadBreaks[] = {lbAutoDetect, lbCRLF, lbLF, lbCR, lbNL, lbFF, lbNEL, lbLS, lbPS, lbVT};
const TLineBreakID kWriteBreaks[] = {lbKeep, lbSystem, lbCRLF, lbLF, lbCR, lbNL, lbFF, lbNEL, lbLS, lbPS, lbVT};
const TCodePageID kUnicode[] = {cpUTF7, cpUTF7ANSI, cpUTF8, cpUTF8BOM, cpUTF16LE, cpUTF16BE, cpUTF32LE, cpUTF32BE};
const TCodePageID kDetectOnly[] = {cpUTF1, cpSCSU, cpBOCU1, cpUTFEBCDIC, cpGB18030};

template <class T, size_t N>
T Pick(const T (&AChoices)[N], fuzz::TRandom& ARandom) {
  return AChoices[ARandom.Next() % N];
}

template <class T, size_t N>
bool In(const T (&AChoices)[N], T AValue) {
  for (const T c : AChoices)
    if (c == AValue) return true;
  return false;
}

bool ReadFile(const std::string& APath, std::string& ABytes) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) return false;
  ABytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void WriteFile(const std::string& APath, std::string_view ABytes) {
  std::ofstream out(APath, std::ios::binary | std::ios::trunc);
  out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
}

std::vector<std::string> Entries(const std::string& AFolder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(AFolder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::string Decode(TCodePageID AEncoding, std::string_view ABytes) {
  TTextChunkDecoder d(AEncoding);
  std::string text = d.Feed(ABytes);
  d.Finish(text);
  return text;
}

// Every occurrence of AFrom, left to right, replaced by ATo: what splitting
// into lines at one break and joining them with another gives.
std::string SplitAndJoin(std::string_view AText, const std::string& AFrom, const std::string& ATo) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = AText.find(AFrom, pos)) != std::string_view::npos; pos = hit + AFrom.size()) {
    out.append(AText.substr(pos, hit - pos));
    out += ATo;
  }
  out.append(AText.substr(pos));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  static fuzz::TInputFile file({"source.txt"});
  static const std::string folder = [] {
    const std::string f = fuzz::WorkFolder() + "/out";
    ::mkdir(f.c_str(), 0700);
    return f;
  }();
  file.Write(AData, ASize);
  const std::string_view source(reinterpret_cast<const char*>(AData), ASize);
  fuzz::TRandom random(source);

  const std::string target = folder + "/target.txt";
  const std::string second = folder + "/second.txt";
  ::unlink(target.c_str());
  ::unlink(second.c_str());
  const bool existed = random.Next() % 4 == 0;
  const std::string previous = "an older target\n";
  if (existed) WriteFile(target, previous);

  TIntArray encodings;
  GetEncodingList(encodings);
  TMorphexObj engine;
  const uint32_t r = random.Next();
  engine.CodePageRead = r % 3 == 0 ? static_cast<uint32_t>(encodings[random.Next() % encodings.size()])
                                   : static_cast<uint32_t>(cpAutoDetect);
  engine.CodePageWrite = r % 5 == 0 ? static_cast<uint32_t>(cpKeep)
                                    : static_cast<uint32_t>(encodings[random.Next() % encodings.size()]);
  engine.CodePageWriteBOM = random.Next() % 4;
  engine.LineBreakRead = static_cast<uint32_t>(r % 7 == 0 ? Pick(kReadBreaks, random) : lbAutoDetect);
  engine.LineBreakWrite = static_cast<uint32_t>(Pick(kWriteBreaks, random));
  engine.SaveOnlyIfChanged = (r >> 8) & 1;
  const std::string options = "read " + std::to_string(engine.CodePageRead) + " write " +
                              std::to_string(engine.CodePageWrite) + " mark " +
                              std::to_string(engine.CodePageWriteBOM) + " breaks " +
                              std::to_string(engine.LineBreakRead) + "/" + std::to_string(engine.LineBreakWrite) +
                              (engine.SaveOnlyIfChanged ? " only-if-changed" : "");

  FUZZ_CHECK(engine.LoadFile(file.Path()), "a readable file did not load, " + options);
  const TFileProcessStatus status = engine.SaveFile(target);
  FUZZ_CHECK(status == fpsModified || status == fpsNotModified || status == fpsProcessingFailed,
             "saving gave status " + std::to_string(status) + ", " + options);
  const bool written = engine.WasWritten();
  FUZZ_CHECK(!written || status != fpsProcessingFailed, "a failed conversion wrote its target, " + options);
  for (const std::string& name : Entries(folder))
    FUZZ_CHECK(name == "target.txt", "the conversion left " + name + " behind, " + options);

  std::string output;
  const bool present = ReadFile(target, output);
  if (!written) {
    FUZZ_CHECK(existed ? present && output == previous : !present, "a target not written was touched, " + options);
    FUZZ_CHECK(status != fpsNotModified || engine.SaveOnlyIfChanged,
               "an unchanged file was not written without the option, " + options);
    return 0;
  }
  FUZZ_CHECK(present, "a written target is missing, " + options);
  if (status == fpsNotModified) FUZZ_CHECK(output == source, "'not modified' but the bytes differ, " + options);

  const TCodePageID detected = engine.DetectedCodePage;
  if (In(kDetectOnly, detected)) {
    FUZZ_CHECK(output == source, "a detected-only encoding was not copied as it was, " + options);
  } else {
    const TCodePageID encoding =
        engine.CodePageWrite == static_cast<uint32_t>(cpKeep) ? detected : static_cast<TCodePageID>(engine.CodePageWrite);
    const bool mark = engine.CodePageWriteBOM >= static_cast<uint32_t>(bomKeep)
                          ? engine.DetectedBOM
                          : engine.CodePageWriteBOM != static_cast<uint32_t>(bomNo);
    std::string text = engine.LoadedText;
    const bool keepBreaks = engine.LineBreakWrite == static_cast<uint32_t>(lbKeep) ||
                            engine.LineBreakWrite == static_cast<uint32_t>(engine.DetectedLineBreak);
    if (!keepBreaks) {
      const TLineBreakID from = engine.LineBreakRead == static_cast<uint32_t>(lbAutoDetect)
                                    ? engine.DetectedLineBreak
                                    : static_cast<TLineBreakID>(engine.LineBreakRead);
      text = SplitAndJoin(text, LineBreakToString(from), LineBreakToString(engine.LineBreakWrite));
    }
    std::string storage;
    FUZZ_CHECK(output == EncodeTextForFile(text, encoding, mark, storage),
               "the target is not the text with the breaks asked for, " + options);
    // Valid in its encoding, on its own terms: the target's bytes read back
    // and written again give the same bytes. A leading U+FEFF without a
    // mark (never one in 64999) reads as the mark: the one text a markless
    // Unicode file cannot tell. The other encodings lack U+FEFF and write
    // it as "?" like any character they lack, which reads back as "?".
    const bool markless =
        text.starts_with("\xEF\xBB\xBF") && In(kUnicode, encoding) && (!mark || encoding == cpUTF7ANSI);
    const std::string back = (markless ? "\xEF\xBB\xBF" : "") + Decode(encoding, output);
    std::string rewritten;
    FUZZ_CHECK(EncodeTextForFile(back, encoding, mark, rewritten) == output,
               "the target does not read back and write to its own bytes, " + options);
    // A Unicode target also holds the text itself, when it is a text (a
    // forced read as UTF-8 keeps malformed bytes; U+FFFE and U+FFFF turn
    // into '?' on the way to UTF-16 by design).
    const bool nonCharacter =
        text.find("\xEF\xBF\xBE") != std::string::npos || text.find("\xEF\xBF\xBF") != std::string::npos;
    if (In(kUnicode, encoding) && IsValidUTF8(text) && !nonCharacter)
      FUZZ_CHECK(back == text, "a Unicode target does not read back as its text, " + options);
  }

  const TFileProcessStatus again = engine.SaveFile(second);
  std::string secondOutput;
  FUZZ_CHECK(again == status && engine.WasWritten() && ReadFile(second, secondOutput) && secondOutput == output,
             "a second save wrote otherwise, " + options);
  return 0;
}
