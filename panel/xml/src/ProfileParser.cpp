/*
 * Moves element trees between files and memory. On a load the reader's flat records are walked
 * depth first, the listener makes each element, and the finished tree is handed to it; on a save
 * the tree is formatted into one string, converted to UTF-8 and written. The process-wide
 * controller owns a parser and is itself that parser's listener, passing results on to whichever
 * listener its user has set.
 */
#include "xml/ProfileParser.h"

#include <new>

#include "panel/Format.h"
#include "win32/file.h"
#include "win32/text.h"

namespace {

constexpr std::u16string_view kIgnoredTextCharacters = u"\t\n\r";

// Each character is looked at once, so an ampersand added here is not escaped again: a<b becomes
// a&lt;b, while a literal &lt; becomes &amp;lt; and so reads back unchanged.
std::u16string Escape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// One element and its subtree; false when it lies deeper than the tree limit.
bool FormatElement(IXmlObject* element, int level, std::u16string* out) {
  // The level counts from the element being saved and bounds the recursion: with a limit of 256,
  // levels 0 to 255 are written and level 256 fails the whole save.
  if (level >= kMaxTreeDepth) return false;
  // Indentation follows the element's depth in its full tree, not the level, so a subtree saved by
  // itself keeps its offset: an element with two ancestors starts after four spaces.
  const std::u16string prefix(static_cast<size_t>(element->GetDepth()) * 2, u' ');
  const std::u16string name = element->GetName();
  *out += prefix + u"<" + name;
  std::u16string attributeName, value;
  for (int i = 0; i < element->GetAttributeCount(); ++i) {
    element->GetAttribute(&attributeName, &value, i);
    *out += u" " + attributeName + u"=\"" + Escape(value) + u"\"";
  }
  const std::u16string endLine = prefix + u"</" + name + u">\n";
  const std::u16string text = element->GetText();
  // Text is written only for an element without children. An empty root still gets a start and an
  // end tag, while any other empty element closes itself.
  if (element->GetChildCount() > 0) {
    *out += u">\n";
    for (int i = 0; i < element->GetChildCount(); ++i)
      if (!FormatElement(element->GetChild(i), level + 1, out)) return false;
    *out += endLine;
  } else if (!text.empty()) {
    *out += u">" + Escape(text) + u"</" + name + u">\n";
  } else if (level == 0) {
    *out += u" >\n" + endLine;
  } else {
    *out += u" />\n";
  }
  return true;
}

class CProfileParser : public IProfileParser {
 public:
  explicit CProfileParser(IProfileParserListener* listener) : listener_(listener) {}

  int Load(const std::u16string& path) override {
    CXmlReader reader;
    if (!reader.LoadFile(path.c_str())) {
      std::u16string message;
      listener_->OnError(FormatString(message, u"Fail to load profile file( %s )", path));
      return 0;
    }
    // Record 0 is reserved, so a count of 1 means that no element was found; the root is record 1.
    if (reader.GetElementCount() <= 1) {
      listener_->OnError(u"Profile file root node is invalid");
      return 0;
    }
    IXmlObject* root = Build(reader, 1, nullptr);
    BuildChildren(reader, 1, root);
    reader.Clear();
    listener_->OnLoaded(root);
    return 1;
  }

  int Save(const std::u16string& path, IXmlObject* root) override {
    if (root == nullptr) return 0;
    std::u16string text;
    if (!FormatProfileText(root, &text)) return 0;
    const std::string bytes = wtext::ToUtf8(text);
    return wfile::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()) ? 1 : 0;
  }

  void Release() override { delete this; }

 private:
  // One element from its record: name, parent, text (when it holds more than tabs and line breaks)
  // and attributes.
  IXmlObject* Build(const CXmlReader& reader, std::uint32_t index, IXmlObject* parent) {
    const XmlElementRecord& record = reader.GetElements()[index];
    const std::u16string name = reader.StringAt(record.name);
    IXmlObject* element = listener_->CreateObject(name);
    element->Init(name, parent);
    const std::u16string_view text = reader.StringAt(record.text);
    // Only tabs and line breaks count as empty, so a text of plain spaces is kept. A text that
    // passes is stored whole, including its line breaks. The pointer leads into the reader's
    // buffer, which Load clears, so SetText has to copy the characters.
    if (text.find_first_not_of(kIgnoredTextCharacters) != std::u16string_view::npos) element->SetText(text.data());
    XmlAttributeList attributes;
    attributes.Fill(reader, static_cast<std::int32_t>(index));
    for (std::int32_t i = 0; i < attributes.count; ++i) element->SetAttribute(attributes.Name(i), attributes.Value(i));
    return element;
  }

  // Depth first, each sibling list in document order; the reader's nesting limit bounds the depth.
  void BuildChildren(const CXmlReader& reader, std::uint32_t index, IXmlObject* parent) {
    for (std::uint32_t child = reader.GetElements()[index].firstChild; child != 0;
         child = reader.GetElements()[child].nextSibling) {
      IXmlObject* element = Build(reader, child, parent);
      // The child joins its parent before its own children are built. If the parent refuses it,
      // the element is still owned here and is released, and its subtree is skipped while the loop
      // goes on to the next sibling.
      if (!parent->AddChild(element)) {
        element->Release();
        continue;
      }
      BuildChildren(reader, child, element);
      element->OnParsed();
    }
  }

  IProfileParserListener* listener_;
};

class CProfileControl : public IProfileController, public IProfileParserListener {
 public:
  // The parser only stores this pointer for now; its first call back comes during a Load.
  CProfileControl() : parser_(CreateProfileParser(this)) {}
  ~CProfileControl() override {
    if (parser_ != nullptr) parser_->Release();
  }

  void SetListener(IProfileControllerListener* listener) override { listener_ = listener; }
  int Load(const std::u16string& path) override { return parser_ != nullptr ? parser_->Load(path) : 0; }
  int Save(const std::u16string& path, IXmlObject* root) override {
    return parser_ != nullptr ? parser_->Save(path, root) : 0;
  }
  IXmlObject* CreateObject() override { return new (std::nothrow) CProfileObject(); }
  void Release() override;

  // Serves the parser, which passes the name to Init right afterwards, so it is not needed here.
  // The overload without arguments hands its element to the outside caller instead.
  IXmlObject* CreateObject(const std::u16string&) override { return new CProfileObject(); }
  void OnLoaded(IXmlObject* root) override {
    // Without a listener the tree is released here, yet Load still returns 1.
    if (listener_ != nullptr) listener_->OnLoaded(root);
    else root->Release();  // nobody takes the tree
  }
  void OnError(const std::u16string& message) override {
    if (listener_ != nullptr) listener_->OnError(message);
  }

 private:
  IProfileParser* parser_;
  IProfileControllerListener* listener_ = nullptr;
};

CProfileControl* g_profileControl = nullptr;

void CProfileControl::Release() {
  // The global is cleared before the delete so that the next GetProfileControl does not return a
  // dead controller; pointers kept from earlier calls are no longer valid.
  if (g_profileControl == this) g_profileControl = nullptr;
  delete this;
}

}  // namespace

IProfileParser* CreateProfileParser(IProfileParserListener* listener) {
  return new (std::nothrow) CProfileParser(listener);
}

bool FormatProfileText(IXmlObject* root, std::u16string* text) {
  text->clear();
  if (root == nullptr || !FormatElement(root, 0, text)) {
    // A failure deep in the tree leaves partial text behind, which is dropped so that the caller
    // gets an empty string with the false.
    text->clear();
    return false;
  }
  return true;
}

IProfileController* GetProfileControl() {
  if (g_profileControl == nullptr) g_profileControl = new (std::nothrow) CProfileControl();
  return g_profileControl;
}
