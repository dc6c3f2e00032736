// Memory for texts of whole files. A file of many megabytes is decoded,
// converted and written from buffers that are touched once from end to end;
// on virtual machines the first touch of each small page costs more than the
// work done on it, and a write() from a buffer whose pages the kernel has
// not touched yet costs as much again. Large buffers therefore ask the kernel
// for huge pages, which cuts both costs by the page-size ratio. The request
// is a hint: where the kernel does not grant it nothing changes but speed.
#pragma once

#include <cstddef>
#include <string>

// Buffers from this size on get the huge-page request; smaller ones are left
// to the allocator as they are.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;

// Asks for huge pages for the whole aligned part of [AData, AData + ASize)
// when ASize is at least kLargeBufferBytes. Never fails.
void AdviseLargeBuffer(const void* AData, size_t ASize);

// AText.reserve(ABytes), followed by AdviseLargeBuffer for a newly
// allocated large buffer. Throws what reserve throws.
void ReserveTextBuffer(std::string& AText, size_t ABytes);
