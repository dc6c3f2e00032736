// Memory for texts of whole files. A file of many megabytes is decoded,
// converted and written from buffers that are touched once from end to end;
// on virtual machines the first touch of each small page costs more than the
// work done on it, and a write() from a buffer whose pages the kernel has
// not touched yet costs as much again. Large buffers therefore ask the kernel
// for huge pages, which cuts both costs by the page-size ratio. The request
// is a hint: where the kernel does not grant it nothing changes but speed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Buffers from this size on get the huge-page request; smaller ones are left
// to the allocator as they are.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;

// Asks for huge pages for the whole aligned part of [AData, AData + ASize)
// when ASize is at least kLargeBufferBytes. Never fails.
void AdviseLargeBuffer(const void* AData, size_t ASize);

// AText.reserve(ABytes), followed by AdviseLargeBuffer for a newly
// allocated large buffer. Throws what reserve throws.
void ReserveTextBuffer(std::string& AText, size_t ABytes);

// Has the kernel provide the pages of [AData, AData + ASize) before they are
// written, shared out among a few threads, when ASize is large enough for
// that to pay. For a buffer that is about to be filled from end to end: the
// kernel clears each new page on its first touch, and on virtual machines
// that first touch costs more than the write that causes it. Pages already
// there stay as they are. Where the kernel cannot do it, nothing changes
// but speed. A large buffer is provided a few megabytes at a time: where the
// work stop check of the calling thread (TWorkStopCheck) says to stop
// between two pieces, it throws EWorkStopped (the pages not provided come
// on first touch); it fails in no other way.
void PopulateLargeBuffer(void* AData, size_t ASize);

// ReserveTextBuffer(AText, ABytes), then PopulateLargeBuffer for the first
// AFilled bytes of the reserved room: for a text that will be that long.
// Throws what they throw.
void ReserveFilledTextBuffer(std::string& AText, size_t ABytes, size_t AFilled);

// Makes room for ANeeded elements in AItems, doubling as push_back would, and
// gives a large new block the huge-page request before the elements are
// moved in (push_back's own growth touches the new block before any request
// could be made). For arrays of records that grow to many megabytes, such as
// list rows. Throws what reserve throws.
template <typename T>
void ReserveGrowing(std::vector<T>& AItems, size_t ANeeded) {
  if (ANeeded <= AItems.capacity()) return;
  std::vector<T> grown;
  grown.reserve(std::max(ANeeded, 2 * AItems.capacity()));
  AdviseLargeBuffer(grown.data(), grown.capacity() * sizeof(T));
  for (T& item : AItems) grown.push_back(std::move_if_noexcept(item));
  AItems.swap(grown);
}
