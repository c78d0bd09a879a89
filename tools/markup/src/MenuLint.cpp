#include "MenuLint.h"

#include <memory>
#include <utility>

#include "markup/ZmlController.h"
#include "markup/ZmlParser.h"
#include "skin/SkinMenu.h"
#include "win32/text.h"
#include "xml/XmlReader.h"

namespace {

constexpr std::u16string_view kMenuTag = u"SkinMenu";
constexpr std::u16string_view kItemTag = u"SkinMenuItem";

// An item of the file as written: its name and its text or text key.
struct WrittenItem {
  std::u16string name, content;
};

// The items of a file whose root is a menu, in document order (the menu adds them in that order);
// false for any other file.
bool ReadItems(const std::u16string& path, std::vector<WrittenItem>* items) {
  CXmlReader reader;
  std::u16string error;
  if (!LoadMarkupFile(reader, path, &error)) return false;
  const XmlElementRecord* table = reader.GetElements();
  if (reader.StringAt(table[1].name) != kMenuTag) return false;
  for (std::uint32_t child = table[1].firstChild; child != 0; child = table[child].nextSibling) {
    if (reader.StringAt(table[child].name) != kItemTag) continue;
    XmlAttributeList attributes;
    attributes.Fill(reader, static_cast<std::int32_t>(child));
    WrittenItem item;
    for (std::int32_t i = 0; i < attributes.count; ++i) {
      const std::u16string name = attributes.Name(i);
      if (name == u"Name") item.name = attributes.Value(i);
      else if (name == u"Content") item.content = attributes.Value(i);
    }
    items->push_back(std::move(item));
  }
  return true;
}

// The text of a written content in one language: a key's text (none when the language lacks it, which
// the language checks report), or the content itself.
bool TextIn(const std::map<std::u16string, std::u16string>& texts, const std::u16string& content, std::u16string* text) {
  if (content.rfind(u"ml_", 0) != 0) return *text = content, true;
  const auto it = texts.find(content);
  if (it == texts.end() || it->second.empty()) return false;
  *text = it->second;
  return true;
}

}  // namespace

MenuChecker::MenuChecker(LanguageTexts texts) : texts_(std::move(texts)), controller_(CreateZmlController()) {}

MenuChecker::~MenuChecker() {
  if (controller_ != nullptr) controller_->Release();
}

std::vector<std::string> MenuChecker::Problems(const std::u16string& path) {
  std::vector<WrittenItem> written;
  if (controller_ == nullptr || !ReadItems(path, &written)) return {};
  CxSkinMenu menu;
  if (controller_->LoadWindow(path, &menu, nullptr) == 0 || menu.ItemCount() != static_cast<int>(written.size())) return {};
  std::vector<std::string> failing(written.size());
  for (const auto& [culture, texts] : texts_) {
    std::vector<bool> shown(written.size(), false);
    for (std::size_t i = 0; i < written.size(); ++i) {
      std::u16string text;
      shown[i] = TextIn(texts, written[i].content, &text);
      if (shown[i]) menu.GetItem(static_cast<int>(i))->SetText(text);
    }
    menu.Layout();
    for (std::size_t i = 0; i < written.size(); ++i) {
      auto* item = static_cast<CxSkinMenuItem*>(menu.GetItem(static_cast<int>(i)));
      if (!shown[i] || item->GetText().empty()) continue;
      for (const BOOL hover : {FALSE, TRUE}) {
        const RECT room = item->TextRect(hover);
        const int width = item->TextWidth(hover);
        if (width <= room.right - room.left) continue;
        failing[i] += (failing[i].empty() ? "" : ", ") + culture + " \"" + wtext::ToUtf8(item->GetText()) + "\" " +
                      std::to_string(width) + " pixels in " + std::to_string(room.right - room.left);
        break;
      }
    }
  }
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < written.size(); ++i)
    if (!failing[i].empty())
      problems.push_back("<SkinMenuItem " + wtext::ToUtf8(written[i].name) + ">: the text does not fit the room its menu gives it: " +
                         failing[i]);
  return problems;
}
