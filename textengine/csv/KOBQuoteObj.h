// KOBQuoteObj: the delimited-text reader and writer behind the CSV document.
// Quote turns lines of fields into delimited text, quoting the fields that
// need it; Unquote reads such text back, honouring quotes, doubled quote
// characters and line breaks inside quoted fields.
//
// Reading never fails on malformed input: bytes between a closing quote and
// the next separator or line end join the value (without that quote), and a
// quoted field still open at the end of the text runs to the end. Every CR
// and every LF outside quotes ends a line; empty lines add no line.
//
// The reader takes a field limit, so that hostile text (one long line of
// separators) is refused before it turns into millions of fields.
//
// Messages the engine shows to the user go through a hook of the text
// engine (TextEngineShowString), which writes to standard error unless the
// program sets a window for it; the engine itself opens no window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/basic/KOBBasic.h"
#include "textengine/csv/KOBCSVTable.h"

// Shows a text to the user and returns when it has been seen. The default
// writes the text and a line break to standard error.
using TShowStringHook = std::function<void(const std::string&)>;
// Sets the hook; an empty one restores the default. Set it at start, before
// any thread runs.
void SetTextEngineShowStringHook(TShowStringHook AHook);
void TextEngineShowString(const std::string& AText);

class TQuoteObj {
 public:
  std::string SeparatorLines;   // written after every line
  std::string SeparatorFields;  // written between the fields of a line
  std::string QuoteChar;        // put before and after a quoted field
  bool QuoteAllFields = false;
  // Writes a field that equals the field above it (in the data) as empty.
  bool ShortenDataSets = false;

  TQuoteObj(const std::string& ASeparatorLines, const std::string& ASeparatorFields, const std::string& AQuoteChar,
            bool AQuoteAllFields);

  // The delimited text of AData; every written line ends with
  // SeparatorLines, a line without fields writes nothing. A value is quoted
  // when QuoteAllFields is set or it holds SeparatorLines, SeparatorFields,
  // QuoteChar (then doubled), a CR or an LF: the reader ends a line at every
  // CR and LF, whatever SeparatorLines is. A line of one field that would be
  // written empty (an empty or a shortened field) is written as two quote
  // characters: as a bare line break the reader would skip it.
  std::string Quote(const TStrArray2D& AData) const;
  // Quote into AOut (replacing its text), reusing its buffer when the text
  // fits: a large table's text then needs no fresh memory.
  void QuoteInto(const TStrArray2D& AData, std::string& AOut) const;
  void QuoteInto(const TCSVTable& AData, std::string& AOut) const;

  // Whether Unquote can read with these settings: one-byte field separator
  // and quote character, line separator CR LF, CR or LF.
  bool CanUnquote() const;
  // The lines of fields of AText. With settings it cannot read it shows
  // "QUOTE NOT IMPLEMENTED" and gives no lines.
  TStrArray2D Unquote(const std::string& AText) const;
  // Unquote into AData (emptied first) that stops, with false and AData
  // empty, as soon as the text holds more than AMaxFields fields. False also
  // for settings it cannot read (after the message).
  bool UnquoteLimited(const std::string& AText, TStrArray2D& AData, uint64_t AMaxFields) const;
  bool UnquoteLimited(const std::string& AText, TCSVTable& AData, uint64_t AMaxFields) const;
};

// For tests: makes Quote take its general path also for the common
// settings, which it otherwise writes through a faster one.
void SetQuoteForcePlainPath(bool AValue);

// Reads AText with the field separator AS and the quote byte AQ, at most
// AMaxFields fields (false and AData empty beyond).
bool UnquoteWithChars(const std::string& AText, char AS, char AQ, TCSVTable& AData, uint64_t AMaxFields);
