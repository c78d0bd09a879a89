/*
 * Turns a UTF-8 document into UTF-16 text and parses it in place: terminators are written over the
 * markup, and element records hold offsets to the names and texts inside that buffer. LoadFile
 * reads the bytes and hands them to LoadBuffer, which converts them and runs the parser. Element,
 * Content and Children then call each other for nested elements, moving one shared read position
 * forward. XmlAttributeList later looks up the attributes of an element by its record index. A
 * load that fails keeps its message but no elements.
 */
#include "xml/XmlReader.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "win32/file.h"
#include "win32/text.h"

namespace {

// Growth from an empty table goes to 500 records, then to 500 + 250 + 500 = 1250.
constexpr std::size_t kFirstTableGrowth = 500;  // records added on top of half the capacity

struct Entity {
  std::u16string_view name;  // the characters after '&'
  char16_t character;
};
constexpr std::array<Entity, 5> kEntities = {{
    {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''},
}};

// NUL is left out on purpose: it makes the skipping loops stop at the end of the text.
bool IsWhitespace(char16_t c) { return c >= 1 && c <= 32; }

// '-' does not count, so a name ends in front of it.
bool IsNameChar(char16_t c) { return c == u'_' || c == u':' || c == u'.' || IsCharAlphaNumericW(c); }

void SkipWhitespace(char16_t*& p) {
  while (IsWhitespace(*p)) ++p;
}

// The entity after '&': its character and the units it takes; '&' and 0 when unknown. Compares unit
// by unit, so it never reads past the terminating NUL.
std::size_t DecodeEntity(const char16_t* p, char16_t* character) {
  // Numeric references are not in the table, so "&#60;" stays in the text as it is written.
  for (const Entity& entity : kEntities) {
    std::size_t i = 0;
    while (i < entity.name.size() && p[i] == entity.name[i]) ++i;
    if (i == entity.name.size()) {
      *character = entity.character;
      return i;
    }
  }
  *character = u'&';
  return 0;
}

}  // namespace

// A recursive descent parser for one run over the reader's text. The methods take the read
// position by reference and leave it where the next one must go on, so the order of their calls is
// part of the grammar.
class CXmlReader::Parser {
 public:
  explicit Parser(CXmlReader& reader) : r_(reader), base_(reader.text_.get()) {}

  bool Run() {
    // Real elements therefore start at 1, and 0 can mean "none" in the parent, child and sibling
    // links.
    NewRecord(0);  // record 0 is reserved
    char16_t* p = base_;
    std::uint32_t previous = 0;
    for (;;) {
      SkipWhitespace(p);
      if (*p == 0) return true;
      if (*p != u'<') return r_.SetError(u"Expected start tag", p);
      if (p[1] == u'/') return true;  // an end tag at the top level ends the document
      // When this returns false, p stands on the first character of the element name, which is
      // where Element starts.
      if (SkipOpening(p)) continue;
      const std::uint32_t index = NewRecord(0);
      // Several elements at the top level are chained as siblings, all with parent 0.
      if (previous != 0) r_.elements_[previous].nextSibling = index;
      previous = index;
      if (!Element(index, p, 1)) return false;
    }
  }

 private:
  std::uint32_t Offset(const char16_t* p) const { return static_cast<std::uint32_t>(p - base_); }

  // Both tables grow together, so one index serves an element and its attribute span. Callers keep
  // the index and look the record up again, because growth may move the records.
  std::uint32_t NewRecord(std::uint32_t parent) {
    std::vector<XmlElementRecord>& table = r_.elements_;
    if (table.size() == table.capacity()) table.reserve(table.capacity() + table.capacity() / 2 + kFirstTableGrowth);
    table.push_back({0, 0, 0, parent, 0});
    r_.attributeSpans_.push_back({0, 0});
    return static_cast<std::uint32_t>(table.size() - 1);
  }

  // Past the next "->" after "<!" or "?>" after "<?", or to the end of the text.
  static void SkipMarkup(char16_t*& p) {
    const char16_t first = *p == u'!' ? u'-' : u'?';
    while (*p != 0 && !(p[0] == first && p[1] == u'>')) ++p;
    if (*p != 0) p += 2;
  }

  // At a '<' that opens something: ends the text before it and steps past it and the blanks after
  // it. True when a comment or declaration follows, which is skipped too.
  static bool SkipOpening(char16_t*& p) {
    *p++ = 0;
    SkipWhitespace(p);
    if (*p != u'!' && *p != u'?') return false;
    SkipMarkup(p);
    return true;
  }

  // Copies the text up to the stop character or the end, decoding entities; the end of the copy.
  static char16_t* ReadText(char16_t*& p, char16_t stop) {
    // The write position never overtakes the read position, as an entity takes at least one unit
    // and yields exactly one. "a&lt;b" is read as six units and written as the three units "a<b".
    char16_t* write = p;
    while (*p != 0 && *p != stop) {
      if (*p == u'&') {
        p += 1 + DecodeEntity(p + 1, write++);
        continue;
      }
      *write++ = *p++;
    }
    return write;
  }

  // Ends a decoded stretch at `end`: NUL there, blanks up to the read position.
  static void Terminate(char16_t* end, char16_t* p) {
    // Nothing was shortened, so `end` is the stop character itself. The caller still has to look
    // at it and overwrites it later.
    if (end == p) return;
    std::fill(end, p, u' ');
    *end = 0;
  }

  void AddAttribute(std::uint32_t index, const char16_t* name, const char16_t* value) {
    AttributeSpan& span = r_.attributeSpans_[index];
    // Further attributes are still parsed and checked, but not listed.
    if (span.count >= CXmlReader::kMaxAttributes) return;
    // Counted in pairs, hence the division by two. The pairs of an element lie side by side
    // because its attributes are finished before its children are read.
    if (span.count == 0) span.first = static_cast<std::uint32_t>(r_.attributeOffsets_.size() / 2);
    r_.attributeOffsets_.push_back(Offset(name));
    r_.attributeOffsets_.push_back(Offset(value));
    ++span.count;
  }

  // Returns at the '>' or '/' that ends the list, or at the end of the text, and leaves the check
  // to Element. The character right after the element name is overwritten as a separator even if
  // it is a '/': "<c />" is an empty element, while "<c/>" opens c.
  bool Attributes(std::uint32_t index, char16_t*& p) {
    if (*p == u'>') return true;
    *p++ = 0;  // ends the element name
    SkipWhitespace(p);
    while (*p != 0 && *p != u'>' && *p != u'/') {
      char16_t* name = p;
      while (IsNameChar(*p)) p = CharNextW(p);
      // With no blank before it, this is the '=' itself. The '=' is therefore turned into a blank
      // first and the terminator written second; the other way round the blank would wipe out the
      // terminator.
      char16_t* nameEnd = p;
      SkipWhitespace(p);
      if (*p != u'=') return r_.SetError(u"Error while parsing attributes", p);
      *p++ = u' ';
      *nameEnd = 0;
      SkipWhitespace(p);
      if (*p != u'"') return r_.SetError(u"Expected attribute value", p);
      char16_t* value = ++p;
      char16_t* end = ReadText(p, u'"');
      if (*p == 0) return r_.SetError(u"Error while parsing attribute string", p);
      // If entities shortened the value, its terminator goes here; otherwise the one written over
      // the closing quote below ends it.
      Terminate(end, p);
      *p++ = 0;
      AddAttribute(index, name, value);
      SkipWhitespace(p);
    }
    return true;
  }

  bool Children(std::uint32_t parent, char16_t*& p, std::uint32_t depth) {
    std::uint32_t previous = 0;
    for (;;) {
      SkipWhitespace(p);
      // Only record 1, the first element, may have its list of children cut off by the end of the
      // text.
      if (*p == 0) return parent == 1 ? true : r_.SetError(u"Expected start tag", p);
      // Text is taken only before the first child, so "<a>x<b />y</a>" stops at the 'y'.
      if (*p != u'<') return r_.SetError(u"Expected start tag", p);
      if (p[1] == u'/') return true;
      if (SkipOpening(p)) continue;
      // `depth` is the parent's level, counted from 1, so kMaxDepth nested elements pass and one
      // more fails. This also bounds the recursion.
      if (depth >= CXmlReader::kMaxDepth) return r_.SetError(u"Elements nested too deeply", p);
      const std::uint32_t index = NewRecord(parent);
      if (previous == 0) r_.elements_[parent].firstChild = index;
      else r_.elements_[previous].nextSibling = index;
      previous = index;
      if (!Element(index, p, depth + 1)) return false;
    }
  }

  bool EndTag(const char16_t* name, std::size_t length, char16_t*& p) {
    *p = 0;  // ends the element text
    p += 2;
    SkipWhitespace(p);
    // The name holds no NUL within its length, so a text that ends early gives a mismatch and the
    // loop does not run past it. For "ab" against "abc" the loop passes, and the check for '>'
    // then fails on the 'c'.
    for (std::size_t i = 0; i < length; ++i, ++p)
      if (*p != name[i]) return r_.SetError(u"Unmatched closing tag", p);
    SkipWhitespace(p);
    if (*p != u'>') return r_.SetError(u"Unmatched closing tag", p);
    ++p;
    return true;
  }

  bool Content(std::uint32_t index, const char16_t* name, std::size_t nameLength, char16_t*& p, std::uint32_t depth) {
    r_.elements_[index].text = Offset(p);
    char16_t* end = ReadText(p, u'<');
    Terminate(end, p);
    if (*p == 0) {
      // An element left open at the end is accepted at the top level or directly below record 1.
      // "<r><c>text" loads, but in "<r><c><g>text" the parent of g is record 2.
      const std::uint32_t parent = r_.elements_[index].parent;
      return parent <= 1 ? true : r_.SetError(u"Expected end-tag start", p);
    }
    if (p[1] != u'/') {
      if (!Children(index, p, depth)) return false;
      if (*p == 0) return true;  // the root's children ran to the end: closed without an end tag
    }
    // Here p stands on "</", either straight after the text or where Children stopped.
    return EndTag(name, nameLength, p);
  }

  bool Element(std::uint32_t index, char16_t*& p, std::uint32_t depth) {
    char16_t* name = p;
    while (IsNameChar(*p)) p = CharNextW(p);
    if (*p == 0 || p == name) return r_.SetError(u"Error parsing element name", p);
    char16_t* nameEnd = p;
    r_.elements_[index].name = Offset(name);
    if (!Attributes(index, p)) return false;
    SkipWhitespace(p);
    if (p[0] == u'/' && p[1] == u'>') {
      // The '/' becomes a terminator just below, so the element gets an empty text.
      r_.elements_[index].text = Offset(p);
      *p = 0;
      *nameEnd = 0;
      p += 2;
      return true;
    }
    if (*p != u'>') return r_.SetError(u"Expected start-tag closing", p);
    *nameEnd = 0;  // may be this very '>'
    ++p;
    return Content(index, name, static_cast<std::size_t>(nameEnd - name), p, depth);
  }

  CXmlReader& r_;
  char16_t* base_;
};

// Returns false so that callers can report and fail in one statement. Both strings are cut to
// their buffers, and the context is copied because `at` points into text that Clear frees.
bool CXmlReader::SetError(const char16_t* message, const char16_t* at) {
  std::size_t i = 0;
  for (; message[i] != 0 && i + 1 < kErrorMessageSize; ++i) errorMessage_[i] = message[i];
  errorMessage_[i] = 0;
  i = 0;
  for (; at != nullptr && at[i] != 0 && i + 1 < kErrorContextSize; ++i) errorContext_[i] = at[i];
  errorContext_[i] = 0;
  return false;
}

// Leaves the error strings alone, so they can still be read after a failed load.
void CXmlReader::Clear() {
  text_.reset();
  textLength_ = 0;
  elements_ = {};
  attributeSpans_ = {};
  attributeOffsets_ = {};
}

bool CXmlReader::LoadBuffer(const std::uint8_t* bytes, std::size_t size) {
  Clear();
  errorMessage_[0] = errorContext_[0] = 0;
  // Checked before the size is narrowed to int for the conversion calls.
  if (size > kMaxFileBytes) return SetError(u"File too large", nullptr);
  if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  const auto* narrow = reinterpret_cast<const char*>(bytes);
  // The first call only counts the units. Size 0 is kept away from it because MultiByteToWideChar
  // fails on a zero length; an empty buffer loads as a document without elements.
  const int units = size == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, narrow, static_cast<int>(size), nullptr, 0);
  // The extra unit holds the NUL on which the parser's scans stop.
  text_.reset(new (std::nothrow) char16_t[static_cast<std::size_t>(units) + 1]);
  if (!text_) return false;
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, narrow, static_cast<int>(size), text_.get(), units);
  text_[static_cast<std::size_t>(units)] = 0;
  textLength_ = static_cast<std::size_t>(units);
  bool parsed = false;
  try {
    parsed = Parser(*this).Run();
  } catch (const std::bad_alloc&) {
    parsed = SetError(u"Not enough memory for the element table", nullptr);
  }
  // Drops the records made before the error, so that no partial tree can be seen.
  if (!parsed) Clear();
  return parsed;
}

bool CXmlReader::LoadFile(const char16_t* path) {
  Clear();
  errorMessage_[0] = errorContext_[0] = 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SetError(u"Error opening file", nullptr);
  LARGE_INTEGER size{};
  // Errors after the open are collected here rather than returned at once, so that the handle is
  // closed on each of these paths.
  const char16_t* error = nullptr;
  std::unique_ptr<std::uint8_t[]> bytes;
  if (!GetFileSizeEx(file, &size)) error = u"Could not read file";
  else if (size.QuadPart == 0) error = u"File is empty";
  else if (static_cast<unsigned long long>(size.QuadPart) > kMaxFileBytes) error = u"File too large";
  if (error == nullptr) {
    bytes.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size.QuadPart)]);
    DWORD got = 0;
    // A read that returns fewer bytes than the file size counts as a failure too.
    if (!bytes || !ReadFile(file, bytes.get(), static_cast<DWORD>(size.QuadPart), &got, nullptr) ||
        got != static_cast<DWORD>(size.QuadPart))
      error = u"Could not read file";
  }
  CloseHandle(file);
  if (error != nullptr) return SetError(error, nullptr);
  return LoadBuffer(bytes.get(), static_cast<std::size_t>(size.QuadPart));
}

std::int32_t XmlAttributeList::Fill(const CXmlReader& source, std::int32_t elementIndex) {
  // Only offsets are copied. Name and Value go back to this reader, so the list is of use only
  // while the reader lives and keeps the same document.
  reader = &source;
  element = elementIndex;
  count = 0;
  if (elementIndex <= 0 || static_cast<std::size_t>(elementIndex) >= source.attributeSpans_.size()) return 0;
  const CXmlReader::AttributeSpan& span = source.attributeSpans_[static_cast<std::size_t>(elementIndex)];
  for (std::uint32_t i = 0; i < span.count; ++i) {
    // Pair k lies in slots 2k and 2k + 1: with span.first 3 and i 1, the name is in slot 8 and the
    // value in slot 9.
    pairs[i][0] = source.attributeOffsets_[2 * (span.first + i)];
    pairs[i][1] = source.attributeOffsets_[2 * (span.first + i) + 1];
  }
  count = static_cast<std::int32_t>(span.count);
  return count;
}

const char16_t* XmlAttributeList::Name(std::int32_t index) const {
  return index < 0 || index >= count ? u"" : reader->StringAt(pairs[index][0]);
}

const char16_t* XmlAttributeList::Value(std::int32_t index) const {
  return index < 0 || index >= count ? u"" : reader->StringAt(pairs[index][1]);
}
