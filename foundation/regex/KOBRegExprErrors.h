// Error codes of the regular-expression engines and their texts in English
// and German. The engines never raise: they record one of these codes in the
// object (Valid becomes false) and return their failure value.
#pragma once

#include <cstdint>
#include <string>

using RegExprErrorCodes = int32_t;

// Compile errors.
inline constexpr RegExprErrorCodes kRegExprErrNone = 0;
inline constexpr RegExprErrorCodes kRegExprErrNullArgument = 100;
inline constexpr RegExprErrorCodes kRegExprErrTooBig = 101;
inline constexpr RegExprErrorCodes kRegExprErrTooManyGroups = 102;
inline constexpr RegExprErrorCodes kRegExprErrUnmatchedOpen = 103;
inline constexpr RegExprErrorCodes kRegExprErrUnmatchedClose = 104;
inline constexpr RegExprErrorCodes kRegExprErrJunkOnEnd = 105;
inline constexpr RegExprErrorCodes kRegExprErrOperandCouldBeEmpty = 106;
inline constexpr RegExprErrorCodes kRegExprErrNestedQuantifier = 107;
inline constexpr RegExprErrorCodes kRegExprErrBadHexDigit = 108;
inline constexpr RegExprErrorCodes kRegExprErrInvalidRange = 109;
inline constexpr RegExprErrorCodes kRegExprErrTrailingBackslashInClass = 110;
inline constexpr RegExprErrorCodes kRegExprErrNoHexCode = 111;
inline constexpr RegExprErrorCodes kRegExprErrHexCodeTooBig = 112;
inline constexpr RegExprErrorCodes kRegExprErrUnmatchedClass = 113;
inline constexpr RegExprErrorCodes kRegExprErrInternalUrp = 114;
inline constexpr RegExprErrorCodes kRegExprErrQuantifierFollowsNothing = 115;
inline constexpr RegExprErrorCodes kRegExprErrTrailingBackslash = 116;
inline constexpr RegExprErrorCodes kRegExprErrEmptyLiteral = 119;
inline constexpr RegExprErrorCodes kRegExprErrBracesTooBig = 122;
inline constexpr RegExprErrorCodes kRegExprErrBracesMinAboveMax = 124;
inline constexpr RegExprErrorCodes kRegExprErrUnclosedComment = 125;
inline constexpr RegExprErrorCodes kRegExprErrBadModifier = 127;
inline constexpr RegExprErrorCodes kRegExprErrBadLinePairedSeparator = 128;

// Run-time errors (no text of their own, except the two limits at the end).
inline constexpr RegExprErrorCodes kRegExprErrRepeatNotSimple = 1000;
inline constexpr RegExprErrorCodes kRegExprErrUnknownNode = 1001;
inline constexpr RegExprErrorCodes kRegExprErrNoProgramEnd = 1002;
inline constexpr RegExprErrorCodes kRegExprErrNoExpression = 1003;
inline constexpr RegExprErrorCodes kRegExprErrBadProgram = 1004;
inline constexpr RegExprErrorCodes kRegExprErrNoInput = 1005;
inline constexpr RegExprErrorCodes kRegExprErrOffsetBelowOne = 1006;
inline constexpr RegExprErrorCodes kRegExprErrNoLastMatch = 1007;
inline constexpr RegExprErrorCodes kRegExprErrBadModifierIndex = 1013;
inline constexpr RegExprErrorCodes kRegExprErrLoopStackFull = 1014;
inline constexpr RegExprErrorCodes kRegExprErrLoopWithoutEntry = 1015;
// The search ran out of its backtracking budget or its backtrack-stack
// memory; the whole search stops (not only the current path).
inline constexpr RegExprErrorCodes kRegExprErrMatchTooComplex = 1020;
// The input is longer than positions of 32 bits can count.
inline constexpr RegExprErrorCodes kRegExprErrInputTooLong = 1021;
// The work the search serves was called off (TRegExprStopCheck); the whole
// search stops.
inline constexpr RegExprErrorCodes kRegExprErrCancelled = 1022;

// The text of a code as UTF-8: German for language 1, English for any other
// value; codes without a text of their own give "Unknown Error".
std::string RegExprErrorTextUTF8(RegExprErrorCodes AErrorID, int32_t ALanguage);
