#pragma once
// CXmlReader: reads the XML-like text files of the control panel (profiles, language files, markup).
// A file is read whole, converted from UTF-8 to UTF-16 and parsed in place: names, attribute values
// and texts become NUL-terminated strings inside the one converted buffer, and the elements a flat
// table of records linked by index (record 0 is reserved, so index 0 means none). It reads a subset
// of XML with rules of its own: entities &amp; &lt; &gt; &quot; &apos; only, values in double quotes
// only, comments and declarations skipped, a root (and its direct children) may run to the end of the
// text without end tags. Nesting deeper than kMaxDepth and elements without a name are errors.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct XmlElementRecord {
  std::uint32_t name;         // offset of the NUL-terminated name in the text buffer
  std::uint32_t firstChild;   // record index; 0 = none
  std::uint32_t nextSibling;  // record index; 0 = none
  std::uint32_t parent;       // record index; 0 for a top-level element
  std::uint32_t text;         // offset of the NUL-terminated element text
};
static_assert(sizeof(XmlElementRecord) == 20);

class CXmlReader {
 public:
  static constexpr std::size_t kMaxFileBytes = 0x400000;  // 4 MiB; a file of exactly this size is read
  static constexpr std::uint32_t kMaxDepth = 256;         // far deeper than any markup
  static constexpr std::size_t kMaxAttributes = 64;       // listed per element
  static constexpr std::size_t kErrorMessageSize = 100;
  static constexpr std::size_t kErrorContextSize = 50;

  CXmlReader() = default;
  ~CXmlReader() { Clear(); }
  CXmlReader(const CXmlReader&) = delete;
  CXmlReader& operator=(const CXmlReader&) = delete;

  // Clears the reader, then reads and parses the file. On failure the reader is empty and the error
  // message (and, for a syntax error, the context) is set.
  bool LoadFile(const char16_t* path);
  // Byte-order mark, conversion and parse of bytes already read.
  bool LoadBuffer(const std::uint8_t* bytes, std::size_t size);
  void Clear();

  const char16_t* GetTextBuffer() const { return text_.get(); }
  // Units in the text buffer, without the NUL after the last one.
  std::size_t GetTextLength() const { return textLength_; }
  std::uint32_t GetElementCount() const { return static_cast<std::uint32_t>(elements_.size()); }
  const XmlElementRecord* GetElements() const { return elements_.data(); }
  // The NUL-terminated string at an offset of the text buffer.
  const char16_t* StringAt(std::uint32_t offset) const { return text_.get() + offset; }
  const char16_t* GetErrorMessage() const { return errorMessage_; }
  const char16_t* GetErrorContext() const { return errorContext_; }

 private:
  friend struct XmlAttributeList;
  struct AttributeSpan {
    std::uint32_t first;
    std::uint32_t count;
  };
  class Parser;

  bool SetError(const char16_t* message, const char16_t* at);

  std::unique_ptr<char16_t[]> text_;
  std::size_t textLength_ = 0;
  std::vector<XmlElementRecord> elements_;
  std::vector<AttributeSpan> attributeSpans_;           // one per record
  std::vector<std::uint32_t> attributeOffsets_;         // name, value, name, value, ...
  char16_t errorMessage_[kErrorMessageSize] = {};
  char16_t errorContext_[kErrorContextSize] = {};
};

// The attributes of one element, at most 64, in document order.
struct XmlAttributeList {
  std::int32_t element = 0;
  std::int32_t count = 0;
  std::uint32_t pairs[CXmlReader::kMaxAttributes][2] = {};
  const CXmlReader* reader = nullptr;

  std::int32_t Fill(const CXmlReader& source, std::int32_t elementIndex);
  // "" for an index outside 0..count-1.
  const char16_t* Name(std::int32_t index) const;
  const char16_t* Value(std::int32_t index) const;
};
