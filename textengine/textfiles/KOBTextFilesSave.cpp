// Saving: a text encoded chunk by chunk, into memory or through the safe
// writer into a file.
#include "textengine/textfiles/KOBTextFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "foundation/platform/SafeFile.h"
#include "textengine/textfiles/KOBTextFilesInternal.h"

using namespace textfiles_detail;

namespace {

// Whether the name holds a file with content (where an appended text must
// not get a byte order mark). A link there is replaced, not appended to.
bool HasContent(const std::string& name) {
  // Looked at as the writer reaches it: under the link rule, the link at
  // the name itself not followed.
  const TLinkRuleLook look = LookUnderLinkRule(name, false);
  return look.Found() && S_ISREG(look.St.st_mode) && look.St.st_size > 0;
}

}  // namespace


bool EncodeTextInChunks(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                        const std::function<bool(std::string_view ABytes)>& ASink) {
  const size_t chunk = ChunkSize();
  TTextChunkEncoder encoder(AEncoding, AWriteBOM);
  std::string bytes;
  if (encoder.PassesTextThrough()) {
    // The text is its own bytes: only the mark needs encoding.
    encoder.Feed({}, bytes);
    if (!bytes.empty() && !ASink(bytes)) return false;
    for (size_t i = 0; i < AText.size(); i += chunk)
      if (!ASink(AText.substr(i, chunk))) return false;
    return true;
  }
  bytes.reserve(static_cast<size_t>(TTextChunkEncoder::MaxEncodedSize(AEncoding, std::min(chunk, AText.size()))));
  size_t i = 0;
  do {
    const std::string_view part = AText.substr(i, chunk);
    i += part.size();
    bytes.clear();
    encoder.Feed(part, bytes);
    if (i >= AText.size()) encoder.Finish(bytes);
    if (!bytes.empty() && !ASink(bytes)) return false;
  } while (i < AText.size());
  return true;
}

std::string_view EncodeTextForFile(std::string_view AText, TCodePageID AEncoding, bool AWriteBOM,
                                   std::string& AStorage) {
  AStorage.clear();
  TTextChunkEncoder encoder(AEncoding, AWriteBOM);
  if (encoder.PassesTextThrough()) {
    encoder.Feed({}, AStorage);
    if (AStorage.empty()) return AText;  // no mark: the text is the bytes, no copy
  } else if (EncodeKindOf(AEncoding) != EncodeKind::SingleByte) {
    // Room for the most the text can become (pages never written cost no
    // memory); the single-byte tables make a string of their own.
    AStorage.reserve(static_cast<size_t>(TTextChunkEncoder::MaxEncodedSize(
        AEncoding, EncodeKindOf(AEncoding) == EncodeKind::UTF7 ? 0 : AText.size())));
  }
  encoder.Feed(AText, AStorage);
  encoder.Finish(AStorage);
  return AStorage;
}

bool SaveTextToFile(const std::string& AText, const std::string& AFileName, TCodePageID AEncoding,
                    bool AWriteBOM, bool AAppend, TSafeWriteReport* AReport) {
  if (AReport) *AReport = {};
  if (AFileName.empty() || AFileName.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  try {
    bool mark = AWriteBOM;
    if (AAppend && mark && HasContent(AFileName)) mark = false;
    // Encoded chunk by chunk straight into the file: a large text never
    // needs a second, encoded copy in memory.
    TSafeFileWriter writer;
    const bool written =
        writer.Open(AFileName, AAppend, true) &&
        EncodeTextInChunks(AText, AEncoding, mark, [&](std::string_view bytes) { return writer.Write(bytes); }) &&
        writer.Commit();
    if (AReport) {
      const int error = errno;
      *AReport = writer.Report();
      errno = error;
    }
    return written;
  } catch (const std::exception&) {
    // Out of memory while encoding: report the failure, never success (the
    // writer removes its temporary file).
    errno = ENOMEM;
    return false;
  }
}
