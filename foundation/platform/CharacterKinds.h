// What kind of character a code point is, where a text's plausibility is
// weighed without a language (the byte order of a text without a mark).
#pragma once

// True for a code point that no version of Unicode this program knows
// assigns, and for the private-use characters (whose meaning only their
// writer knows): neither turns up in text written for others.
bool IsUnassignedOrPrivateUse(char32_t AChar);
