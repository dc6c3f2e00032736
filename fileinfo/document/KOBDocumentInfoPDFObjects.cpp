// Reading objects of a PDF file for TDocumentInfoPDF: from their file
// positions or from object streams, stream data with their filters and
// decryption, references, the security handler and the page tree.
#include <algorithm>
#include <set>

#include "fileinfo/document/KOBDocumentInfoPDF.h"
#include "fileinfo/common/ByteCursor.h"

namespace {

// Start of the data of a stream whose keyword "stream" ends at `p`: CR LF
// or LF follows it; a lone CR is taken too.
size_t StreamBodyStart(std::string_view text, size_t p) {
  if (text.substr(p, 2) == "\r\n") return p + 2;
  if (p < text.size() && (text[p] == '\n' || text[p] == '\r')) return p + 1;
  return p;
}

}  // namespace

bool TDocumentInfoPDF::Fetch(TFileBytes& AFile, int64_t ANumber, TFetched& AOut) {
  AOut = {};
  if (ANumber <= 0 || static_cast<uint64_t>(ANumber) >= XRef_.size()) return false;
  const TXRefEntry e = XRef_[static_cast<size_t>(ANumber)];
  // Never filled or free: there is no object to read.
  if (!e.Used || e.Kind == 'f') return false;
  if (e.Kind != 'c') return FetchAt(AFile, static_cast<uint64_t>(e.Offset), ANumber, AOut);

  const TObjectStream* stream = ObjectStream(AFile, e.Offset);
  if (stream == nullptr) return false;
  // The index the table gives, else a search (some writers get the index
  // wrong, never the stream).
  size_t at = std::string::npos;
  const size_t index = static_cast<size_t>(e.Generation);
  if (index < stream->Objects.size() && stream->Objects[index].first == ANumber) {
    at = stream->Objects[index].second;
  } else {
    for (const auto& [number, offset] : stream->Objects)
      if (number == ANumber) {
        at = offset;
        break;
      }
  }
  if (at == std::string::npos || at >= stream->Data.size()) return false;
  size_t p = at;
  if (pdf_detail::ParseObject(stream->Data, p, AOut.Value) != pdf_detail::TPDFParse::Ok) return false;
  AOut.Number = ANumber;
  AOut.Compressed = true;
  return true;
}

bool TDocumentInfoPDF::OverBudget(const TFileBytes& AFile) const {
  return AFile.BytesRead() - SectionBytes_ > kPDFReadBudgetFixed + kPDFReadBudgetFactor * AFile.Size();
}

bool TDocumentInfoPDF::FetchAt(TFileBytes& AFile, uint64_t AOffset, int64_t ANumber, TFetched& AOut) {
  if (OverBudget(AFile)) return false;
  // A few kilobytes hold nearly every object; a larger one is read again
  // with twice the bytes, up to the cap.
  std::string text;
  for (size_t want = 4096;; want *= 2) {
    want = std::min(want, kPDFMaxObjectBytes);
    if (!AFile.Read(AOffset, want, text)) return false;
    const bool all = text.size() < want;  // the file ends inside this read
    size_t p = 0;
    int64_t number = 0, generation = 0;
    pdf_detail::TPDFParse r = pdf_detail::ParseObjectHeader(text, p, number, generation);
    if (r == pdf_detail::TPDFParse::Ok) {
      // A header for another number: the table points amiss.
      if (ANumber > 0 && number != ANumber) return false;
      r = pdf_detail::ParseObject(text, p, AOut.Value);
    }
    if (r == pdf_detail::TPDFParse::Bad) return false;
    if (r == pdf_detail::TPDFParse::Incomplete) {
      if (all || want >= kPDFMaxObjectBytes) return false;
      continue;
    }
    AOut.Number = number;
    AOut.Generation = generation;
    size_t q = p;
    pdf_detail::SkipBlanks(text, q);
    if (AOut.Value.IsDict() && pdf_detail::KeywordAt(text, q, "stream")) {
      AOut.IsStream = true;
      AOut.DataPos = AOffset + StreamBodyStart(text, q + 6);
    }
    return true;
  }
}

const TDocumentInfoPDF::TObjectStream* TDocumentInfoPDF::ObjectStream(TFileBytes& AFile, int64_t ANumber) {
  const auto cached = ObjectStreams_.find(ANumber);
  if (cached != ObjectStreams_.end()) return cached->second.Objects.empty() ? nullptr : &cached->second;
  // A stream whose length lies in another object stream reads that one
  // first; a cycle, or a chain deeper than a few streams, is not followed.
  if (LoadingStreams_.count(ANumber) != 0 || LoadingStreams_.size() >= 4) return nullptr;
  if (ANumber <= 0 || static_cast<uint64_t>(ANumber) >= XRef_.size()) return nullptr;
  const TXRefEntry e = XRef_[static_cast<size_t>(ANumber)];
  if (!e.Used || e.Kind == 'f' || e.Kind == 'c') return nullptr;  // never inside another object stream

  LoadingStreams_.insert(ANumber);
  TObjectStream stream;
  TFetched f;
  if (FetchAt(AFile, static_cast<uint64_t>(e.Offset), ANumber, f) && f.IsStream) {
    const int64_t n = pdf_detail::IntegerOf(f.Value.Get("N"), -1), first = pdf_detail::IntegerOf(f.Value.Get("First"), -1);
    // The counts are checked before anything is allocated for them.
    if (n > 0 && n <= kPDFMaxObjectsPerStream && first > 0 && StreamData(AFile, f, kPDFMaxInflatedBytes, stream.Data) &&
        static_cast<uint64_t>(first) <= stream.Data.size()) {
      const std::string_view pairs = std::string_view(stream.Data).substr(0, static_cast<size_t>(first));
      // Each pair takes four bytes at least ("1 0 "): no more are reserved.
      stream.Objects.reserve(static_cast<size_t>(std::min<int64_t>(n, first / 4 + 1)));
      size_t p = 0;
      for (int64_t i = 0; i < n; ++i) {
        pdf_detail::TPDFObject number, offset;
        if (pdf_detail::ParseObject(pairs, p, number) != pdf_detail::TPDFParse::Ok ||
            pdf_detail::ParseObject(pairs, p, offset) != pdf_detail::TPDFParse::Ok ||
            number.Kind != pdf_detail::TPDFObject::TKind::Integer ||
            offset.Kind != pdf_detail::TPDFObject::TKind::Integer || offset.Int < 0 ||
            static_cast<uint64_t>(offset.Int) >= stream.Data.size() - static_cast<size_t>(first))
          break;
        stream.Objects.emplace_back(number.Int, static_cast<size_t>(first + offset.Int));
      }
    }
  }
  LoadingStreams_.erase(ANumber);
  if (stream.Objects.empty()) stream.Data.clear();
  // The cache holds a bounded number of bytes; when full it starts afresh.
  if (CachedBytes_ + stream.Data.size() > kPDFMaxCachedBytes) {
    ObjectStreams_.clear();
    CachedBytes_ = 0;
  }
  CachedBytes_ += stream.Data.size();
  TObjectStream& kept = ObjectStreams_[ANumber] = std::move(stream);
  return kept.Objects.empty() ? nullptr : &kept;
}

bool TDocumentInfoPDF::StreamData(TFileBytes& AFile, const TFetched& AStream, size_t AMaxBytes, std::string& AOut) {
  AOut.clear();
  if (OverBudget(AFile)) return false;
  if (!AStream.IsStream || AStream.DataPos > AFile.Size()) return false;
  const uint64_t left = AFile.Size() - AStream.DataPos;
  // The length, when it is a number (or names one) and fits the file;
  // otherwise the data end at "endstream".
  pdf_detail::TPDFObject length;
  if (const pdf_detail::TPDFObject* l = AStream.Value.Get("Length")) length = *l;
  int64_t num = AStream.Number, gen = AStream.Generation;
  bool compressed = false;
  if (length.IsRef() && !Resolve(AFile, length, num, gen, compressed)) length = {};
  const int64_t declared = pdf_detail::IntegerOf(&length, -1);
  std::string raw;
  if (declared >= 0 && static_cast<uint64_t>(declared) <= left) {
    if (static_cast<uint64_t>(declared) > kPDFMaxStreamBytes) return false;
    if (!AFile.ReadExact(AStream.DataPos, static_cast<size_t>(declared), raw)) return false;
  } else {
    const size_t most = static_cast<size_t>(std::min<uint64_t>(left, kPDFMaxStreamBytes));
    for (size_t want = 64 << 10;; want *= 2) {
      want = std::min(want, most);
      if (!AFile.Read(AStream.DataPos, want, raw)) return false;
      const size_t end = raw.find("endstream");
      if (end != std::string::npos) {
        raw.resize(end);
        break;
      }
      if (want >= most) return false;
    }
  }

  // Cross-reference streams are never encrypted; the metadata stream may be
  // left plain (EncryptMetadata false).
  const pdf_detail::TPDFObject* type = AStream.Value.Get("Type");
  const bool plain = type != nullptr && (type->IsName("XRef") || (type->IsName("Metadata") && !Security_.EncryptsMetadata()));
  if (Encrypted_ && !plain && !Security_.DecryptStream(raw, AStream.Number, AStream.Generation)) return false;

  // Filters: none, or Flate with an optional PNG predictor.
  const pdf_detail::TPDFObject* filter = AStream.Value.Get("Filter");
  const pdf_detail::TPDFObject* parms = AStream.Value.Get("DecodeParms");
  if (filter != nullptr && filter->Kind == pdf_detail::TPDFObject::TKind::Array) {
    if (filter->Items.size() != 1) return false;
    filter = &filter->Items[0];
    if (parms != nullptr && parms->Kind == pdf_detail::TPDFObject::TKind::Array)
      parms = parms->Items.empty() ? nullptr : &parms->Items[0];
  }
  if (filter == nullptr || filter->Kind == pdf_detail::TPDFObject::TKind::Null) {
    if (raw.size() > AMaxBytes) return false;
    AOut = std::move(raw);
    return true;
  }
  if (!filter->IsName("FlateDecode") && !filter->IsName("Fl")) return false;
  if (InflatedBytes_ >= kPDFMaxInflatedPerFile) return false;
  if (!pdf_detail::Inflate(raw, std::min(AMaxBytes, kPDFMaxInflatedPerFile - InflatedBytes_), AOut)) return false;
  InflatedBytes_ += AOut.size();
  const int64_t predictor = parms != nullptr ? pdf_detail::IntegerOf(parms->Get("Predictor"), 1) : 1;
  if (predictor >= 10 && predictor <= 15) {
    const int64_t columns = pdf_detail::IntegerOf(parms->Get("Columns"), 1);
    if (columns < 1 || columns > 1 << 16) return false;
    const size_t c = static_cast<size_t>(columns);
    if (AOut.size() % (c + 1) != 0 || !pdf_detail::UndoPNGPredictor(AOut, c)) return false;
  } else if (predictor != 1) {
    return false;
  }
  return true;
}

bool TDocumentInfoPDF::Resolve(TFileBytes& AFile, pdf_detail::TPDFObject& AValue, int64_t& ANumber,
                               int64_t& AGeneration, bool& ACompressed) {
  std::set<int64_t> seen;
  for (int step = 0; AValue.IsRef(); ++step) {
    if (step >= kPDFMaxReferenceChain || !seen.insert(AValue.Int).second) return false;
    TFetched f;
    if (!Fetch(AFile, AValue.Int, f)) return false;
    ANumber = f.Number;
    AGeneration = f.Generation;
    ACompressed = f.Compressed;
    AValue = std::move(f.Value);
  }
  return true;
}

void TDocumentInfoPDF::SetUpSecurity(TFileBytes& AFile) {
  const pdf_detail::TPDFObject* encrypt = Trailer_.Get("Encrypt");
  if (encrypt == nullptr || encrypt->Kind == pdf_detail::TPDFObject::TKind::Null) return;
  Encrypted_ = true;
  pdf_detail::TPDFObject dict = *encrypt;
  int64_t num = 0, gen = 0;
  bool compressed = false;
  if (!Resolve(AFile, dict, num, gen, compressed) || !dict.IsDict()) return;  // stays closed: no text shown
  std::string id;
  const pdf_detail::TPDFObject* ids = Trailer_.Get("ID");
  if (ids != nullptr && ids->Kind == pdf_detail::TPDFObject::TKind::Array && !ids->Items.empty() &&
      ids->Items[0].Kind == pdf_detail::TPDFObject::TKind::String)
    id = ids->Items[0].Text;
  Security_.Open(dict, id);
}

int64_t TDocumentInfoPDF::PagesFromCatalog(TFileBytes& AFile) {
  TFetched catalog;
  if (RootObj_ <= 0 || !Fetch(AFile, RootObj_, catalog) || !catalog.Value.IsDict()) return -1;
  const pdf_detail::TPDFObject* metadata = catalog.Value.Get("Metadata");
  if (metadata != nullptr && metadata->IsRef() && metadata->Int <= INT32_MAX)
    MetadataObj_ = static_cast<int32_t>(metadata->Int);
  const pdf_detail::TPDFObject* pagesValue = catalog.Value.Get("Pages");
  if (pagesValue == nullptr) return -1;
  pdf_detail::TPDFObject pages = *pagesValue;
  if (pages.IsRef() && pages.Int <= INT32_MAX) PagesObj_ = static_cast<int32_t>(pages.Int);
  int64_t num = 0, gen = 0;
  bool compressed = false;
  if (!Resolve(AFile, pages, num, gen, compressed) || !pages.IsDict()) return -1;
  const pdf_detail::TPDFObject* type = pages.Get("Type");
  if (type != nullptr && type->IsName("Page")) return 1;  // the catalogue names a single page

  // Each page is an object of its own: a count above the number of objects
  // (or below 1) is a damaged or hostile value, and the leaves are counted.
  const int64_t count = pdf_detail::IntegerOf(pages.Get("Count"), -1);
  if (count > 0 && static_cast<uint64_t>(count) < XRef_.size()) return count;

  // The walk keeps the kids still to visit on a stack of its own, and visits
  // each object once: a tree that loops ends, and it is linear in the file.
  std::vector<int64_t> todo;
  std::set<int64_t> visited;
  int64_t leaves = 0;
  const auto pushKids = [&](const pdf_detail::TPDFObject& node) {
    const pdf_detail::TPDFObject* kids = node.Get("Kids");
    if (kids == nullptr || kids->Kind != pdf_detail::TPDFObject::TKind::Array) return false;
    for (auto it = kids->Items.rbegin(); it != kids->Items.rend(); ++it)
      if (it->IsRef() && todo.size() < XRef_.size()) todo.push_back(it->Int);
    return true;
  };
  if (PagesObj_ > 0) visited.insert(PagesObj_);
  if (!pushKids(pages)) return count == 0 ? 0 : -1;
  while (!todo.empty()) {
    const int64_t n = todo.back();
    todo.pop_back();
    if (!visited.insert(n).second) continue;
    if ((visited.size() & 255) == 0 && Stopped()) return -1;
    TFetched node;
    if (!Fetch(AFile, n, node) || !node.Value.IsDict()) continue;
    const pdf_detail::TPDFObject* t = node.Value.Get("Type");
    if (t != nullptr && t->IsName("Pages")) {
      pushKids(node.Value);
    } else if (!pushKids(node.Value)) {
      ++leaves;  // a page, also one that forgot its /Type
    }
  }
  if (leaves == 0 && count != 0) return -1;
  return leaves;
}
