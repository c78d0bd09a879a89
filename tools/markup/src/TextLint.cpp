#include "TextLint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "gdiplus/gdiplus.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlParser.h"
#include "panels/SettingHandler.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/Fitting.h"
#include "skin/SkinButton.h"
#include "skin/SkinCtrl.h"
#include "win32/file.h"
#include "win32/text.h"
#include "xml/XmlReader.h"

namespace {

constexpr const char* kReferenceCulture = "en-US";
constexpr const char16_t* kHeadingStyle = u"Heading";
constexpr const char16_t* kLogoStyle = u"Logo";
constexpr const char16_t* kTitleStyle = u"Title";
constexpr const char16_t* kCaptionStyle = u"Caption";
// Headings whose tops lie this close form one row, which has one size.
constexpr int kRowTolerance = 4;
// A caption names the control that starts this close below it, or beside it on its right.
constexpr int kCaptionReach = 8;
// A label whose words start this close right of a check box or radio button, in its row, are its words.
constexpr int kWordsReach = 12;
// The largest markup file whose lines are counted for the problems' line numbers.
constexpr std::size_t kMaxMarkupBytes = 4 * 1024 * 1024;
// What the panel's own windows lie on: a file whose root is not a window (a panel, a device panel)
// is shown in the main window.
constexpr const char16_t* kMainWindowMarkup = u"MainWindow.zml";
// Points sampled across an area, at most, each way.
constexpr int kSamplesAcross = 32;
constexpr int kSamplesDown = 8;

std::string U8(const std::u16string& text) { return wtext::ToUtf8(text); }

// A straight colour with its coverage, each 0 to 1.
struct Colour {
  double r = 0, g = 0, b = 0, a = 0;
};

Colour FromArgb(std::uint32_t argb) {
  return Colour{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

// `top` drawn over `below`.
Colour Over(const Colour& top, const Colour& below) {
  const double a = top.a + below.a * (1 - top.a);
  if (a <= 0) return Colour{};
  const auto mix = [&](double t, double u) { return (t * top.a + u * below.a * (1 - top.a)) / a; };
  return Colour{mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), a};
}

double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const Colour& c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

double Ratio(const Colour& one, const Colour& other) {
  const double a = Luminance(one) + 0.05, b = Luminance(other) + 0.05;
  return std::max(a, b) / std::min(a, b);
}

std::string Hex(const Colour& c) {
  char text[8];
  const auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return text;
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// One element of a file as the parser built it: its tag, its own style key, every attribute in the
// order the parser applied it (the styles' first), and its rectangle in the file root's coordinates.
class Node : public CZmlObject {
 public:
  Node(int index, int parent) : index(index), parent(parent) {}
  ~Node() override = default;

  // The value last applied, or "".
  std::u16string Value(const std::u16string& name) const {
    for (auto it = applied.rbegin(); it != applied.rend(); ++it)
      if (it->first == name) return it->second;
    return u"";
  }
  bool Hidden() const { return Value(u"Visibility") == u"Hidden"; }
  std::string Describe() const {
    const std::u16string name = Value(u"Name");
    return "<" + U8(tag) + (name.empty() ? "" : " " + U8(name)) + "> at " + std::to_string(rect.left) + "," +
           std::to_string(rect.top);
  }

  int index, parent;
  int line = 0;  // of its start tag in the file; 0 when unknown
  std::u16string tag, style;
  std::vector<std::pair<std::u16string, std::u16string>> applied;
  RECT rect{};
};

bool IsContainer(const Node& n) { return n.tag == u"Canvas" || n.tag == u"Panel" || n.tag == u"Window"; }

// The images a check box draws in its two states; other kinds have one.
std::vector<std::u16string> BackgroundImages(const Node& n) {
  if (n.tag == u"Image") return {u"Source"};
  if (n.tag == u"Button" || n.tag == u"RepeatButton") return {u"Image.Normal"};
  if (n.tag == u"CheckBox" || n.tag == u"RadioButton") return {u"Image.Uncheck.Normal", u"Image.Check.Normal"};
  if (n.tag == u"TextBox") return {u"BackgroundImage"};
  if (IsContainer(n)) return {u"Background.Image"};
  return {};
}

// A background colour (a container paints none, only its image).
std::u16string BackgroundColour(const Node& n) {
  const std::u16string colour = n.Value(u"Background");
  return IsContainer(n) || colour == u"Transparent" ? u"" : colour;
}

bool PaintsCard(const Node& n) {
  const std::vector<std::u16string> images = BackgroundImages(n);
  return (!images.empty() && !n.Value(images[0]).empty()) || !BackgroundColour(n).empty();
}

bool IsButtonKind(const Node& n) {
  return n.tag == u"Button" || n.tag == u"RepeatButton" || n.tag == u"CheckBox" || n.tag == u"RadioButton";
}

bool ShowsText(const Node& n) {
  if (n.tag == u"TextBlock" || n.tag == u"TextBox") return true;
  return (IsButtonKind(n) || n.tag == u"Image") && !n.Value(u"Text").empty();
}

// The horizontal alignment the control ends with (0 near, 1 centre, 2 far): only "Left" and "Right"
// change it.
int Alignment(const Node& n) {
  int align = 1;
  for (const auto& [name, value] : n.applied) {
    if (name != u"Text.HorizontalAlignment") continue;
    if (value == u"Left") align = 0;
    else if (value == u"Right") align = 2;
  }
  return align;
}

bool Wraps(const Node& n) { return n.Value(u"TextWrapping") == u"Wrap"; }

bool Overlap(LONG a0, LONG a1, LONG b0, LONG b1) { return a0 < b1 && b0 < a1; }

// The line of each element's start tag, in the order of the file, which is the order the parser makes
// the elements in; comments, declarations and end tags are no elements.
std::vector<int> StartTagLines(const std::string& text) {
  std::vector<int> lines;
  int line = 1;
  const auto skipTo = [&](std::size_t from, const char* end) {
    std::size_t stop = text.find(end, from);
    if (stop == std::string::npos) stop = text.size();
    line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                        text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
    return stop;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    if (text[i] != '<' || i + 1 >= text.size()) continue;
    if (text.compare(i, 4, "<!--") == 0) i = skipTo(i, "-->");
    else if (text.compare(i, 9, "<![CDATA[") == 0) i = skipTo(i, "]]>");
    else if (text[i + 1] != '?' && text[i + 1] != '!' && text[i + 1] != '/') lines.push_back(line);
  }
  return lines;
}

bool IsBox(const Node& n) { return n.tag == u"CheckBox" || n.tag == u"RadioButton"; }

// Whether `caption` names `control`: it ends just above the control's start, over it, or just left of
// it, beside it.
bool Labels(const RECT& caption, const RECT& control) {
  const bool above = caption.bottom <= control.top + 2 && control.top - caption.bottom <= kCaptionReach &&
                     Overlap(caption.left, caption.right, control.left, control.right);
  const bool beside = caption.right <= control.left + 2 && control.left - caption.right <= kCaptionReach &&
                      Overlap(caption.top, caption.bottom, control.top, control.bottom);
  return above || beside;
}

// The node's control made anew with the node's attributes, to measure texts in its font.
class Measurer {
 public:
  explicit Measurer(const Node& node) : element_(CreateZmlElement(node.tag, nullptr)) {
    if (element_ == nullptr) return;
    for (const auto& [name, value] : node.applied) element_->SetAttribute(name, value);
    control_ = dynamic_cast<CxSkinCtrl*>(element_->GetControl());
  }
  ~Measurer() {
    if (element_ != nullptr) element_->Destroy();
  }
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  bool Ready() const { return control_ != nullptr; }
  SIZE Measure(const std::u16string& text) {
    control_->SetText(text);
    return control_->MeasureText();
  }
  // Where the control draws its text, in its own coordinates: a button's text rectangle (its images
  // at the left and its padding left out), else the whole control.
  RECT TextRect(const Node& node) const {
    if (const auto* button = dynamic_cast<const CxSkinButton*>(control_)) return button->TextRect();
    return RECT{0, 0, node.rect.right - node.rect.left, node.rect.bottom - node.rect.top};
  }

 private:
  IZmlObject* element_;
  CxSkinCtrl* control_ = nullptr;
};

}  // namespace

class TextChecker::Probe final : public IZmlParserListener {
 public:
  Probe(std::u16string skin, LanguageTexts texts)
      : parser_(CreateZmlParser(this)), skin_(std::move(skin)), texts_(std::move(texts)) {
    if (parser_ == nullptr) return;
    parser_->SetBaseFolder(skin_);
    parser_->LoadDictionary(skin_ + kDesignDictionary);
    if (Build(skin_ + kMainWindowMarkup)) backdrop_ = Own(*nodes_[0], nodes_[0]->rect, 0);
    backdrop_ = Over(backdrop_, Colour{0, 0, 0, 1});
  }
  ~Probe() {
    if (parser_ != nullptr) parser_->Release();
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  std::vector<std::string> Problems(const std::u16string& path);

 private:
  IZmlObject* CreateObject(const std::u16string& tag, IZmlObject* parent) override;
  void SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) override {
    if (auto* node = dynamic_cast<Node*>(element)) node->applied.emplace_back(name, value);
  }
  void OnAttributesComplete(IZmlObject*) override {}
  void OnLoadComplete(IZmlObject*) override {}
  IXmlObject* CreateXmlObject(const std::u16string&) override { return new (std::nothrow) CXmlObject(); }

  bool Build(const std::u16string& path);
  void Place(Node& node);
  // Each language's text of the node (a plain text is the same in all), by culture.
  std::vector<std::pair<std::string, std::u16string>> Texts(const Node& node) const { return TextsOf(node.Value(u"Text")); }
  std::vector<std::pair<std::string, std::u16string>> TextsOf(const std::u16string& text) const;
  const Node* GroupOf(const Node& heading) const;
  void CheckHeading(const Node& heading, std::vector<std::string>* problems);
  void CheckContrast(const Node& node, std::vector<std::string>* problems);
  void CheckPlate(const Node& node, std::vector<std::string>* problems);
  void CheckListItems(const Node& list, std::vector<std::string>* problems);
  RECT TextArea(const Node& node);
  RECT ImagePlace(const Node& node, const std::u16string& value);
  void CheckHeadingRows(std::vector<std::string>* problems);
  void CheckTextGaps(std::vector<std::string>* problems);
  // Where the node draws `text` across, in the file root's coordinates: from its first to its last
  // pixel of text, placed by its alignment in its text's room.
  std::pair<LONG, LONG> DrawnSpan(const Node& node, Measurer& measurer, const std::u16string& text);
  void CheckCaptions(std::vector<std::string>* problems);
  void CheckBoxWords(std::vector<std::string>* problems);
  // The node's own background (image `state` of its kind, else its colour) over `area`; clear when it
  // has none.
  Colour Own(const Node& node, const RECT& area, std::size_t state);
  // What lies under the node at `area`: the earlier siblings and the containers, down to the backdrop.
  Colour Beneath(const Node& node, const RECT& area);
  Colour Sample(const std::u16string& image, const RECT& placed, const RECT& area);
  Gdiplus::Bitmap* Image(const std::u16string& value);

  IZmlParser* parser_;
  std::u16string skin_;
  LanguageTexts texts_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::map<std::u16string, std::unique_ptr<Gdiplus::Bitmap>> images_;
  Colour backdrop_;
};

IZmlObject* TextChecker::Probe::CreateObject(const std::u16string& tag, IZmlObject* parent) {
  const auto* above = dynamic_cast<Node*>(parent);
  nodes_.push_back(std::make_unique<Node>(static_cast<int>(nodes_.size()), above != nullptr ? above->index : -1));
  nodes_.back()->tag = tag;
  return nodes_.back().get();
}

// The parser makes the elements in document order, as the file's own records list them: the k-th
// record is the k-th node, whose own "Style" the parser does not pass on.
bool TextChecker::Probe::Build(const std::u16string& path) {
  nodes_.clear();
  nodes_.push_back(std::make_unique<Node>(0, -1));
  if (parser_ == nullptr || parser_->Parse(path, nodes_[0].get(), nullptr) == nullptr) return false;
  CXmlReader reader;
  std::u16string error;
  if (!LoadMarkupFile(reader, path, &error)) return false;
  const XmlElementRecord* table = reader.GetElements();
  std::size_t next = 0;
  bool matches = true;
  const auto walk = [&](const auto& self, std::uint32_t record) -> void {
    if (next >= nodes_.size()) {
      matches = false;
      return;
    }
    Node& node = *nodes_[next++];
    node.tag = reader.StringAt(table[record].name);
    XmlAttributeList own;
    own.Fill(reader, static_cast<std::int32_t>(record));
    for (std::int32_t i = 0; i < own.count; ++i)
      if (std::u16string(own.Name(i)) == u"Style") node.style = own.Value(i);
    for (std::uint32_t child = table[record].firstChild; child != 0; child = table[child].nextSibling) self(self, child);
  };
  walk(walk, 1);
  if (!matches || next != nodes_.size()) return false;
  for (auto& node : nodes_) Place(*node);
  std::string bytes;
  if (wfile::ReadWholeFile(path.c_str(), kMaxMarkupBytes, &bytes)) {
    const std::vector<int> lines = StartTagLines(bytes);
    if (lines.size() == nodes_.size())
      for (std::size_t i = 0; i < lines.size(); ++i) nodes_[i]->line = lines[i];
  }
  return true;
}

void TextChecker::Probe::Place(Node& node) {
  const POINT origin = node.parent >= 0 ? POINT{nodes_[node.parent]->rect.left, nodes_[node.parent]->rect.top} : POINT{};
  const int left = origin.x + ToInt32(node.Value(u"Left")), top = origin.y + ToInt32(node.Value(u"Top"));
  node.rect = RECT{left, top, left + std::max(0, ToInt32(node.Value(u"Width"))),
                   top + std::max(0, ToInt32(node.Value(u"Height")))};
}

std::vector<std::pair<std::string, std::u16string>> TextChecker::Probe::TextsOf(const std::u16string& text) const {
  if (text.rfind(u"ml_", 0) != 0) return {{kReferenceCulture, text}};
  std::vector<std::pair<std::string, std::u16string>> found;
  for (const auto& [culture, texts] : texts_) {
    const auto it = texts.find(text);
    if (it != texts.end() && !it->second.empty()) found.emplace_back(culture, it->second);
  }
  return found;
}

// The card under the heading's corner: the nearest earlier sibling of the heading or of a container
// above it that paints one there, or the nearest container that paints one. None when that card has
// no size of its own (a file's root sized by the window that embeds it).
const Node* TextChecker::Probe::GroupOf(const Node& heading) const {
  const POINT corner{heading.rect.left + 1, heading.rect.top + 1};
  for (const Node* at = &heading;;) {
    for (int i = at->index - 1; i > at->parent; --i) {
      const Node& sibling = *nodes_[i];
      if (sibling.parent == at->parent && !sibling.Hidden() && Contains(sibling.rect, corner) && PaintsCard(sibling))
        return &sibling;
    }
    if (at->parent < 0) return nullptr;
    at = nodes_[at->parent].get();
    if (PaintsCard(*at)) return at->rect.right > at->rect.left ? at : nullptr;
  }
}

void TextChecker::Probe::CheckHeading(const Node& heading, std::vector<std::string>* problems) {
  const Node* group = GroupOf(heading);
  Measurer measurer(heading);
  if (group == nullptr || !measurer.Ready()) return;
  const int width = heading.rect.right - heading.rect.left, align = Alignment(heading);
  const LONG from = group->rect.left + kGroupMargin, to = group->rect.right - kGroupMargin;
  std::string failing;
  for (const auto& [culture, text] : Texts(heading)) {
    const LONG measured = measurer.Measure(text).cx;
    const LONG left = heading.rect.left + (width == 0 ? 0 : (width - measured) * align / 2);
    if (left >= from && left + measured <= to) continue;
    failing += (failing.empty() ? "" : ", ") + culture + " \"" + U8(text) + "\" " + std::to_string(left) + " to " +
               std::to_string(left + measured);
  }
  if (!failing.empty())
    problems->push_back(heading.Describe() + ": the heading does not fit its group " + group->Describe() + " (" +
                        std::to_string(from) + " to " + std::to_string(to) + " inside its " +
                        std::to_string(kGroupMargin) + "-pixel margin): " + failing);
}

// A text drawn on a plate of its own (a button, a switch, a tag, a badge) must fit the plate as the
// control measures it (which leaves a few pixels at its sides) in every language, less what the
// control keeps for its images at the left and its padding; so must a text of a set width that does
// not wrap (a title, a caption, a device's name) its width, where it is cut.
void TextChecker::Probe::CheckPlate(const Node& node, std::vector<std::string>* problems) {
  const bool label = node.tag == u"TextBlock";
  if (node.rect.right == node.rect.left || node.tag == u"TextBox" || (label && Wraps(node)) ||
      (!label && !PaintsCard(node)))
    return;
  Measurer measurer(node);
  if (!measurer.Ready()) return;
  const RECT room = measurer.TextRect(node);
  LONG width = node.rect.right - node.rect.left;
  if (IsButtonKind(node)) width = room.right - room.left + 2 * kTextSideInset;
  // A label is cut where its drawn text ends (the measure less its few pixels of slack); a plate keeps
  // that slack at its sides.
  const LONG slack = label ? kMeasureExtraWidth : 0;
  std::string failing;
  for (const auto& [culture, text] : Texts(node)) {
    const LONG measured = measurer.Measure(text).cx - slack;
    if (measured > width)
      failing += (failing.empty() ? "" : ", ") + culture + " \"" + U8(text) + "\" " + std::to_string(measured);
  }
  if (!failing.empty())
    problems->push_back(node.Describe() + ": the text does not fit its " + (label ? "width" : "plate") + " of " +
                        std::to_string(width) + " pixels: " + failing);
}

// A list shows its chosen item in its label, cut there: every item the markup gives it, and every text
// its handler fills it with, must fit the label in every language.
void TextChecker::Probe::CheckListItems(const Node& list, std::vector<std::string>* problems) {
  const LONG width = ToInt32(list.Value(u"Label.Width"));
  Measurer measurer(list);
  if (width <= 0 || !measurer.Ready()) return;
  std::vector<std::u16string> contents;
  for (const auto& node : nodes_)
    if (node->parent == list.index && node->tag == u"ComboBoxItem") contents.push_back(node->Value(u"Content"));
  for (const std::u16string_view key : ListTextKeysOf(list.Value(u"Name"))) contents.emplace_back(key);
  std::string failing;
  for (const std::u16string& content : contents)
    for (const auto& [culture, text] : TextsOf(content)) {
      const LONG measured = measurer.Measure(text).cx - kMeasureExtraWidth;
      if (measured > width)
        failing += (failing.empty() ? "" : ", ") + culture + " \"" + U8(text) + "\" " + std::to_string(measured);
    }
  if (!failing.empty())
    problems->push_back(list.Describe() + ": an item does not fit its label of " + std::to_string(width) +
                        " pixels: " + failing);
}

// Where the node's text is drawn: its reference text measured and placed by its alignment inside its
// rectangle (centred down it); the whole rectangle when it shows no text of its own (a value a handler
// fills, an edit box).
RECT TextChecker::Probe::TextArea(const Node& node) {
  RECT area = node.rect;
  const auto texts = Texts(node);
  Measurer measurer(node);
  if (measurer.Ready() && IsButtonKind(node)) {
    area = measurer.TextRect(node);
    ::OffsetRect(&area, node.rect.left, node.rect.top);
  }
  if (!texts.empty() && !texts.front().second.empty() && measurer.Ready()) {
    const auto reference = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.first == kReferenceCulture; });
    const SIZE size = measurer.Measure((reference != texts.end() ? *reference : texts.front()).second);
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    if (width > size.cx) {
      area.left += (width - size.cx) * Alignment(node) / 2;
      area.right = area.left + size.cx;
    }
    if (height > size.cy) {
      area.top += (height - size.cy) / 2;
      area.bottom = area.top + size.cy;
    }
    if (width == 0) area.right = area.left + size.cx;
    if (height == 0) area.bottom = area.top + size.cy;
  }
  if (area.right <= area.left) area.right = area.left + 1;
  if (area.bottom <= area.top) area.bottom = area.top + 1;
  return area;
}

// A button's state image placed at its left keeps its own size there, centred down the button;
// every other background is stretched over its control.
RECT TextChecker::Probe::ImagePlace(const Node& node, const std::u16string& value) {
  Gdiplus::Bitmap* image = Image(value);
  if (!IsButtonKind(node) || node.Value(u"Image.Placement") != u"Left" || image == nullptr) return node.rect;
  const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
  const LONG top = node.rect.top + (node.rect.bottom - node.rect.top - h) / 2;
  return RECT{node.rect.left, top, node.rect.left + w, top + h};
}

Gdiplus::Bitmap* TextChecker::Probe::Image(const std::u16string& value) {
  auto& image = images_[value];
  if (!image) {
    std::u16string path = ResolveSkinPath(value);
    image.reset(Gdiplus::Bitmap::FromFile(path.c_str()));
    if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
  }
  return image.get();
}

// The average over `area` of the image stretched over `placed` (its own size where `placed` has none):
// the colour weighted by coverage, and the mean coverage.
Colour TextChecker::Probe::Sample(const std::u16string& value, const RECT& placed, const RECT& area) {
  Gdiplus::Bitmap* image = Image(value);
  if (image == nullptr || image->GetWidth() == 0 || image->GetHeight() == 0) return Colour{};
  const int iw = static_cast<int>(image->GetWidth()), ih = static_cast<int>(image->GetHeight());
  RECT on = placed;
  if (on.right <= on.left) on.right = on.left + iw;
  if (on.bottom <= on.top) on.bottom = on.top + ih;
  RECT common;
  if (!::IntersectRect(&common, &on, &area)) return Colour{};
  const int across = std::min<int>(kSamplesAcross, common.right - common.left);
  const int down = std::min<int>(kSamplesDown, common.bottom - common.top);
  Colour sum;
  for (int j = 0; j < down; ++j) {
    for (int i = 0; i < across; ++i) {
      const double x = common.left + (i + 0.5) * (common.right - common.left) / across;
      const double y = common.top + (j + 0.5) * (common.bottom - common.top) / down;
      const int px = std::clamp(static_cast<int>((x - on.left) * iw / (on.right - on.left)), 0, iw - 1);
      const int py = std::clamp(static_cast<int>((y - on.top) * ih / (on.bottom - on.top)), 0, ih - 1);
      Gdiplus::Color pixel;
      image->GetPixel(px, py, &pixel);
      const Colour c = FromArgb(pixel.GetValue());
      sum.r += c.r * c.a;
      sum.g += c.g * c.a;
      sum.b += c.b * c.a;
      sum.a += c.a;
    }
  }
  if (sum.a <= 0) return Colour{};
  return Colour{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (across * down)};
}

Colour TextChecker::Probe::Own(const Node& node, const RECT& area, std::size_t state) {
  const std::vector<std::u16string> images = BackgroundImages(node);
  if (!images.empty()) {
    const std::u16string value = node.Value(images[std::min(state, images.size() - 1)]);
    if (!value.empty()) return Sample(value, ImagePlace(node, value), area);
  }
  const std::u16string colour = BackgroundColour(node);
  return colour.empty() ? Colour{} : FromArgb(ParseColor(colour));
}

Colour TextChecker::Probe::Beneath(const Node& node, const RECT& area) {
  const POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  std::vector<Colour> layers;  // the topmost first
  const Node* at = &node;
  while (true) {
    for (int i = at->index - 1; i > at->parent; --i) {
      const Node& sibling = *nodes_[i];
      if (sibling.parent != at->parent || sibling.Hidden() || !Contains(sibling.rect, centre)) continue;
      const Colour c = Own(sibling, area, 0);
      if (c.a > 0) layers.push_back(c);
    }
    if (at->parent < 0) break;
    at = nodes_[at->parent].get();
    const Colour c = Own(*at, area, 0);
    if (c.a > 0) layers.push_back(c);
  }
  Colour result = backdrop_;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) result = Over(*it, result);
  return result;
}

void TextChecker::Probe::CheckContrast(const Node& node, std::vector<std::string>* problems) {
  const RECT area = TextArea(node);
  const std::u16string foreground = node.Value(u"Foreground");
  const Colour text = FromArgb(foreground.empty() ? kDefaultForeground : ParseColor(foreground));
  const Colour beneath = Beneath(node, area);
  const std::size_t states = std::max<std::size_t>(1, BackgroundImages(node).size());
  struct Look {
    Colour text, background;
    const char* state;
  };
  std::vector<Look> looks;
  for (std::size_t state = 0; state < states; ++state) {
    const Colour background = Over(Own(node, area, state), beneath);
    looks.push_back({Over(text, background), background, states > 1 ? (state == 0 ? " (unchecked)" : " (checked)") : ""});
  }
  // A plate with a text (a status tag) tells "off" by being disabled: its image drawn fainter and its
  // text in the disabled colour, which must stay readable too. A logotype (its style names it a logo)
  // is a brand mark that may fade.
  if (node.tag == u"Image" && node.style.find(kLogoStyle) == std::u16string::npos) {
    float factor = 1;
    skin::AlphaFactor(0, true, &factor);
    Colour own = Own(node, area, 0);
    own.a *= factor;
    const Colour background = Over(own, beneath);
    looks.push_back({Over(FromArgb(kDefaultDisabledForeground), background), background, " (disabled)"});
  }
  for (const Look& look : looks) {
    const double ratio = Ratio(look.text, look.background);
    if (ratio >= kMinimumContrast) continue;
    char figure[16];
    std::snprintf(figure, sizeof figure, "%.1f", std::floor(ratio * 10) / 10);
    problems->push_back(node.Describe() + ": text " + Hex(look.text) + " on " + Hex(look.background) + look.state +
                        " has a contrast of " + figure + ":1, below 4.5:1");
  }
}

std::vector<std::string> TextChecker::Probe::Problems(const std::u16string& path) {
  std::vector<std::string> problems;
  if (!Build(path)) return problems;  // the other checks report a file that does not parse
  for (const auto& node : nodes_) {
    if (!ShowsText(*node)) continue;
    const std::u16string size = node->Value(u"FontSize");
    if (!size.empty() && ToInt32(size) < kMinimumFontPoints)
      problems.push_back(node->Describe() + ": text of " + U8(size) + " points is smaller than " +
                         std::to_string(kMinimumFontPoints));
    if (node->tag == u"TextBlock" && node->style == kHeadingStyle) CheckHeading(*node, &problems);
    CheckPlate(*node, &problems);
    CheckContrast(*node, &problems);
  }
  for (const auto& node : nodes_)
    if (node->tag == u"ComboBox") CheckListItems(*node, &problems);
  CheckHeadingRows(&problems);
  CheckTextGaps(&problems);
  CheckCaptions(&problems);
  CheckBoxWords(&problems);
  nodes_.clear();
  return problems;
}

// Headings side by side (their tops within a few pixels) are read as one row: one size for all.
void TextChecker::Probe::CheckHeadingRows(std::vector<std::string>* problems) {
  std::vector<const Node*> headings;
  for (const auto& node : nodes_)
    if (node->tag == u"TextBlock" && node->style == kHeadingStyle && !node->Hidden()) headings.push_back(node.get());
  for (std::size_t i = 0; i < headings.size(); ++i)
    for (std::size_t j = i + 1; j < headings.size(); ++j) {
      const Node& a = *headings[i];
      const Node& b = *headings[j];
      if (std::abs(a.rect.top - b.rect.top) > kRowTolerance || a.Value(u"FontSize") == b.Value(u"FontSize")) continue;
      problems->push_back(b.Describe() + ": a heading of " + U8(b.Value(u"FontSize")) + " points in the row of " +
                          a.Describe() + " of " + U8(a.Value(u"FontSize")) + " points: one size in a row");
    }
}

// Whether a text reads as words (two letters or more), not as a number, a unit or a mark.
bool ReadsAsWords(const std::u16string& text) {
  const auto letter = [](char16_t c) {
    const bool latin = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool punctuation = (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F);
    return latin || (c >= 0x00C0 && !punctuation);
  };
  return std::count_if(text.begin(), text.end(), letter) >= 2;
}

std::pair<LONG, LONG> TextChecker::Probe::DrawnSpan(const Node& node, Measurer& measurer, const std::u16string& text) {
  RECT room = node.rect;
  if (IsButtonKind(node)) {
    room = measurer.TextRect(node);
    ::OffsetRect(&room, node.rect.left, node.rect.top);
  }
  const LONG drawn = std::max<LONG>(0, measurer.Measure(text).cx - kMeasureExtraWidth);
  if (room.right <= room.left) room.right = room.left + drawn;  // as wide as its text
  const LONG left = room.left + std::max<LONG>(0, room.right - room.left - drawn) * Alignment(node) / 2;
  return {left, std::min<LONG>(left + drawn, room.right)};
}

// Texts that stand free (labels, captions and the texts beside a switch's or a radio button's box, not
// those on a plate of their own) side by side in a row read as one phrase when they come too close:
// the space between two of them must be at least a word gap's few times, in every language. Texts whose
// places overlap (alternatives a handler shows one at a time) are left alone.
void TextChecker::Probe::CheckTextGaps(std::vector<std::string>* problems) {
  std::vector<const Node*> texts;
  for (const auto& node : nodes_) {
    const Node& n = *node;
    const bool free = (n.tag == u"TextBlock" && BackgroundColour(n).empty() && !Wraps(n)) ||
                      (IsButtonKind(n) && n.Value(u"Image.Placement") == u"Left");
    if (free && !n.Hidden() && !Texts(n).empty() && !Texts(n).front().second.empty()) texts.push_back(&n);
  }
  for (const Node* a : texts)
    for (const Node* b : texts) {
      const LONG aMiddle = (a->rect.top + a->rect.bottom) / 2, bMiddle = (b->rect.top + b->rect.bottom) / 2;
      if (a == b || a->rect.right > b->rect.left || std::abs(aMiddle - bMiddle) > kRowTolerance) continue;
      Measurer left(*a), right(*b);
      if (!left.Ready() || !right.Ready()) continue;
      std::string failing;
      const auto aTexts = Texts(*a), bTexts = Texts(*b);
      for (const auto& [culture, text] : aTexts) {
        const auto other = std::find_if(bTexts.begin(), bTexts.end(), [&](const auto& t) { return t.first == culture; });
        const std::u16string& next = other != bTexts.end() ? other->second : bTexts.front().second;
        if (!ReadsAsWords(text) || !ReadsAsWords(next)) continue;
        const LONG gap = DrawnSpan(*b, right, next).first - DrawnSpan(*a, left, text).second;
        if (gap < kTextGap)
          failing += (failing.empty() ? "" : ", ") + culture + " \"" + U8(text) + "\" ends " + std::to_string(gap) +
                     " pixels before \"" + U8(next) + "\"";
      }
      if (!failing.empty())
        problems->push_back(a->Describe() + " and " + b->Describe() + ": texts side by side must be " +
                            std::to_string(kTextGap) + " pixels apart to read as two: " + failing);
    }
}

// A caption goes with its control: where a handler shows and hides a control with its caption, the
// caption that names that control in the file must be the one the handler hides with it.
void TextChecker::Probe::CheckCaptions(std::vector<std::string>* problems) {
  for (const auto& control : nodes_) {
    const std::u16string name = control->Value(u"Name");
    const std::u16string_view caption = CaptionOf(name);
    if (name.empty() || caption.empty()) continue;
    for (const auto& node : nodes_) {
      if (node->tag != u"TextBlock" || node->style != kCaptionStyle || !Labels(node->rect, control->rect)) continue;
      if (node->Value(u"Name") == caption) continue;
      problems->push_back(node->Describe() + ": the caption of " + control->Describe() +
                          " is not hidden with it: its handler hides the caption \"" + U8(std::u16string(caption)) +
                          "\" with it");
    }
  }
}

// A check box or radio button carries its own words, so that a press on them presses it and its focus
// mark goes round them: a label whose words start just right of a box without a text of its own, in
// its row, with no other control between, are that box's words, held apart (a label a handler fills
// too, from where its words would start).
void TextChecker::Probe::CheckBoxWords(std::vector<std::string>* problems) {
  const auto line = [](const Node& n) { return n.line > 0 ? "line " + std::to_string(n.line) : std::string("a line"); };
  for (const auto& label : nodes_) {
    if (label->tag != u"TextBlock") continue;
    Measurer measurer(*label);
    if (!measurer.Ready()) continue;
    const auto texts = Texts(*label);
    const LONG words = texts.empty() || texts.front().second.empty()
                           ? label->rect.left
                           : DrawnSpan(*label, measurer, texts.front().second).first;
    const LONG middle = (label->rect.top + label->rect.bottom) / 2;
    for (const auto& box : nodes_) {
      const RECT& r = box->rect;
      if (!IsBox(*box) || !box->Value(u"Text").empty() || words < r.right || words - r.right > kWordsReach ||
          std::abs(middle - (r.top + r.bottom) / 2) > kRowTolerance)
        continue;
      const bool between = std::any_of(nodes_.begin(), nodes_.end(), [&](const auto& other) {
        const RECT& o = other->rect;
        return other != box && other != label && !IsContainer(*other) && o.left >= r.right && o.right <= words &&
               o.right > o.left && Overlap(o.top, o.bottom, r.top, r.bottom);
      });
      if (between) continue;
      const std::string kind = box->tag == u"CheckBox" ? "check box" : "radio button";
      problems->push_back(line(*label) + ": " + label->Describe() + " holds the words of " + box->Describe() + " (" +
                          line(*box) + ") beside it: the " + kind +
                          " must carry them as its Text, so that a press on them presses it");
    }
  }
}

TextChecker::TextChecker(std::u16string skin, LanguageTexts texts)
    : probe_(new Probe(std::move(skin), std::move(texts))) {}

TextChecker::~TextChecker() { delete probe_; }

std::vector<std::string> TextChecker::Problems(const std::u16string& path) { return probe_->Problems(path); }

double ContrastRatio(unsigned foreground, unsigned background) {
  Colour a = FromArgb(foreground), b = FromArgb(background);
  a.a = b.a = 1;
  return Ratio(a, b);
}
