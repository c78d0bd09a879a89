// The markup parser: elements through the listener, attributes with the style system.

#include "markup/ZmlParser.h"

#include <memory>
#include <new>

#include "markup/SkinNames.h"
#include "markup/ZmlServices.h"
#include "panel/Format.h"
#include "ZmlRows.h"

namespace {

constexpr std::u16string_view kMergedDictionaries = u"ResourceDictionary.MergedDictionaries";
constexpr std::u16string_view kStyle = u"Style";
constexpr std::u16string_view kSetter = u"Setter";
constexpr std::u16string_view kProperty = u"Property";
constexpr std::u16string_view kValue = u"Value";
constexpr const char16_t* kDefaultStyle = u"Control";
// Record 0 is never an element: child and sibling links use 0 as their end mark, so the root is
// record 1.
constexpr std::uint32_t kRootRecord = 1;

// "Property" and "Value", exactly those two in that order: the setter's pair; else false.
bool ReadSetter(const IXmlObject& setter, std::u16string* property, std::u16string* value) {
  // Both outputs may have been written even when the result is false, so callers use them only
  // after true.
  std::u16string name1, name2;
  return setter.GetName() == kSetter && setter.GetAttributeCount() == 2 && setter.GetAttribute(&name1, property, 0) &&
         setter.GetAttribute(&name2, value, 1) && name1 == kProperty && name2 == kValue;
}

std::u16string FirstAttributeValue(const IXmlObject& element) {
  // Stays empty if the element has no attribute; the callers check the count first. The
  // attribute's name is not looked at.
  std::u16string name, value;
  element.GetAttribute(&name, &value, 0);
  return value;
}

// Dictionaries are loaded into a list that later Parse() calls consult, so LoadDictionary() has to
// come before the files that rely on its styles. Nothing is applied afterwards to elements already
// built. All effects on elements go through the listener, apart from one direct call on a new
// root.
class CZmlParser : public IZmlParser {
 public:
  explicit CZmlParser(IZmlParserListener* listener) : m_pListener(listener) {}

  IZmlObject* Parse(const std::u16string& file, IZmlObject* element, const RECT* rect) override;
  int LoadDictionary(const std::u16string& file) override;
  void Release() override;
  void SetBaseFolder(const std::u16string& folder) override { m_strBaseFolder = folder; }
  std::u16string GetLastError() override { return m_strLastError; }

 private:
  // Private, so that Release() is the only way to end a parser and the dictionary trees are let go
  // first.
  ~CZmlParser() override = default;

  std::u16string ResolvePath(const std::u16string& name) const;
  // The whole file as an element tree, or null.
  IXmlObject* LoadDictionaryFile(const std::u16string& file);
  IXmlObject* BuildTree(const CXmlReader& reader, std::uint32_t record, IXmlObject* parent);
  void LoadMergedDictionaries(const IXmlObject& merged);
  void ApplyDefaultStyle(IZmlObject* element, const std::u16string& name);
  const IXmlObject* FindStyle(const std::u16string& tag, const std::u16string& key) const;
  void ApplyKeyedStyle(IZmlObject* element, const XmlAttributeList& own, const std::u16string& tag,
                       const std::u16string& key);
  void ApplyAttributes(IZmlObject* element, const std::u16string& tag, const XmlAttributeList& own, const RECT* rect);
  void ParseChildren(const CXmlReader& reader, std::uint32_t record, IZmlObject* parent);

  // Not owned and used without a null check, so it must be given and must outlive the parser's
  // work.
  IZmlParserListener* m_pListener;
  // Filled and emptied within LoadMergedDictionaries(); empty between calls.
  std::vector<std::u16string> m_sources;
  // Owned until Release(). The load order matters, because the style searches take the first
  // match.
  std::vector<IXmlObject*> m_dictionaries;
  // Joined to names without adding a separator, so the folder must already end in one.
  std::u16string m_strBaseFolder;
  std::u16string m_strLastError;
};

std::u16string CZmlParser::ResolvePath(const std::u16string& name) const {
  // A colon as second character marks a path with a drive letter, which is used as it is; an empty
  // name stays empty and does not turn into the folder itself.
  if (name.empty() || (name.size() > 1 && name[1] == u':')) return name;
  return m_strBaseFolder + name;
}

IXmlObject* CZmlParser::BuildTree(const CXmlReader& reader, std::uint32_t record, IXmlObject* parent) {
  const XmlElementRecord& r = reader.GetElements()[record];
  // A refused object drops its whole branch, since its children are not visited; the parent goes
  // on with the next sibling.
  IXmlObject* element = m_pListener->CreateXmlObject(reader.StringAt(r.name));
  if (element == nullptr) return nullptr;
  element->Init(reader.StringAt(r.name), parent);
  XmlAttributeList attributes;
  attributes.Fill(reader, static_cast<std::int32_t>(record));
  for (std::int32_t i = 0; i < attributes.count; ++i) element->SetAttribute(attributes.Name(i), attributes.Value(i));
  // A child's own subtree is complete before the child is added, so OnParsed() runs from the
  // innermost elements outwards, and only for elements that were accepted.
  for (std::uint32_t child = r.firstChild; child != 0; child = reader.GetElements()[child].nextSibling) {
    IXmlObject* built = BuildTree(reader, child, element);
    if (built == nullptr) continue;
    if (element->AddChild(built) == 0) {
      built->Release();  // deeper than a tree may be
      continue;
    }
    built->OnParsed();
  }
  return element;
}

IXmlObject* CZmlParser::LoadDictionaryFile(const std::u16string& file) {
  CXmlReader reader;
  if (!LoadMarkupFile(reader, file, &m_strLastError)) return nullptr;
  return BuildTree(reader, kRootRecord, nullptr);
}

void CZmlParser::LoadMergedDictionaries(const IXmlObject& merged) {
  // First the names are collected as copies, then the files are loaded. A child without attributes
  // names no file and is left out.
  for (int i = 0; i < merged.GetChildCount(); ++i)
    if (merged.GetChild(i)->GetAttributeCount() > 0) m_sources.push_back(FirstAttributeValue(*merged.GetChild(i)));
  for (const std::u16string& name : m_sources) {
    // The limit counts the dictionaries of earlier calls too, and each name beyond it is logged.
    if (m_dictionaries.size() >= kMaxDictionaries) {
      ZmlLog(u"more than 64 dictionaries: \"" + name + u"\" is skipped");
      continue;
    }
    // Tested on the name as written, before the file is opened.
    if (!IsSkinFileName(name, m_strBaseFolder)) {
      ZmlLog(u"a dictionary outside the skin folder is skipped: \"" + name + u"\"");
      continue;
    }
    // A dictionary that cannot be read is passed over and the rest are still loaded.
    if (IXmlObject* tree = LoadDictionaryFile(ResolvePath(name))) m_dictionaries.push_back(tree);
  }
  m_sources.clear();
}

int CZmlParser::LoadDictionary(const std::u16string& file) {
  IXmlObject* root = LoadDictionaryFile(file);
  if (root == nullptr) return 0;
  // Cleared before merging, so an error from one of the merged files remains readable even though
  // the result is 1.
  m_strLastError.clear();
  // A root with another name is accepted with 1 but adds no dictionary.
  if (root->GetName() == kMergedDictionaries) LoadMergedDictionaries(*root);
  // The root only served as a list of names, and those were copied, so it is not kept.
  root->Release();
  return 1;
}

void CZmlParser::Release() {
  for (IXmlObject* tree : m_dictionaries) tree->Release();
  m_dictionaries.clear();
  // Elements made by Parse() are not held here and live on after the parser.
  delete this;
}

void CZmlParser::ApplyDefaultStyle(IZmlObject* element, const std::u16string& name) {
  for (const IXmlObject* dictionary : m_dictionaries) {
    // The name needs only to occur in the dictionary's root name, so one named "RepeatButton" also
    // matches the tag "Button". The first match ends the search, which makes the load order
    // decide.
    if (dictionary->GetName().find(name) == std::u16string::npos) continue;
    std::u16string property, value;
    // Only setters directly below the root count as defaults; those inside a "Style" belong to a
    // key and are skipped here.
    for (int i = 0; i < dictionary->GetChildCount(); ++i)
      if (ReadSetter(*dictionary->GetChild(i), &property, &value)) m_pListener->SetAttribute(element, property, value);
    return;
  }
}

// Unlike the default style, the search goes on to the next matching dictionary when the key is not
// found. The result points into a tree owned by the parser.
const IXmlObject* CZmlParser::FindStyle(const std::u16string& tag, const std::u16string& key) const {
  for (const IXmlObject* dictionary : m_dictionaries) {
    if (dictionary->GetName().find(tag) == std::u16string::npos) continue;
    for (int i = 0; i < dictionary->GetChildCount(); ++i) {
      const IXmlObject* style = dictionary->GetChild(i);
      if (style->GetName() == kStyle && style->GetAttributeCount() > 0 && FirstAttributeValue(*style) == key) return style;
    }
  }
  return nullptr;
}

void CZmlParser::ApplyKeyedStyle(IZmlObject* element, const XmlAttributeList& own, const std::u16string& tag,
                                 const std::u16string& key) {
  const IXmlObject* style = FindStyle(tag, key);
  if (style == nullptr) return;
  std::u16string property, value;
  for (int i = 0; i < style->GetChildCount(); ++i) {
    if (!ReadSetter(*style->GetChild(i), &property, &value)) continue;
    bool overridden = false;
    // The element's own attributes win wherever they stand. With Width="50" before a Style whose
    // setter says 80, the setter is dropped and 50 remains; without this test the later style
    // would overwrite it.
    for (std::int32_t a = 0; a < own.count && !overridden; ++a) overridden = property == own.Name(a);
    if (!overridden) m_pListener->SetAttribute(element, property, value);
  }
}

void CZmlParser::ApplyAttributes(IZmlObject* element, const std::u16string& tag, const XmlAttributeList& own,
                                 const RECT* rect) {
  // Later settings overwrite earlier ones, so the order is the precedence: the general defaults,
  // those of the tag, the given rectangle, then the element's own attributes.
  ApplyDefaultStyle(element, kDefaultStyle);
  ApplyDefaultStyle(element, tag);
  std::u16string number;
  if (rect != nullptr) {
    m_pListener->SetAttribute(element, u"Left", FormatString(number, u"%d", rect->left));
    m_pListener->SetAttribute(element, u"Top", FormatString(number, u"%d", rect->top));
    // The difference is taken in 64 bits, because two valid edges can lie further apart than an
    // int can hold.
    m_pListener->SetAttribute(element, u"Width",
                              FormatString(number, u"%d", zml::Saturated(std::int64_t{rect->right} - rect->left)));
    m_pListener->SetAttribute(element, u"Height",
                              FormatString(number, u"%d", zml::Saturated(std::int64_t{rect->bottom} - rect->top)));
  }
  for (std::int32_t i = 0; i < own.count; ++i) {
    const std::u16string name = own.Name(i), value = own.Value(i);
    if (name == kStyle) {
      ApplyKeyedStyle(element, own, tag, value);
    } else if (rect != nullptr && (name == u"Left" || name == u"Top")) {
      // In a root with a rectangle, Left and Top are offsets from its corner: rect->left 100 with
      // Left="20" gives 120. Width and Height are not adjusted and simply replace the rectangle's
      // size.
      const std::int64_t offset = name == u"Left" ? rect->left : rect->top;
      m_pListener->SetAttribute(element, name, FormatString(number, u"%d", zml::Saturated(zml::Integer(value) + offset)));
    } else {
      m_pListener->SetAttribute(element, name, value);
    }
  }
}

void CZmlParser::ParseChildren(const CXmlReader& reader, std::uint32_t record, IZmlObject* parent) {
  const XmlElementRecord* table = reader.GetElements();
  // Depth first, in document order; the recursion is as deep as the markup is nested.
  for (std::uint32_t child = table[record].firstChild; child != 0; child = table[child].nextSibling) {
    const std::u16string tag = reader.StringAt(table[child].name);
    IZmlObject* element = m_pListener->CreateObject(tag, parent);
    if (element == nullptr) continue;  // the element and everything inside it are left out
    XmlAttributeList own;
    own.Fill(reader, static_cast<std::int32_t>(child));
    ApplyAttributes(element, tag, own, nullptr);
    // Comes before the children, so that a parent is complete when the first child is created
    // under it.
    m_pListener->OnAttributesComplete(element);
    ParseChildren(reader, child, element);
  }
}

// Works in two ways. With a rectangle, a new root is created under element and placed there;
// without one, element itself is the root and receives the file's attributes and children, so it
// must not be null then.
IZmlObject* CZmlParser::Parse(const std::u16string& file, IZmlObject* element, const RECT* rect) {
  CXmlReader reader;
  if (!LoadMarkupFile(reader, file, &m_strLastError)) return nullptr;
  m_strLastError.clear();
  const std::u16string tag = reader.StringAt(reader.GetElements()[kRootRecord].name);
  IZmlObject* root = rect != nullptr ? m_pListener->CreateObject(tag, element) : element;
  if (rect != nullptr && root == nullptr) {
    m_strLastError = file + u": the root element <" + tag + u"> makes no control here";
    return nullptr;  // the file's children would have no parent
  }
  XmlAttributeList own;
  own.Fill(reader, static_cast<std::int32_t>(kRootRecord));
  ApplyAttributes(root, tag, own, rect);
  // A root that was passed in is not completed here; only the newly created one is.
  if (rect != nullptr) root->OnAttributesComplete();
  ParseChildren(reader, kRootRecord, root);
  // The reader's records are no longer needed once the tree stands, so they are freed before the
  // listener's final step.
  reader.Clear();
  m_pListener->OnLoadComplete(root);
  return root;
}

}  // namespace

bool LoadMarkupFile(CXmlReader& reader, const std::u16string& file, std::u16string* error) {
  if (!reader.LoadFile(file.c_str())) {
    *error = file + u": " + reader.GetErrorMessage();
    // The context is added only when there is one, giving: file, message, then the quoted place.
    if (*reader.GetErrorContext() != 0) *error += u" at \"" + std::u16string(reader.GetErrorContext()) + u"\"";
    return false;
  }
  // After a true result the root record exists, which is why the callers read it without a check
  // of their own.
  if (reader.GetElementCount() <= kRootRecord) {
    reader.Clear();
    *error = file + u": no element";
    return false;
  }
  return true;
}

// Null when the allocation fails; otherwise the caller ends the parser with Release().
IZmlParser* CreateZmlParser(IZmlParserListener* listener) { return new (std::nothrow) CZmlParser(listener); }
