/*
 * Judges a code point by its ICU general category.
 */
#include "foundation/platform/CharacterKinds.h"

#include <unicode/uchar.h>

bool IsUnassignedOrPrivateUse(char32_t AChar) {
  if (AChar > 0x10FFFF) return true;
  const auto type = u_charType(static_cast<UChar32>(AChar));
  // Surrogates such as U+D800 have their own category and give false.
  return type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR;
}
