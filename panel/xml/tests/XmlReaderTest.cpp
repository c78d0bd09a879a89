/*
 * Pins down which documents the reader takes, the records it makes of them and the exact message
 * for those it rejects. Accepted documents are flattened into one line by Dump, so that links,
 * texts and attributes are compared together. Rejected ones are checked by message and by the text
 * left where parsing stopped. The last part goes through real files to test the size limit and the
 * file errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "host_files.h"
#include "win32/file.h"
#include "win32/text.h"
#include "xml/XmlReader.h"

namespace {

bool Load(CXmlReader& reader, const std::string& document) {
  return reader.LoadBuffer(reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
}

// Every record as "index:name p<parent> c<first child> n<next sibling> '<text>' name=value ...".
std::string Dump(const CXmlReader& reader) {
  std::string out;
  // Starts at 1 because record 0 is reserved, so a document without elements gives an empty line.
  for (std::uint32_t i = 1; i < reader.GetElementCount(); ++i) {
    const XmlElementRecord& r = reader.GetElements()[i];
    out += (i > 1 ? " | " : "") + std::to_string(i) + ":" + wtext::ToUtf8(reader.StringAt(r.name)) + " p" +
           std::to_string(r.parent) + " c" + std::to_string(r.firstChild) + " n" + std::to_string(r.nextSibling) +
           " '" + wtext::ToUtf8(reader.StringAt(r.text)) + "'";
    XmlAttributeList attributes;
    attributes.Fill(reader, static_cast<std::int32_t>(i));
    for (std::int32_t a = 0; a < attributes.count; ++a)
      out += " " + wtext::ToUtf8(attributes.Name(a)) + "=" + wtext::ToUtf8(attributes.Value(a));
  }
  return out;
}

TEST(XmlReader, DocumentsThatLoad) {
  // An element's text ends at its first child, hence 'hi' for r. In the text of d, "&amp;" becomes
  // '&', while "&#60;", "&x;" and the lone '&' stay as written, and the last "&amp;" gives another
  // '&': "&&#60;&x;&&". In "<r></r></x><y>" the end tag at the top level stops the parse, so y
  // gets no record.
  const struct {
    std::string document;
    std::string dump;
  } cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF  \r\n<!-- only a comment -->\n", ""},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r a=\"1\"  b = \"x y\"/>", "1:r p0 c0 n0 '' a=1 b=x y"},
      {"<r>hi<c x=\"&lt;b&gt;\" /><d>&amp;&#60;&x;&&amp;</d></r>",
       "1:r p0 c2 n0 'hi' | 2:c p1 c0 n3 '' x=<b> | 3:d p1 c0 n0 '&&#60;&x;&&'"},
      {"<Name/>rest</Name>", "1:Name p0 c0 n0 'rest'"},
      {"<Name />", "1:Name p0 c0 n0 ''"},
      {"< r >x</ r >", "1:r p0 c0 n0 'x'"},
      {"<r>  a\n b <!-- c --><c /></r>", "1:r p0 c2 n0 '  a\n b ' | 2:c p1 c0 n0 ''"},
      {"<r><c>open text", "1:r p0 c2 n0 '' | 2:c p1 c0 n0 'open text'"},
      {"<r></r></x><y>", "1:r p0 c0 n0 ''"},
      {"<a></a>\n<b k=\"v\"/>", "1:a p0 c0 n2 '' | 2:b p0 c0 n0 '' k=v"},
      {"<a></a><b>open", "1:a p0 c0 n2 '' | 2:b p0 c0 n0 'open'"},
      {"<Gr\xC3\xB6\xC3\x9F" "e w=\"\xC3\xA4\"/>", "1:Gr\xC3\xB6\xC3\x9F" "e p0 c0 n0 '' w=\xC3\xA4"},
      {"<r a=\"\t\"><x.y:z _=\"\" /></r>", "1:r p0 c2 n0 '' a=\t | 2:x.y:z p1 c0 n0 '' _="},
      {"<r>\xFF</r>", "1:r p0 c0 n0 '\xEF\xBF\xBD'"},
  };
  for (const auto& c : cases) {
    // A new reader for each case keeps records and messages of one document out of the next.
    CXmlReader reader;
    EXPECT_TRUE(Load(reader, c.document)) << c.document << " -> " << wtext::ToUtf8(reader.GetErrorMessage());
    EXPECT_EQ(Dump(reader), c.dump) << c.document;
  }
}

TEST(XmlReader, DocumentsThatFailWithTheirMessage) {
  const struct {
    std::string document;
    const char16_t* message;
    // The rest of the text from the point where the parser stopped, empty if it ran to the end.
    // For "<ab></abc>" the two letters of the name match and 'c' stands where '>' is needed, so
    // "c>" is left.
    const char16_t* context;
  } cases[] = {
      {"text", u"Expected start tag", u"text"},
      {"<a>x<b />y</a>", u"Expected start tag", u"y</a>"},
      {"<a b=1>", u"Expected attribute value", u"1>"},
      {"<a b='1'>", u"Expected attribute value", u"'1'>"},
      {"<a b>", u"Error while parsing attributes", u">"},
      {"<my-tag>", u"Error while parsing attributes", u">"},
      {"<a b=\"1\" c", u"Error while parsing attributes", u""},
      {"<abc", u"Error parsing element name", u""},
      {"<>", u"Error parsing element name", u">"},
      {"<a b=\"1", u"Error while parsing attribute string", u""},
      {"<a /x>", u"Expected start-tag closing", u"/x>"},
      {"<a></b>", u"Unmatched closing tag", u"b>"},
      {"<ab></abc>", u"Unmatched closing tag", u"c>"},
      {"<a></a", u"Unmatched closing tag", u""},
      {"<r><c><g>text", u"Expected end-tag start", u""},
      {"<r><c><g />", u"Expected start tag", u""},
      {"<r><c/></r>", u"Unmatched closing tag", u"r>"},  // '<c/>' opens c, so "</r>" would close c  // only the first element may stay open
  };
  for (const auto& c : cases) {
    CXmlReader reader;
    EXPECT_FALSE(Load(reader, c.document)) << c.document;
    EXPECT_EQ(std::u16string(reader.GetErrorMessage()), c.message) << c.document;
    EXPECT_EQ(std::u16string(reader.GetErrorContext()), c.context) << c.document;
    // Even the reserved record is gone after a failure, so the count is 0 and not 1.
    EXPECT_EQ(reader.GetElementCount(), 0u);
    EXPECT_EQ(reader.GetTextBuffer(), nullptr);
  }
}

TEST(XmlReader, NestingIsBoundedWithItsOwnMessage) {
  const auto nested = [](std::uint32_t depth) {
    std::string opens, closes;
    for (std::uint32_t i = 0; i < depth; ++i) {
      opens += "<a>";
      closes += "</a>";
    }
    // Two levels give "<a><a></a></a>", so the number of elements equals the depth.
    return opens + closes;
  };
  CXmlReader reader;
  EXPECT_TRUE(Load(reader, nested(CXmlReader::kMaxDepth)));
  // One record per level and the reserved one.
  EXPECT_EQ(reader.GetElementCount(), CXmlReader::kMaxDepth + 1);
  // The same reader is used again, which also shows that a new load replaces the old records.
  EXPECT_FALSE(Load(reader, nested(CXmlReader::kMaxDepth + 1)));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"Elements nested too deeply");
}

TEST(XmlReader, SeventyAttributesListSixtyFour) {
  std::string document = "<r";
  // Name and value carry the same number, so a shifted or swapped pair would show up in the checks
  // below.
  for (int i = 0; i < 70; ++i) document += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  document += " />";
  CXmlReader reader;
  ASSERT_TRUE(Load(reader, document));
  XmlAttributeList attributes;
  // The load succeeds with the first 64 attributes; a64 to a69 are read but not listed.
  EXPECT_EQ(attributes.Fill(reader, 1), 64);
  EXPECT_EQ(std::u16string(attributes.Name(63)), u"a63");
  EXPECT_EQ(std::u16string(attributes.Value(63)), u"63");
  EXPECT_EQ(std::u16string(attributes.Name(64)), u"");
  EXPECT_EQ(std::u16string(attributes.Value(-1)), u"");
  // Only records 0 and 1 exist here, so index 5 gives an empty list.
  EXPECT_EQ(attributes.Fill(reader, 5), 0);
}

class XmlFiles : public testing::Test {
 protected:
  void Write(const std::string& bytes) { wtesting::HostWrite("doc.xml", bytes); }
  // Shared by the loads of one test, so each of them also has to clear what the last one left.
  CXmlReader reader;
};

TEST_F(XmlFiles, SizeBoundariesAndFileErrors) {
  const std::string head = "<r>";
  const std::string tail = "</r>";
  // The blanks fill the file to exactly kMaxFileBytes, which must still load. The next document is
  // one byte longer and must not.
  Write(head + std::string(CXmlReader::kMaxFileBytes - head.size() - tail.size(), ' ') + tail);
  EXPECT_TRUE(reader.LoadFile(u"C:\\doc.xml"));
  EXPECT_EQ(reader.GetElementCount(), 2u);
  Write(head + std::string(CXmlReader::kMaxFileBytes - head.size() - tail.size() + 1, ' ') + tail);
  EXPECT_FALSE(reader.LoadFile(u"C:\\doc.xml"));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"File too large");
  EXPECT_EQ(reader.GetElementCount(), 0u);

  std::string opens;
  while (opens.size() < CXmlReader::kMaxFileBytes) opens += "<a>";
  // Cut to the exact limit, so the size check lets it through and the nesting limit has to stop
  // it.
  opens.resize(CXmlReader::kMaxFileBytes);
  Write(opens);
  EXPECT_FALSE(reader.LoadFile(u"C:\\doc.xml"));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"Elements nested too deeply");

  // An empty file is an error for LoadFile, whereas LoadBuffer accepts an empty document.
  Write("");
  EXPECT_FALSE(reader.LoadFile(u"C:\\doc.xml"));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"File is empty");
  EXPECT_FALSE(reader.LoadFile(u"C:\\missing.xml"));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"Error opening file");
  Write("<r/>");
  // The file opens and reports its size, and only then does the read fail.
  wfile::FailOperation(wfile::Op::Read, ERROR_READ_FAULT, u"doc.xml");
  EXPECT_FALSE(reader.LoadFile(u"C:\\doc.xml"));
  EXPECT_EQ(std::u16string(reader.GetErrorMessage()), u"Could not read file");
  // File errors have no place in the text to point at, so the context must be empty and not left
  // over from an earlier parse.
  EXPECT_EQ(std::u16string(reader.GetErrorContext()), u"");
  // The handle must have been closed after the failures above as well as after the successful
  // load.
  EXPECT_EQ(wfile::LiveFileHandles(), 0);
}

}  // namespace
