// The other case of one UTF-16 code unit by Unicode's simple (one-to-one)
// case mapping, for the regular-expression engine's case-insensitive
// matching. A lower-case letter gives its upper case, an upper-case or
// title-case letter its lower case; everything else, surrogates included, and
// any letter whose other case lies outside the Basic Multilingual Plane is
// returned unchanged. Language rules are never applied ("I" gives "i").
//
// Unlike full case mapping (CaseMapping.h) this never changes a text's
// length, so the engine can match a pattern against a name as written
// instead of against upper-cased copies ("ß" stays one character, "\d" keeps
// its meaning).
#pragma once

char16_t UnicodeSimpleCaseSwap(char16_t AChar);
