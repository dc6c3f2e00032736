// StartLanguage: the interface language at start-up, from "lang.cfg" (a line
// "lang=<code>", the program folder first, then the configuration folder) or
// else the system locale's name, restricted to the offered languages;
// English when nothing matches. Then, once before any thread: the texts, the
// ANSI code page of that language and the locale's number separators.
#pragma once

#include <string>

#include "texts/SprConsts.h"

// The program's offered languages.
TLanguageSet ProgramLanguages();

// The user's configuration folder, with a trailing "/".
std::string ConfigFolder();

// The value of "lang=" in the file's text; empty when there is none.
std::string LangCodeFromConfigText(const std::string& AText);

// The language of a code ("de", "de_DE", "pt_BR", "zh_CN" …) when offered; -1 otherwise.
TLanguageID LanguageFromCode(const std::string& ACode, const TLanguageSet& AOffered);

// lang.cfg of AAppFolder, then of AConfigFolder, then ASystemLocaleName.
TLanguageID ChooseStartLanguage(const std::string& AAppFolder, const std::string& AConfigFolder,
                                const std::string& ASystemLocaleName);

// Loads the texts, sets the ANSI code page and the number separators.
void ApplyStartLanguage(TLanguageID ALanguage, char ADecimalSeparator, char AThousandSeparator);
