#pragma once
// The language checker: every culture's folder holds the texts of en-US, the reference language: the
// same files, each with the same keys, none of them empty. A missing text shows as an empty label in
// that language; a key en-US lacks is a misspelt one.

#include <map>
#include <string>
#include <vector>

// One line per problem ("<culture>/<file>: <problem>"), none when every language is whole. `hostLang`
// is the program folder's "lang" folder on the host.
std::vector<std::string> LintLanguages(const std::string& hostLang);

// Every culture's texts by key (its files merged; a file that cannot be read gives none), by culture
// folder name.
using LanguageTexts = std::map<std::string, std::map<std::u16string, std::u16string>>;
LanguageTexts ReadLanguageTexts(const std::string& hostLang);
