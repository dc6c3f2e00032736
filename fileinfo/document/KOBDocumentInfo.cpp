/*
 * Fills one object with the metadata of a document: LoadFromFile clears the old values, opens the
 * file, picks a format and hands it to RunReader, which calls the matching reader and commits or
 * discards the result. The RTF and HTML readers work on the opened file through ReadTextHead,
 * while the PDF and ZIP-based readers open FileName_ again by themselves. The readers write
 * straight into the members and rely on Clear having run before, so a value a format lacks stays
 * empty or 0. They report success by their return value, and Format_ is set last, so difUnknow
 * after a load means that nothing was read.
 */
#include "fileinfo/document/KOBDocumentInfo.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include "fileinfo/audio/AudioCommon.h"
#include "fileinfo/common/ByteCursor.h"
#include "fileinfo/document/KOBDocumentInfoPDF.h"
#include "foundation/basic/KOBBasic.h"
#include "foundation/platform/UTF8Utils.h"
#include "textengine/dom/KOBDocDOM.h"
#include "textengine/textfiles/KOBTextFiles.h"
#include "textengine/zip/KOBZIPObjects.h"

namespace {

// Takes a product computed in 64 bits and saturates it. Editing minutes become seconds this way:
// 40,000,000 minutes give 2,400,000,000, which is stored as 2,147,483,647 instead of wrapping to a
// negative time.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Expects the extension without its dot and in upper case; the comparison is exact, so the caller
// folds the case first.
TDocumentInfoFormat FormatByExtension(const std::string& ext) {
  if (ext == "RTF") return difRTF;
  if (ext == "PDF") return difPDF;
  if (ext == "ODT") return difODT;
  if (ext == "HTML" || ext == "HTM") return difHTML;
  if (ext == "EPUB") return difEPUB;
  if (ext == "DOCX") return difDOCX;
  if (ext == "DOC") return difDOC;
  return difUnknow;
}

// A head shorter than a signature simply compares unequal, as substr from position 0 just returns
// what is there.
TDocumentInfoFormat FormatFromHead(std::string_view head) {
  if (head.substr(0, 4) == "%PDF") return difPDF;
  if (head.substr(0, 5) == "{\\rtf") return difRTF;
  return difUnknow;
}

TDocumentInfoFormat DetectOpen(TFileBytes& file) {
  std::string head;
  // Five bytes are enough for the longest signature in FormatFromHead, "{\rtf"; a longer one added
  // there needs a longer read here.
  if (file.Size() < 10 || !file.ReadExact(0, 5, head)) return difUnknow;
  return FormatFromHead(head);
}

// Where a prefix cut a UTF-8 sequence short, the end without its lead byte
// and the continuation bytes that follow it.
size_t CutToCharacterStart(std::string_view bytes) {
  size_t end = bytes.size();
  // Three steps back suffice, because a cut sequence of at most four bytes has at most three left.
  // For "a" E2 82 the loop skips 82, finds E2 at back 2 needing 3 bytes, and returns 1, leaving
  // "a". With E2 82 AC complete, need equals back and nothing is cut.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = 1;
    if ((b & 0xE0) == 0xC0) need = 2;
    else if ((b & 0xF0) == 0xE0) need = 3;
    else if ((b & 0xF8) == 0xF0) need = 4;
    if (need > back) end = bytes.size() - back;
    break;
  }
  return end;
}

// The RTF keyword parts hold values up to the first blank; control words
// with their backslashes stand for dates.
const TByteSet& RTFTrimSet() {
  // Built once on first use; the language makes this initialization safe when several reader
  // threads arrive together. Blanks and control characters up to code 32 are trimmed too, so
  // "\title My text}" becomes "title My text".
  static const TByteSet set = [] {
    TByteSet s = ByteSetOf("\\}");
    for (int c = 0; c <= 32; ++c) s.set(static_cast<size_t>(c));
    return s;
  }();
  return set;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A metadata entry of a ZIP-based document as text: its XML is taken as
// UTF-8, and bytes that are none must not reach the values cut from it.
std::string MetaEntryText(TZipFileExtractor& AZip, const std::string& APath) {
  return ValidUTF8(AZip.ExtractToString(APath));
}

// Gives 0 for text that is no number, whatever the failed parse left in v: " 312 " gives 312,
// "about 300" gives 0.
int32_t TextToInt(const std::string& text) {
  int32_t v = 0;
  return TryParseInt32(TrimSides(text, true, true), v) ? v : 0;
}

}  // namespace

std::string ReadTextHead(TFileBytes& AFile, size_t AMaxBytes) {
  std::string bytes;
  // The minimum is taken in 64 bits before narrowing; it cannot exceed AMaxBytes, so the cast
  // loses nothing even for a huge file.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(AFile.Size(), AMaxBytes));
  if (!AFile.Read(0, want, bytes)) return {};
  // Applies only when the file goes on after the bytes read; the end of a complete file is left as
  // it is. It must precede the detection, which judges exactly these bytes.
  if (AFile.Size() > bytes.size()) bytes.resize(CutToCharacterStart(bytes));
  const TCodePageID encoding = DetectEncodingOfBytes(bytes, false);
  TTextChunkDecoder decoder(encoding);
  std::string text = decoder.Feed(bytes);
  decoder.Finish(text);
  // Encodings that are only detected (BOCU-1, SCSU...) pass their bytes
  // through undecoded; the values cut from this text must still be UTF-8.
  return ValidUTF8(text);
}

// Goes by content alone and ignores the extension, so DOCX, ODT, EPUB and HTML files give
// difUnknow here.
TDocumentInfoFormat DetectDocumentFormat(const std::string& AFileName) {
  TFileBytes file;
  if (file.Open(AFileName) != TReadOnlyFile::TOpen::Ok) return difUnknow;
  return DetectOpen(file);
}

// The result of the load is dropped, so callers check Format() afterwards. No stop flag can be set
// yet at this point; a load that must be stoppable needs an empty name here, then SetStopFlag and
// LoadFromFile.
TDocumentInfo::TDocumentInfo(const std::string& AFileName) {
  Clear();
  if (!AFileName.empty()) LoadFromFile(AFileName);
}

// Leaves Stop_ and Tag alone. Stop_ has to survive because LoadFromFile clears first and tests the
// flag after a failed reader has cleared again. A new metadata member must be added here, or
// values of an earlier file would remain.
void TDocumentInfo::Clear() {
  for (std::string* s : {&FileName_, &MetaApplication_, &MetaAuthor_, &MetaCreated_, &MetaCreatedWith_,
                         &MetaKeywords_, &MetaModified_, &MetaPrinted_, &MetaTitle_, &MetaSubject_,
                         &MetaDescription_, &Language_, &PDFVersion_})
    s->clear();
  Format_ = difUnknow;
  PageCount_ = ParagraphCount_ = WordCount_ = CharCountWithSpaces_ = CharCountWithoutSpaces_ = EditingTime_ =
      Revision_ = 0;
}

bool TDocumentInfo::LoadFromFile(const std::string& AFileName) {
  Clear();
  TFileBytes file;
  const TReadOnlyFile::TOpen open = file.Open(AFileName);
  // A folder, FIFO or device is no file here, like a missing one.
  if (open == TReadOnlyFile::TOpen::Missing || open == TReadOnlyFile::TOpen::NotRegular) return false;
  // Set before the second check, so a file that exists but cannot be opened keeps its name while a
  // missing one leaves it empty. The PDF and ZIP readers also need it to find the file.
  FileName_ = AFileName;
  if (open != TReadOnlyFile::TOpen::Ok) return false;

  const TDocumentInfoFormat byExt = FormatByExtension(audio_common::UpperASCII(ExtractExtNoDot(AFileName)));
  // A PDF named "report.docx" fails in ReadDOCX and is then recognized by its first bytes. The RTF
  // and HTML readers accept whatever text they can read, and difDOC succeeds at once, so for those
  // extensions the content is not consulted unless a read error or exception occurs.
  if (byExt != difUnknow && RunReader(byExt, file)) return true;
  // A stopped read ends here; it would stop again in the second reader.
  if (Stop_ != nullptr && Stop_->load(std::memory_order_relaxed)) return false;
  const TDocumentInfoFormat byContent = DetectOpen(file);
  if (byContent == difUnknow) return false;
  return RunReader(byContent, file);
}

bool TDocumentInfo::RunReader(TDocumentInfoFormat AFormat, TFileBytes& AFile) {
  bool ok = false;
  // The readers allocate within their caps; should memory still run out, or
  // a lower layer raise, the file counts as not read and the reader thread
  // goes on.
  try {
    switch (AFormat) {
      case difRTF: ok = ReadRTF(AFile); break;
      case difPDF: ok = ReadPDF(); break;
      case difODT: ok = ReadODT(); break;
      case difHTML: ok = ReadHTML(AFile); break;
      case difEPUB: ok = ReadEPUB(); break;
      case difDOCX: ok = ReadDOCX(); break;
      case difDOC: ok = true; break;
      default: break;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Turns a read error on AFile into a failure even if the reader returned true, since values from
  // a partial read would look complete.
  if (ok && AFile.IOFailed()) ok = false;
  if (ok) {
    Format_ = AFormat;
  } else {
    // Half-read values of a failed reader must not show.
    const std::string name = FileName_;
    // Clear also empties FileName_, hence the copy. The name must be back before LoadFromFile
    // tries a second reader, which may open the file by it.
    Clear();
    FileName_ = name;
  }
  return ok;
}

bool TDocumentInfo::ReadRTF(TFileBytes& AFile) {
  std::string text = ReadTextHead(AFile, kDocumentRTFHeaderBytes);
  // ReadTextHead returns an empty text both for an empty file and for a failed read; IOFailed
  // tells them apart.
  if (AFile.IOFailed()) return false;
  const size_t info = text.find("{\\info");
  if (info != std::string::npos) text.erase(0, info);
  // The first "}}" closes the last entry together with the info group. The text before the group
  // has to be dropped first, or a "}}" in an earlier group, such as the font table, would end the
  // search too soon.
  const size_t close = text.find("}}");
  if (close != std::string::npos) text.resize(close + 2);

  TStrArray parts;
  // Each piece now starts with its control word. "{\info{\title My
  // text}{\creatim\yr2020\mo5}{\nofpages3}}" gives, after trimming, "info", "title My text",
  // "creatim\yr2020\mo5" and "nofpages3"; the three tests below take the last three in that order,
  // and "info" matches none.
  Explode(parts, "{", text);
  for (const std::string& raw : parts) {
    const std::string part = TrimCharSet(raw, RTFTrimSet());
    if (part.empty()) continue;
    const size_t blank = part.find(' ');
    // The blank is tested first, so a title that itself contains backslashes or digits is still
    // taken whole as a text value.
    if (blank != std::string::npos) {
      const std::string key = TrimSides(part.substr(0, blank), true, true);
      const std::string value = TrimSides(part.substr(blank + 1), true, true);
      if (key == "title") MetaTitle_ = value;
      else if (key == "subject") MetaSubject_ = value;
      else if (key == "keywords") MetaKeywords_ = value;
      else if (key == "doccomm") MetaDescription_ = value;
      else if (key == "author") MetaAuthor_ = value;
      continue;
    }
    const size_t slash = part.find('\\');
    if (slash != std::string::npos) {
      const std::string key = part.substr(0, slash);
      const std::string value = part.substr(slash + 1);
      if (key == "creatim") MetaCreated_ = value;
      else if (key == "revtim") MetaModified_ = value;
      else if (key == "printim") MetaPrinted_ = value;
      continue;
    }
    // Starts at 1 so that the key has at least one character. "nofpages3" splits at index 8 into
    // "nofpages" and "3".
    size_t digit = 1;
    while (digit < part.size() && !IsDigit(part[digit])) ++digit;
    if (digit >= part.size()) continue;
    const std::string key = part.substr(0, digit);
    const std::string rest = part.substr(digit);
    int32_t number = 0;
    // The second attempt covers a number with other text after it, which is not a number as a
    // whole.
    if (!TryParseInt32(rest, number)) TryParseInt32(ExtractFirstNumber(rest), number);
    if (key == "version") Revision_ = number;
    else if (key == "nofpages") PageCount_ = number;
    else if (key == "nofwords") WordCount_ = number;
    else if (key == "nofcharsws") CharCountWithSpaces_ = number;
    else if (key == "nofchars") CharCountWithoutSpaces_ = number;
    else if (key == "edmins") EditingTime_ = Clamp32(int64_t{number} * 60);
  }
  return true;
}

bool TDocumentInfo::ReadPDF() {
  // The empty name keeps the constructor from loading, so that the stop flag is in place before
  // LoadFromFile starts; the second argument asks for the metadata besides the page count.
  TDocumentInfoPDF pdf(std::string(), true);
  pdf.SetStopFlag(Stop_);
  if (!pdf.LoadFromFile(FileName_)) return false;
  PageCount_ = pdf.PageCount();
  MetaApplication_ = pdf.MetaApplication();
  MetaAuthor_ = pdf.MetaAuthor();
  MetaCreated_ = pdf.MetaCreated();
  MetaCreatedWith_ = pdf.MetaCreatedWith();
  MetaKeywords_ = pdf.MetaKeywords();
  MetaModified_ = pdf.MetaModified();
  MetaTitle_ = pdf.MetaTitle();
  MetaSubject_ = pdf.MetaSubject();
  PDFVersion_ = pdf.PDFVersion();
  Language_.clear();
  return true;
}

bool TDocumentInfo::ReadDOCX() {
  TZipFileExtractor zip(FileName_);
  // The cap has to be set before the first extraction, as it guards the inflating itself.
  zip.SetMaxEntrySize(kDocumentMetaEntryCap);
  bool result = false;
  const std::string core = MetaEntryText(zip, "docProps/core.xml");
  if (!core.empty()) {
    TDocDOM dom;
    dom.LoadFromText(core);
    MetaTitle_ = dom.GetInnerHTMLByTagName("dc:title", true, "");
    MetaAuthor_ = dom.GetInnerHTMLByTagName("dc:creator", true, "");
    MetaSubject_ = dom.GetInnerHTMLByTagName("dc:subject", true, "");
    MetaDescription_ = dom.GetInnerHTMLByTagName("dc:description", true, "");
    MetaCreated_ = dom.GetInnerHTMLByTagName("dcterms:created", true, "");
    MetaModified_ = dom.GetInnerHTMLByTagName("dcterms:modified", true, "");
    MetaPrinted_ = dom.GetInnerHTMLByTagName("cp:lastPrinted", true, "");
    MetaKeywords_ = dom.GetInnerHTMLByTagName("cp:keywords", true, "");
    Revision_ = dom.GetIntByTagName("cp:revision", 0);
    // Either entry alone makes the document count as read. With both absent the result stays
    // false, and LoadFromFile goes on to the file's first bytes.
    result = true;
  }
  const std::string app = MetaEntryText(zip, "docProps/app.xml");
  if (!app.empty()) {
    TDocDOM dom;
    dom.LoadFromText(app);
    MetaCreatedWith_ = dom.GetInnerHTMLByTagName("Application", true, "");
    // The entry names a single program, so it serves as both the creating application and the
    // producer, which a PDF keeps apart.
    MetaApplication_ = MetaCreatedWith_;
    PageCount_ = dom.GetIntByTagName("Pages", 0);
    ParagraphCount_ = dom.GetIntByTagName("Paragraphs", 0);
    WordCount_ = dom.GetIntByTagName("Words", 0);
    CharCountWithSpaces_ = dom.GetIntByTagName("CharactersWithSpaces", 0);
    CharCountWithoutSpaces_ = dom.GetIntByTagName("Characters", 0);
    // TotalTime is in minutes and EditingTime_ in seconds: 95 becomes 5700.
    EditingTime_ = Clamp32(int64_t{dom.GetIntByTagName("TotalTime", 0)} * 60);
    result = true;
  }
  return result;
}

bool TDocumentInfo::ReadODT() {
  TZipFileExtractor zip(FileName_);
  zip.SetMaxEntrySize(kDocumentMetaEntryCap);
  const std::string meta = MetaEntryText(zip, "meta.xml");
  if (meta.empty()) return false;
  TDocDOM dom;
  dom.LoadFromText(meta);
  MetaTitle_ = dom.GetInnerHTMLByTagName("dc:title", true, "");
  MetaKeywords_ = dom.GetInnerHTMLByTagName("meta:keyword", true, "");
  MetaCreated_ = dom.GetInnerHTMLByTagName("meta:creation-date", true, "");
  MetaModified_ = dom.GetInnerHTMLByTagName("dc:date", true, "");
  MetaPrinted_ = dom.GetInnerHTMLByTagName("meta:print-date", true, "");
  MetaSubject_ = dom.GetInnerHTMLByTagName("dc:subject", true, "");
  MetaDescription_ = dom.GetInnerHTMLByTagName("dc:description", true, "");
  MetaAuthor_ = dom.GetInnerHTMLByTagName("dc:creator", true, "");
  MetaCreatedWith_ = dom.GetInnerHTMLByTagName("meta:generator", true, "");
  MetaApplication_ = MetaCreatedWith_;
  Revision_ = dom.GetIntByTagName("meta:editing-cycles", 0);
  Language_ = dom.GetInnerHTMLByTagName("dc:language", true, "");
  // ODT keeps its counts as attributes of one element; without it they stay 0 and the document
  // still counts as read.
  if (const TDOMNode* stats = dom.FindElementByTagName("meta:document-statistic")) {
    PageCount_ = stats->GetAttributeInt("meta:page-count", 0);
    ParagraphCount_ = stats->GetAttributeInt("meta:paragraph-count", 0);
    WordCount_ = stats->GetAttributeInt("meta:word-count", 0);
    // This attribute includes spaces; the count without them has its own attribute below.
    CharCountWithSpaces_ = stats->GetAttributeInt("meta:character-count", 0);
    CharCountWithoutSpaces_ = stats->GetAttributeInt("meta:non-whitespace-character-count", 0);
  }
  return true;
}

bool TDocumentInfo::ReadEPUB() {
  TZipFileExtractor zip(FileName_);
  zip.SetMaxEntrySize(kDocumentMetaEntryCap);
  // The container yields just the path of the package, no value to show, so it skips the UTF-8
  // check of MetaEntryText.
  const std::string container = zip.ExtractToString("META-INF/container.xml");
  if (container.empty()) return false;
  std::string path;
  {
    // The inner scope frees the container's model before the package is parsed, so the two are not
    // held in memory together.
    TDocDOM dom;
    dom.LoadFromText(container);
    // Entry names in a ZIP use forward slashes, so a path written with backslashes is converted
    // before the lookup.
    if (const TDOMNode* root = dom.FindElementByTagName("rootfile"))
      path = ReplaceAll(root->GetAttribute("full-path"), "\\", "/");
  }
  if (path.empty()) return false;
  const std::string package = MetaEntryText(zip, path);
  if (package.empty()) return false;
  TDocDOM dom;
  dom.LoadFromText(package);
  if (!dom.FindElementByTagName("metadata")) return false;
  MetaTitle_ = dom.GetInnerHTMLByTagName("dc:title", true, "");
  MetaAuthor_ = dom.GetInnerHTMLByTagName("dc:creator", true, "");
  MetaSubject_ = dom.GetInnerHTMLByTagName("dc:subject", true, "");
  MetaDescription_ = dom.GetInnerHTMLByTagName("dc:description", true, "");
  Language_ = dom.GetInnerHTMLByTagName("dc:language", true, "");
  PageCount_ = TextToInt(dom.GetInnerHTMLBySelector("meta[property=schema:numberOfPages]", true, ""));
  // Falls back to an element without the prefix, after dc:description gave nothing.
  if (MetaDescription_.empty()) MetaDescription_ = dom.GetInnerHTMLByTagName("description", true, "");
  return true;
}

bool TDocumentInfo::ReadHTML(TFileBytes& AFile) {
  std::string text = ReadTextHead(AFile, kDocumentHTMLHeadBytes);
  if (AFile.IOFailed()) return false;
  // The body holds no metadata; parsing only the head keeps large pages cheap.
  const std::string upper = audio_common::UpperASCII(text);
  // The search runs on an upper-case copy to match "</head" in any case. Changing ASCII letters
  // keeps the length, so the position holds for text as well. Without a closing tag, everything
  // read is parsed.
  const size_t headEnd = upper.find("</HEAD");
  if (headEnd != std::string::npos) text.resize(headEnd);
  TDocDOM dom;
  dom.LoadFromText(text);
  PageCount_ = 1;
  MetaTitle_ = dom.GetInnerHTMLByTagName("title", true, "");
  if (const TDOMNode* html = dom.FindElementByTagName("html")) Language_ = html->GetAttribute("lang");
  TDOMNodeArray metas;
  dom.GetElementsByTagName("meta", true, metas);
  for (const TDOMNode* meta : metas) {
    const std::string name = meta->GetAttribute("name");
    const std::string content = meta->GetAttribute("content");
    // An empty content is skipped so that it cannot wipe a value from an earlier tag; among filled
    // tags of one name the last wins.
    if (name.empty() || content.empty()) continue;
    if (name == "last-modified") MetaModified_ = content;
    else if (name == "keywords") MetaKeywords_ = content;
    else if (name == "description") MetaDescription_ = content;
    else if (name == "author") MetaAuthor_ = content;
    else if (name == "dc.creator") {
      // Fills a gap only, while "author" assigns regardless, so "author" wins whichever of the two
      // tags comes first.
      if (MetaAuthor_.empty()) MetaAuthor_ = content;
    } else if (name == "application-name") MetaApplication_ = content;
  }
  return true;
}
