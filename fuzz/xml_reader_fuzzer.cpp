// The markup reader on arbitrary bytes. After a successful load the element table must hold its
// invariants: record 0 reserved; every link pointing forward in document order; parents and sibling
// chains agreeing; every record reached exactly once from the top; names non-empty and made of name
// characters; every string inside the text buffer; at most 64 attributes; nesting within the limit.
// Then the round trip: a tree loaded from the bytes, saved, loaded and saved again gives the same file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/file.h"
#include "win32/text.h"
#include "xml/ProfileParser.h"
#include "xml/XmlReader.h"

namespace {

// Aborting is what makes libFuzzer report the input as a crash and keep it, so every broken rule
// ends here and not in a return value.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "xml_reader: %s\n", what);
  std::abort();
}

bool IsNameChar(char16_t c) { return c == u'_' || c == u':' || c == u'.' || IsCharAlphaNumericW(c); }

// An offset equal to the text length still passes; only one beyond it fails.
void CheckString(const CXmlReader& reader, std::uint32_t offset) {
  if (offset > reader.GetTextLength()) Fail("a string outside the text buffer");
}

// Checks one record and counts its children in `reached`. CheckTable calls it in ascending order,
// so every record with a lower index has already passed when record i is examined.
void CheckRecord(const CXmlReader& reader, std::uint32_t i, std::vector<int>* reached) {
  const XmlElementRecord* table = reader.GetElements();
  const std::uint32_t count = reader.GetElementCount();
  const XmlElementRecord& r = table[i];
  // Index 0 means "none" in all three links, so a top-level record has parent 0. A parent must
  // have a lower index than its child: record 3 may name 0, 1 or 2, but not itself.
  if (r.parent >= i || r.firstChild >= count || r.nextSibling >= count) Fail("a link out of order or range");
  if ((r.firstChild != 0 && r.firstChild <= i) || (r.nextSibling != 0 && r.nextSibling <= i)) Fail("a backward link");
  CheckString(reader, r.name);
  CheckString(reader, r.text);
  const char16_t* name = reader.StringAt(r.name);
  if (*name == 0) Fail("an element without a name");
  for (const char16_t* p = name; *p != 0; p = CharNextW(p))
    if (!IsNameChar(*p)) Fail("a name character that is not one");
  // Each visit adds one to the child's count, so a record listed in two chains ends at 2 and one
  // listed in none stays at 0; CheckTable judges the totals.
  for (std::uint32_t child = r.firstChild; child != 0; child = table[child].nextSibling) {
    if (table[child].parent != i) Fail("a child whose parent is another record");
    ++(*reached)[child];
  }
  // A top-level record has depth 1; parents 3, 2, 1, 0 in turn give a record depth 4. The walk
  // ends because each parent on the way was already checked to have a lower index than its child.
  std::uint32_t depth = 1;
  for (std::uint32_t p = r.parent; p != 0; p = table[p].parent) ++depth;
  if (depth > CXmlReader::kMaxDepth) Fail("nesting beyond the limit");
  XmlAttributeList attributes;
  if (attributes.Fill(reader, static_cast<std::int32_t>(i)) > static_cast<std::int32_t>(CXmlReader::kMaxAttributes))
    Fail("more than 64 attributes listed");
  for (std::int32_t a = 0; a < attributes.count; ++a) {
    CheckString(reader, attributes.pairs[a][0]);
    CheckString(reader, attributes.pairs[a][1]);
  }
}

void CheckTable(const CXmlReader& reader) {
  const std::uint32_t count = reader.GetElementCount();
  if (count == 0) Fail("no reserved record");
  // Since 0 serves as the null link, record 0 must stay blank.
  const XmlElementRecord& zero = reader.GetElements()[0];
  if (zero.name != 0 || zero.firstChild != 0 || zero.nextSibling != 0 || zero.parent != 0 || zero.text != 0)
    Fail("record 0 describes an element");
  std::vector<int> reached(count, 0);
  // The top-level chain starts at record 1 when there is one. These records have no parent to
  // count them, so they are counted here.
  for (std::uint32_t top = count > 1 ? 1 : 0; top != 0; top = reader.GetElements()[top].nextSibling) {
    if (reader.GetElements()[top].parent != 0) Fail("a top-level record with a parent");
    ++reached[top];
  }
  for (std::uint32_t i = 1; i < count; ++i) CheckRecord(reader, i, &reached);
  // This needs a loop of its own: the counts are final only after CheckRecord has walked the
  // children of every record.
  for (std::uint32_t i = 1; i < count; ++i)
    if (reached[i] != 1) Fail("a record not reached exactly once");
}

class Keeper : public IProfileParserListener {
 public:
  IXmlObject* CreateObject(const std::u16string&) override { return new CProfileObject(); }
  void OnLoaded(IXmlObject* root) override { root_ = root; }
  void OnError(const std::u16string&) override {}
  // The saved text of the file's tree; false when it does not load.
  bool LoadAndFormat(IProfileParser* parser, const std::u16string& path, std::string* text) {
    // Cleared so that a root from the previous load cannot be taken for this one's.
    root_ = nullptr;
    if (parser->Load(path) != 1) return false;
    std::u16string wide;
    if (!FormatProfileText(root_, &wide)) Fail("a loaded tree that cannot be saved");
    root_->Release();
    *text = wtext::ToUtf8(wide);
    return true;
  }

 private:
  IXmlObject* root_ = nullptr;
};

// The first save is compared with the second, not with the input, whose layout may differ from
// what the formatter writes. Input that does not load ends the check without a failure.
void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("lumet_xml_fuzz");
  const std::u16string path = u"C:\\fuzz.xml";
  if (!wfile::WriteFileAtomically(path.c_str(), data, size)) Fail("the input file cannot be written");
  Keeper keeper;
  IProfileParser* parser = CreateProfileParser(&keeper);
  std::string once, twice;
  if (keeper.LoadAndFormat(parser, path, &once)) {
    if (!wfile::WriteFileAtomically(path.c_str(), once.data(), once.size())) Fail("the saved file cannot be written");
    if (!keeper.LoadAndFormat(parser, path, &twice)) Fail("a saved tree does not load");
    if (once != twice) Fail("saving a loaded saved tree changed the file");
  }
  parser->Release();
  // Counted after the parser is released, so handles it held until then are not reported.
  if (wfile::LiveFileHandles() != 0) Fail("a file handle left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CXmlReader reader;
  if (reader.LoadBuffer(data, size)) {
    CheckTable(reader);
  } else if (reader.GetElementCount() != 0 || reader.GetTextBuffer() != nullptr || reader.GetErrorMessage()[0] == 0) {
    Fail("a failed load left something or said nothing");
  }
  // Runs even when the reader refused the bytes; the parser's own load decides whether there is a
  // tree to save.
  CheckRoundTrip(data, size);
  return 0;
}
