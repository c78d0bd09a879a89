/*
 * Checks the texts of the language folders against those of the reference folder and returns what
 * is wrong as lines of text, an empty list meaning nothing was found. LintLanguages reads each
 * folder through ReadLanguage, which reports unreadable files and keys found in two files, and
 * then compares file by file with CompareFile. ReadLanguageTexts uses the same reader but merges
 * each folder into one map and reports nothing.
 */
#include "LanguageLint.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "win32/text.h"
#include "xml/XmlReader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kReference = u"en-US";
constexpr std::u16string_view kKeyAttribute = u"x:Key";

using Texts = std::map<std::u16string, std::u16string>;  // key to text

std::string U8(const std::u16string& text) { return wtext::ToUtf8(text); }

// The keyed texts of one language file, or an error.
bool ReadTexts(const fs::path& file, Texts* texts, std::string* error) {
  // Read as bytes, with no line ending changed, so that the XML reader gets the file as it is
  // stored.
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  CXmlReader reader;
  // A file that did not open has failed without reaching an end, which this tells apart. Both
  // error returns come before any text is stored, so a failed read leaves the map as it was.
  if (!in.good() && !in.eof()) return *error = "cannot be read", false;
  if (!reader.LoadBuffer(bytes.data(), bytes.size())) return *error = U8(reader.GetErrorMessage()), false;
  const XmlElementRecord* table = reader.GetElements();
  // Only the direct children of record 1 are read, not what lies deeper; index 0 ends the chain of
  // siblings.
  for (std::uint32_t child = table[1].firstChild; child != 0; child = table[child].nextSibling) {
    XmlAttributeList attributes;
    attributes.Fill(reader, static_cast<std::int32_t>(child));
    for (std::int32_t i = 0; i < attributes.count; ++i)
      if (attributes.Name(i) == kKeyAttribute) (*texts)[attributes.Value(i)] = reader.StringAt(table[child].text);
  }
  return true;
}

// The ".xaml" file names of a language folder, sorted.
std::vector<std::string> LanguageFiles(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code a folder that cannot be opened gives an empty list instead of an
  // exception. The extension must match in case as well.
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".xaml") files.push_back(entry.path().filename().string());
  // The order in which a folder lists its entries is not specified; sorting keeps the order of the
  // problems the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// The language folders but the reference's, sorted (a culture without a folder is not offered).
std::vector<std::string> OtherCultures(const fs::path& root) {
  std::vector<std::string> cultures;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(root, error))
    if (entry.is_directory() && entry.path().filename() != U8(kReference)) cultures.push_back(entry.path().filename().string());
  std::sort(cultures.begin(), cultures.end());
  return cultures;
}

// Looks both ways: first for keys the language lacks, then for keys it has beyond the reference.
// Such an extra key is reported once and not tested for emptiness. A text of nothing but spaces,
// tabs and line breaks counts as empty.
void CompareFile(const std::string& label, const Texts& reference, const Texts& texts, std::vector<std::string>* problems) {
  for (const auto& [key, text] : reference)
    if (texts.count(key) == 0) problems->push_back(label + ": no text for " + U8(key));
  for (const auto& [key, text] : texts) {
    if (reference.count(key) == 0) problems->push_back(label + ": " + U8(key) + " is not a key of " + U8(kReference));
    else if (text.find_first_not_of(u" \t\r\n") == std::u16string::npos) problems->push_back(label + ": " + U8(key) + " is empty");
  }
}

// The files of one language, each with its texts (none when it cannot be read). A key of two files is a
// problem: which text wins would depend on the order the folder lists them in.
std::map<std::string, std::optional<Texts>> ReadLanguage(const fs::path& root, const std::string& culture, std::vector<std::string>* problems) {
  std::map<std::string, std::optional<Texts>> language;
  std::map<std::u16string, std::string> fileOfKey;
  for (const std::string& file : LanguageFiles(root / culture)) {
    Texts texts;
    std::string error;
    if (!ReadTexts(root / culture / file, &texts, &error)) {
      problems->push_back(culture + "/" + file + ": " + error);
      // The file is kept without texts, so that the caller knows it exists and does not report it
      // as missing too.
      language.emplace(file, std::nullopt);
      continue;
    }
    for (const auto& [key, text] : texts) {
      // An existing entry is not replaced, so a key in three files is reported for the second and
      // the third, both times naming the first by sorted name.
      const auto [first, added] = fileOfKey.emplace(key, file);
      if (!added) problems->push_back(culture + "/" + file + ": " + U8(key) + " is also in " + first->second);
    }
    language.emplace(file, std::move(texts));
  }
  return language;
}

}  // namespace

std::vector<std::string> LintLanguages(const std::string& hostLang) {
  std::vector<std::string> problems;
  const fs::path root(hostLang);
  const std::string referenceName = U8(kReference);
  const std::vector<std::string> files = LanguageFiles(root / referenceName);
  // Without a reference there is nothing to compare with, and each file of each language would be
  // reported.
  if (files.empty()) return {referenceName + ": no language files"};
  const auto reference = ReadLanguage(root, referenceName, &problems);
  for (const std::string& culture : OtherCultures(root)) {
    const auto language = ReadLanguage(root, culture, &problems);
    for (const auto& [file, texts] : language)
      if (reference.count(file) == 0) problems.push_back(culture + "/" + file + ": a file " + referenceName + " lacks");
    for (const std::string& file : files) {
      const auto found = language.find(file);
      // Files are compared by name, so a key that a language keeps in another file than the
      // reference gives two problems: no text in the one, not a key in the other. A file that
      // could not be read on either side is not compared, having been reported when it was read.
      const std::optional<Texts>& texts = reference.at(file);
      if (found == language.end()) problems.push_back(culture + "/" + file + ": missing");
      else if (texts && found->second) CompareFile(culture + "/" + file, *texts, *found->second, &problems);
    }
  }
  return problems;
}

// The reference folder is included. Files are merged in sorted order, so for a key of two files
// the later file's text stays.
LanguageTexts ReadLanguageTexts(const std::string& hostLang) {
  LanguageTexts all;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(hostLang, error)) {
    if (!entry.is_directory()) continue;
    Texts& texts = all[entry.path().filename().string()];
    for (const std::string& file : LanguageFiles(entry.path())) {
      std::string ignored;
      // A file that cannot be read adds nothing and the rest still count; the folder keeps its
      // entry even when it ends up empty.
      ReadTexts(entry.path() / file, &texts, &ignored);
    }
  }
  return all;
}
