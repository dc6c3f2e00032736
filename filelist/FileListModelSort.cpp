// Sorting by a column and rearranging by hand. Both compute a new order of
// the items as a permutation (sort keys sit in one side array of the key's
// kind, computed once per sort), then move every item once and announce the
// new row order as a layout change.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "filelist/FileListModel.h"
#include "foundation/platform/CaseMapping.h"

namespace {

// The kind selects the side array the keys are kept in; None marks a column that cannot be sorted
// by.
enum class TKeyKind { None, Text, Integer, Float };

// Must agree with the switch in SortItems: only the array of the returned kind is given a size, so
// a case there that writes to another one would write past the end of an empty vector.
TKeyKind KeyKindOf(int32_t AType) {
  switch (AType) {
    case flvColName:
    case flvColExt:
    case flvColPath:
    case flvColFolder:
    case flvColVolumeName:
    case flvColAudioArtist:
    case flvColAudioTitle:
    case flvColAudioAlbum:
    case flvColAudioTrack:
    case flvColAudioDiscNumber:
    case flvColAudioYear:
    case flvColAudioGenre:
    case flvColAudioComment:
    case flvColDocumentAuthor:
    case flvColDocumentTitle:
    case flvColAttributeLink:
    case flvColCustomStr:
    case flvColCustomDynamicContent:
      return TKeyKind::Text;
    case flvColDate:
    case flvColDateModified:
    case flvColDateAccessed:
    case flvColDateCreated:
    case flvColImageAspectRatio:
    case flvColAudioDuration:
    case flvColVideoAspectRatio:
    case flvColVideoDuration:
    case flvColVideoFPS:
    case flvColCombinedAspectRatio:
    case flvColCombinedDuration:
      return TKeyKind::Float;
    default:
      // Tested before the general range, so the checksum columns stay text whatever the next test
      // would say. A column in that range not named in any case sorts as an integer.
      if (AType >= flvColCheckSumMD5 && AType <= flvColCheckSumSHA2_512) return TKeyKind::Text;
      if (AType >= flvColName && AType <= flvColCustomInt) return TKeyKind::Integer;
      return TKeyKind::None;
  }
}

// Lower case without language rules; ASCII texts directly.
std::string LowerKey(const std::string& AText) {
  // In UTF-8 every byte of a character beyond ASCII is 0x80 or higher, so one such byte is enough
  // to send the whole text through the full mapping.
  for (unsigned char c : AText)
    if (c >= 0x80) return UTF8LowerCase(AText);
  std::string key = AText;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// A double as an integer of the same order; NaN orders below every number
// (so the order stays strict and weak), and -0 equals 0.
int64_t FloatOrderKey(double AValue) {
  if (std::isnan(AValue)) return std::numeric_limits<int64_t>::min();
  // -0.0 compares equal to 0, so this line replaces it with the positive zero; their bit patterns
  // differ and would give two keys.
  if (AValue == 0) AValue = 0.0;
  const uint64_t bits = std::bit_cast<uint64_t>(AValue);
  // Positive numbers keep their bits as the key: 1.0 gives 0x3FF0000000000000. Negative ones are
  // inverted, because their raw bits grow as the value falls: -1.0 gives 0xC00FFFFFFFFFFFFF and
  // -2.0 gives 0xBFFFFFFFFFFFFFFF, which as signed numbers order -2 < -1 < 1.
  const uint64_t ordered = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  // Shifted into the signed range; -infinity stays above the smallest value, NaN's.
  return static_cast<int64_t>(ordered ^ (uint64_t{1} << 63));
}

// Negative markers and indexes past the end both give null, which lets each column below pick its
// own fallback key. The pointer holds only as long as the array does not grow.
template <typename TRecord>
const TRecord* RecordAt(const std::vector<TRecord>& AArray, int32_t AIndex) {
  return AIndex >= 0 && AIndex < static_cast<int32_t>(AArray.size()) ? &AArray[AIndex] : nullptr;
}

}  // namespace

void TFileListModel::SortItems(TFileListViewColumnType AColumnType, int32_t AColumnIndex, bool AAscending) {
  const int32_t n = GetFileCount();
  // With fewer than two items, or a column without a key kind, the call ends without raising
  // OnSortingDone.
  if (n < 2) return;
  const TKeyKind kind = KeyKindOf(AColumnType);
  if (kind == TKeyKind::None) return;
  std::vector<std::string> texts;
  std::vector<int64_t> ints;
  std::vector<double> floats;
  if (kind == TKeyKind::Text) texts.resize(n);
  if (kind == TKeyKind::Integer) ints.resize(n);
  if (kind == TKeyKind::Float) floats.resize(n);
  for (int32_t i = 0; i < n; ++i) {
    TFileListViewItem& item = Items_[i];
    const auto* folder = RecordAt(FolderInfos, item.FolderInfoIndex);
    const auto* text = RecordAt(TextInfos, item.TextInfoIndex);
    const auto* image = RecordAt(ImageInfos, item.ImageInfoIndex);
    const auto* audio = RecordAt(AudioInfos, item.AudioInfoIndex);
    const auto* video = RecordAt(VideoInfos, item.VideoInfoIndex);
    const auto* document = RecordAt(DocumentInfos, item.DocumentInfoIndex);
    const auto* attributes = RecordAt(AttributeInfos, item.AttributeInfoIndex);
    const auto* sums = RecordAt(CheckSumInfos, item.CheckSumInfoIndex);
    const auto* volume = RecordAt(VolumeInfos, item.VolumeInfoIndex);
    // One shared string as fallback lets the conditional expressions below refer to it without
    // building a temporary for each item.
    static const std::string empty;
    switch (AColumnType) {
      case flvColName: texts[i] = LowerKey(item.Name); break;
      case flvColExt: texts[i] = LowerKey(item.Extension); break;
      case flvColPath: texts[i] = LowerKey(item.Path); break;
      case flvColFolder: texts[i] = LowerKey(GetFolderAtLevel(item.Path, ExportFormat.FolderColumnLevel)); break;
      case flvColType: ints[i] = item.Category; break;
      case flvColSize: ints[i] = item.Size; break;
      case flvColDate: floats[i] = item.Date; break;
      case flvColDateModified: floats[i] = item.Modified; break;
      case flvColDateAccessed: floats[i] = item.Accessed; break;
      case flvColDateCreated: floats[i] = item.Created; break;
      // All keys are equal here, so the stable sort leaves the items where they are in both
      // directions.
      case flvColNumbering: ints[i] = 0; break;
      case flvColFileCountDirect: ints[i] = folder ? folder->FileCountDirect : 0; break;
      case flvColFolderCountDirect: ints[i] = folder ? folder->FolderCountDirect : 0; break;
      case flvColFileCountAll: ints[i] = folder ? folder->FileCountAll : 0; break;
      case flvColFolderCountAll: ints[i] = folder ? folder->FolderCountAll : 0; break;
      case flvColFolderDeepness: ints[i] = folder ? folder->FolderDeepness : 0; break;
      case flvColPathLength: ints[i] = item.PathLength; break;
      case flvColFolderLevel: ints[i] = item.FolderLevel; break;
      case flvColVolumeName: texts[i] = volume ? volume->VolumeName : empty; break;
      // Items without a record get -1 and so come before a real 0 when ascending.
      case flvColTextEncoding: ints[i] = text ? text->Encoding : -1; break;
      case flvColTextBOM: ints[i] = text ? (text->BOM ? 1 : 0) : -1; break;
      // Groups by encoding first and by BOM second: encoding 3 gives 30 without and 31 with a BOM,
      // encoding 4 starts at 40. The widening to 64 bits keeps the product from overflowing.
      case flvColTextEncodingWithBOM: ints[i] = text ? int64_t{text->Encoding} * 10 + (text->BOM ? 1 : 0) : -1; break;
      case flvColTextLineBreakType: ints[i] = text ? text->LineBreak : -1; break;
      case flvColTextLineCount: ints[i] = text ? text->Lines : -1; break;
      case flvColTextCharCount: ints[i] = text ? text->Chars : -1; break;
      case flvColTextWordCount: ints[i] = text ? text->Words : -1; break;
      case flvColImageWidth: ints[i] = image ? image->Width : -1; break;
      case flvColImageHeight: ints[i] = image ? image->Height : -1; break;
      case flvColImageColorDepth: ints[i] = image ? image->ColorDepth : -1; break;
      case flvColImageResHoriz: ints[i] = image ? image->ResolutionX : -1; break;
      case flvColImageResVert: ints[i] = image ? image->ResolutionY : -1; break;
      case flvColImageImgCount: ints[i] = image ? image->ImageCount : -1; break;
      case flvColImageAspectRatio: floats[i] = image ? image->AspectRatioFactor : 0; break;
      // These texts are compared byte by byte as stored, without LowerKey, so "Z" comes before
      // "a", unlike in the name and path columns.
      case flvColAudioArtist: texts[i] = audio ? audio->Artist : empty; break;
      case flvColAudioTitle: texts[i] = audio ? audio->Title : empty; break;
      case flvColAudioAlbum: texts[i] = audio ? audio->Album : empty; break;
      case flvColAudioTrack: texts[i] = audio ? audio->Track : empty; break;
      case flvColAudioDiscNumber: texts[i] = audio ? audio->DiscNumber : empty; break;
      case flvColAudioYear: texts[i] = audio ? audio->Year : empty; break;
      case flvColAudioGenre: texts[i] = audio ? audio->Genre : empty; break;
      case flvColAudioComment: texts[i] = audio ? audio->Comment : empty; break;
      case flvColAudioDuration: floats[i] = audio ? audio->DurationExact : 0; break;
      case flvColAudioSampleRate: ints[i] = audio ? audio->SampleRate : 0; break;
      case flvColAudioBitRate: ints[i] = audio ? audio->BitRate : 0; break;
      case flvColAudioChannels: ints[i] = audio ? audio->Channels : -1; break;
      case flvColVideoWidth: ints[i] = video ? video->Width : -1; break;
      case flvColVideoHeight: ints[i] = video ? video->Height : -1; break;
      case flvColVideoAspectRatio: floats[i] = video ? video->AspectRatioFactor : 0; break;
      case flvColVideoDuration: floats[i] = video ? video->DurationExact : 0; break;
      case flvColVideoFPS: floats[i] = video ? video->FramesPerSecond : 0; break;
      case flvColVideoBitrate: ints[i] = video ? video->Bitrate : 0; break;
      case flvColDocumentAuthor: texts[i] = document ? document->Author : empty; break;
      case flvColDocumentTitle: texts[i] = document ? document->Title : empty; break;
      case flvColDocumentPageCount: ints[i] = document ? document->PageCount : -1; break;
      case flvColAttributeHidden: ints[i] = item.Hidden ? 1 : 0; break;
      case flvColAttributeReadOnly: ints[i] = item.ReadOnly ? 1 : 0; break;
      case flvColAttributeRating: ints[i] = attributes ? attributes->Rating : -1; break;
      case flvColAttributeLink: texts[i] = attributes ? attributes->Link : empty; break;
      // If an item has both records the image one wins; the video record is asked only when there
      // is no image record.
      case flvColCombinedWidth: ints[i] = image ? image->Width : video ? video->Width : -1; break;
      case flvColCombinedHeight: ints[i] = image ? image->Height : video ? video->Height : -1; break;
      case flvColCombinedAspectRatio:
        floats[i] = image ? image->AspectRatioFactor : video ? video->AspectRatioFactor : 0;
        break;
      case flvColCombinedDuration: floats[i] = audio ? audio->DurationExact : video ? video->DurationExact : 0; break;
      case flvColStatus: ints[i] = item.Status; break;
      case flvColCustomStr:
        // A number beyond the item's texts sorts as the empty text.
        texts[i] = AColumnIndex >= 0 && AColumnIndex < static_cast<int32_t>(item.CustomStr.size())
                       ? LowerKey(item.CustomStr[AColumnIndex])
                       : empty;
        break;
      case flvColCustomInt:
        ints[i] = AColumnIndex >= 0 && AColumnIndex < static_cast<int32_t>(item.CustomInt.size())
                      ? item.CustomInt[AColumnIndex]
                      : 0;
        break;
      case flvColCustomDynamicContent: {
        // Without a handler every item gets the same key, so the order stays as it is.
        if (!OnFetchDynamicColumnContent) {
          texts[i] = "?";
          break;
        }
        std::string content;
        int32_t id = item.ID;
        // The handler is asked once per item while the keys are collected, never from within a
        // comparison, where its answers could change during the sort.
        OnFetchDynamicColumnContent(this, i, AColumnIndex, item.Path, id, content);
        // The id goes through a local and is written back only if the index is still valid after
        // the call.
        if (IsValidIndex(i)) Items_[i].ID = id;
        texts[i] = LowerKey(content);
        break;
      }
      // A new integer column needs a case of its own above: falling through to here it would write
      // into texts, which has no elements for that kind.
      default:
        // The checksum columns: the digest text as delivered.
        texts[i] = sums ? sums->Sums[AColumnType - flvColCheckSumMD5] : empty;
        break;
    }
  }
  // Equal keys keep their order in both directions (a stable sort).
  std::vector<int32_t> order(n);
  // Only positions are sorted, the texts stay in place. Descending swaps the operands and does not
  // reverse the result: keys b, a, b give 1, 0, 2 ascending and 0, 2, 1 descending, where a
  // reversal would put the two equal items the wrong way round.
  if (kind == TKeyKind::Text) {
    std::iota(order.begin(), order.end(), 0);
    if (AAscending)
      std::stable_sort(order.begin(), order.end(), [&](int32_t A, int32_t B) { return texts[A] < texts[B]; });
    else
      std::stable_sort(order.begin(), order.end(), [&](int32_t A, int32_t B) { return texts[B] < texts[A]; });
    texts = {};
  } else {
    // Numbers sort as (key, position) pairs side by side: no look-up per comparison.
    std::vector<std::pair<int64_t, int32_t>> keyed(n);
    // Integers and converted floats share one 64-bit key type, so a single pair of comparisons
    // serves both kinds.
    for (int32_t i = 0; i < n; ++i) keyed[i] = {kind == TKeyKind::Integer ? ints[i] : FloatOrderKey(floats[i]), i};
    ints = {};
    floats = {};
    using TPair = std::pair<int64_t, int32_t>;
    if (AAscending)
      std::stable_sort(keyed.begin(), keyed.end(), [](const TPair& A, const TPair& B) { return A.first < B.first; });
    else
      std::stable_sort(keyed.begin(), keyed.end(), [](const TPair& A, const TPair& B) { return B.first < A.first; });
    for (int32_t p = 0; p < n; ++p) order[p] = keyed[p].second;
  }
  ReorderItems(order);
  // With a filter on, ReorderItems announces no layout change, so the filter is applied afresh to
  // the new order.
  if (FilterOn_) ApplyItemFilters();
  if (OnSortingDone) OnSortingDone(this);
}

void TFileListModel::RearrangeItems(const std::vector<bool>& ASelected, int32_t ATarget) {
  if (FilterOn_) return;
  const int32_t n = GetFileCount();
  std::vector<int32_t> unselected, block;
  int32_t above = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A selection list shorter than the item list counts as not selected for the rest.
    const bool selected = i < static_cast<int32_t>(ASelected.size()) && ASelected[i];
    if (!selected) {
      unselected.push_back(i);
    } else {
      block.push_back(i);
      // Counts the selected items in front of the target; they leave gaps that shift the target's
      // position among the unselected ones.
      if (ATarget >= 0 && i < ATarget) ++above;
    }
  }
  if (block.empty()) return;
  int32_t at = static_cast<int32_t>(unselected.size());
  // Moving down puts the block behind the target, moving up in front of it. Of six items with 1
  // and 2 selected and target 4, at is 4 - 2 + 1 = 3 and the order becomes 0, 3, 4, 1, 2, 5. With
  // 4 selected and target 1, at is 1 and the order is 0, 4, 1, 2, 3, 5. A target outside the list
  // means the end.
  if (ATarget >= 0 && ATarget < n) at = above == 0 ? ATarget : ATarget - above + 1;
  // Needed when few items are unselected: with all three of three selected and target 1 the
  // formula gives 1, but there are no unselected items to split, so at becomes 0.
  at = std::clamp<int32_t>(at, 0, static_cast<int32_t>(unselected.size()));
  std::vector<int32_t> order(unselected.begin(), unselected.begin() + at);
  order.insert(order.end(), block.begin(), block.end());
  order.insert(order.end(), unselected.begin() + at, unselected.end());
  ReorderItems(order);
  UpdateItemCount();
  if (OnRearrangingDone) OnRearrangingDone(this);
}

// AOrder[new position] = old position. Every item moves once (following the
// cycles of the permutation); AOrder is used up on the way.
void TFileListModel::ReorderItems(std::vector<int32_t>& AOrder) {
  // AOrder must hold each position from 0 to n - 1 exactly once; a repeated or foreign number
  // would break the cycles followed below.
  const int32_t n = static_cast<int32_t>(AOrder.size());
  // The inverse is built before the move, because AOrder is overwritten there while the persistent
  // indexes still need the mapping afterwards.
  std::vector<int32_t> newOfOld(n);
  for (int32_t p = 0; p < n; ++p) newOfOld[AOrder[p]] = p;
  PathIndexStale_ = true;
  // Positions remembered for OnAddingDone must follow their items, or the event would name the
  // wrong ones.
  for (int32_t& index : RecentlyAddedItems)
    if (index >= 0 && index < n) index = newOfOld[index];
  // Qt wants this signal before the data changes, so that views can save what they hold as
  // persistent indexes.
  if (!FilterOn_) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  for (int32_t i = 0; i < n; ++i) {
    // Example with items A, B, C and AOrder {2, 0, 1}: A is held, C moves to 0, B moves to 2, and
    // the held A closes the cycle at 1, giving C, A, B.
    if (AOrder[i] == i) continue;
    TFileListViewItem held = std::move(Items_[i]);
    int32_t j = i;
    while (true) {
      const int32_t k = AOrder[j];
      // Marks the position as settled, so the outer loop skips it when it gets there and no cycle
      // is run twice.
      AOrder[j] = j;
      if (k == i) {
        Items_[j] = std::move(held);
        break;
      }
      Items_[j] = std::move(Items_[k]);
      j = k;
    }
  }
  if (FilterOn_) return;
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  // Each persistent index, such as those of a selection, is pointed at the new row of its item.
  // The two lists must match entry by entry, so an index beyond the moved rows is passed on
  // unchanged and not left out.
  for (const QModelIndex& index : before)
    after << (index.row() < n ? createIndex(newOfOld[index.row()], index.column()) : index);
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
