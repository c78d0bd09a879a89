/*
 * Checks the markup of a skin folder or of profile items and collects one line per problem. The
 * dictionaries are loaded first, because their style keys decide whether a Style attribute is
 * right and their file names tell LintSkin which files to leave out. Each remaining file is then
 * walked element by element, and its path goes on to the shape, text and menu checkers; the
 * shapes' findings become warnings, the others problems. Files are listed by their host path but
 * read through the app's own folders, so both must lead to the same place.
 */
#include "SkinLint.h"

#include "MenuLint.h"
#include "TextLint.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "app/PanorelApp.h"
#include "markup/SkinNames.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlParser.h"
#include "panel/Texts.h"
#include "skin/SkinShape.h"
#include "win32/file.h"
#include "win32/text.h"
#include "xml/XmlReader.h"

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kMerged = u"ResourceDictionary.MergedDictionaries";
// Embed names that need no "<name>.zml" in the skin folder; CheckElement leaves them out of that
// test.
const std::set<std::u16string> kHandlerAreas = {u"FrameContent", u"PanelProfileListContent"};
// The kinds Known searches, in this order: the first one that has the attribute decides what sort
// of value it takes.
const char16_t* const kTags[] = {u"Window", u"Button",   u"Canvas",       u"Panel",       u"CheckBox",
                                 u"Image",  u"TextBlock", u"RadioButton", u"Shape",       u"Embed",
                                 u"Slider", u"ComboBox", u"ComboBoxItem", u"RepeatButton", u"TextBox",
                                 u"PanelVS", u"SkinMenu", u"SkinMenuItem"};

std::string U8(const std::u16string& text) { return wtext::ToUtf8(text); }

// The root's name tells which kinds the dictionary serves, by the tags it contains; the styles are
// the keys CheckElement looks up.
struct Dictionary {
  std::u16string root;
  std::set<std::u16string> styles;
};

// Stands for every element of a file but its shapes: takes attributes and children, makes nothing.
class Placeholder : public CZmlObject {};

// Builds the shapes of markup files as the panel does (the parser with the skin's dictionaries applies
// the styles, the shape element its attributes), without a window, to find shapes that draw nothing.
class ShapeProbe : public IZmlParserListener {
 public:
  // Without a parser the probe still stands, and BlankShapes finds nothing.
  explicit ShapeProbe(const std::u16string& skin) : parser_(CreateZmlParser(this)) {
    if (parser_ == nullptr) return;
    parser_->SetBaseFolder(skin);
    parser_->LoadDictionary(skin + kDesignDictionary);
  }
  ~ShapeProbe() {
    if (parser_ != nullptr) parser_->Release();
  }
  ShapeProbe(const ShapeProbe&) = delete;
  ShapeProbe& operator=(const ShapeProbe&) = delete;

  // "<Shape> at x,y (w x h) draws nothing: why" for each such shape of the file.
  std::vector<std::string> BlankShapes(const std::u16string& path);

 private:
  // The probe owns the element from CreateObject until BlankShapes destroys it.
  struct Shape {
    IZmlObject* element;
    std::map<std::u16string, std::u16string> geometry;  // Name, Left, Top, Width, Height as last set
  };

  IZmlObject* CreateObject(const std::u16string& tag, IZmlObject*) override;
  void SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) override;
  void OnAttributesComplete(IZmlObject*) override {}
  void OnLoadComplete(IZmlObject*) override {}
  IXmlObject* CreateXmlObject(const std::u16string&) override { return new (std::nothrow) CXmlObject(); }

  IZmlParser* parser_;
  // One object shared by all the other elements; SetAttribute knows them by its address.
  Placeholder placeholder_;
  std::vector<Shape> shapes_;
};

// Keeps each real shape in shapes_ for BlankShapes. A shape the factory cannot make gets the
// placeholder too, so the parser still receives an object for it.
IZmlObject* ShapeProbe::CreateObject(const std::u16string& tag, IZmlObject*) {
  if (tag != u"Shape") return &placeholder_;
  IZmlObject* element = CreateZmlElement(tag, nullptr);
  if (element == nullptr) return &placeholder_;
  shapes_.push_back(Shape{element, {}});
  return element;
}

void ShapeProbe::SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) {
  if (element == &placeholder_) return;
  element->SetAttribute(name, value);
  // The last shape is the right one because a shape's attributes arrive before the next shape is
  // made. A value set again replaces the earlier one, so an element's own attribute wins over its
  // style's.
  if (name == u"Name" || name == u"Left" || name == u"Top" || name == u"Width" || name == u"Height")
    shapes_.back().geometry[name] = value;
}

// Parsing fills shapes_ through the callbacks above; each finished control is then asked why it
// would draw nothing.
std::vector<std::string> ShapeProbe::BlankShapes(const std::u16string& path) {
  std::vector<std::string> found;
  if (parser_ != nullptr) parser_->Parse(path, &placeholder_, nullptr);
  // The exchange leaves shapes_ empty for the next file, so no pointer to a destroyed element
  // stays behind.
  for (Shape& shape : std::exchange(shapes_, {})) {
    const auto* control = dynamic_cast<const CxSkinShape*>(shape.element->GetControl());
    const ShapeBlank why = control != nullptr ? control->WhyBlank() : ShapeBlank::None;
    if (why != ShapeBlank::None) {
      // An attribute that was not set reads as empty text: a shape with Top 5 and no Left is
      // reported "at ,5".
      auto& g = shape.geometry;
      std::string line = "<Shape" + (g[u"Name"].empty() ? std::string() : " " + U8(g[u"Name"])) + "> at " +
                         U8(g[u"Left"]) + "," + U8(g[u"Top"]) + " (" + U8(g[u"Width"]) + " x " + U8(g[u"Height"]) +
                         ") draws nothing: ";
      // The last branch takes whatever reason is left as a transparent colour, so a new ShapeBlank
      // value needs a branch of its own here.
      if (why == ShapeBlank::NoArea) line += "a shape draws inside its size less 2 pixels";
      else if (why == ShapeBlank::TooFewStops) line += "a gradient needs two stops";
      else line += "its colour is transparent";
      found.push_back(line);
    }
    shape.element->Destroy();  // with the control it still owns
  }
  return found;
}

class Linter {
 public:
  Linter(const CPanorelApp& app, const fs::path& hostLang)
      : app_(app), skin_(CurrentSkinFolder()), languages_(ReadLanguageTexts(hostLang.string())),
        texts_(skin_, languages_), menus_(languages_) {}

  // Must run before CheckFile: with no dictionaries loaded, each Style attribute would be reported
  // as unknown.
  void LoadDictionaries();
  void CheckMarkup(const std::u16string& relative) { CheckFile(relative, skin_ + relative); }
  // A markup file outside the skin folder (a profile item), named `label` in problems.
  void CheckFile(const std::u16string& label, const std::u16string& path);
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
  // Written with backslashes, the form MarkupFiles gives, so that LintSkin can look its files up
  // here.
  std::set<std::u16string> dictionaryFiles;

 private:
  void Problem(const std::u16string& file, const std::string& what) { problems.push_back(U8(file) + ": " + what); }
  bool Exists(const std::u16string& relative) const;
  void CheckValue(const std::u16string& file, const std::u16string& tag, const std::u16string& name,
                  const std::u16string& value);
  void CheckSetter(const std::u16string& file, const std::u16string& dictionaryRoot, const XmlAttributeList& setter);
  void CheckDictionary(const std::u16string& relative, const CXmlReader& reader);
  void CheckElement(const std::u16string& file, const CXmlReader& reader, std::uint32_t record, bool root);
  // The attribute of that name of the first kind (of those the predicate picks) that knows it.
  const ZmlAttributeInfo* Known(const std::u16string& name, const std::u16string& tagPart) const;

  const CPanorelApp& app_;
  // Members are built in the order of declaration, so skin_ must stay ahead of shapes_ and texts_,
  // and languages_ ahead of texts_ and menus_, which are made from them.
  std::u16string skin_;
  ShapeProbe shapes_{skin_};
  LanguageTexts languages_;
  TextChecker texts_;
  MenuChecker menus_;
  std::vector<Dictionary> dictionaries_;
  mutable std::map<std::u16string, std::vector<ZmlAttributeInfo>> attributes_;  // per tag, filled on first use
};

bool Linter::Exists(const std::u16string& relative) const {
  return IsSkinRelativeName(relative) && GetFileAttributesW((skin_ + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// `served` is "*" for all kinds, or a text that is searched for each tag. "RadioButton" thus picks
// Button first and RadioButton after it, and an attribute both know is answered from Button's
// list.
const ZmlAttributeInfo* Linter::Known(const std::u16string& name, const std::u16string& served) const {
  for (const char16_t* tag : kTags) {
    if (served != u"*" && served.find(tag) == std::u16string::npos) continue;
    auto& list = attributes_[tag];
    // A filled list is not changed again, so the pointers returned into it stay good as long as
    // the linter.
    if (list.empty()) list = ZmlAttributesOf(tag);
    for (const ZmlAttributeInfo& info : list)
      if (info.name == name) return &info;
  }
  return nullptr;
}

// `tag` is an element's tag or, from CheckSetter, the text of the kinds served, "*" included;
// Known takes both forms.
void Linter::CheckValue(const std::u16string& file, const std::u16string& tag, const std::u16string& name,
                        const std::u16string& value) {
  // Searching back from position 0 tests the start alone: "ml_ok" is a text key, "html_ok" is
  // plain text.
  if (value.rfind(u"ml_", 0) == 0 && app_.GetLanguageText(value).empty())
    Problem(file, "<" + U8(tag) + "> " + U8(name) + ": no en-US text for " + U8(value));
  const ZmlAttributeInfo* info = Known(name, tag);
  if (info != nullptr && info->value == ZmlValue::Image && !Exists(value))
    Problem(file, "<" + U8(tag) + "> " + U8(name) + ": no image " + U8(value) + " in the skin folder");
}

void Linter::CheckSetter(const std::u16string& file, const std::u16string& root, const XmlAttributeList& setter) {
  // Both attributes are read by position below, so their order is checked as well as their names:
  // a setter with Value first is reported and not looked at further.
  if (setter.count != 2 || std::u16string(setter.Name(0)) != u"Property" || std::u16string(setter.Name(1)) != u"Value") {
    Problem(file, "a setter needs Property then Value");
    return;
  }
  // The default style "Control" serves every kind; any other root serves the kinds its name holds.
  const std::u16string served = root.find(u"Control") != std::u16string::npos ? u"*" : root;
  const std::u16string property = setter.Value(0);
  if (Known(property, served) == nullptr)
    Problem(file, "setter " + U8(property) + ": no kind this dictionary serves knows it");
  else CheckValue(file, served, property, setter.Value(1));
}

// Checks the setters directly under the root and those inside keyed styles against the kinds the
// root's name serves. A style is remembered by the value of its first attribute, whatever that
// attribute is called.
void Linter::CheckDictionary(const std::u16string& relative, const CXmlReader& reader) {
  const XmlElementRecord* table = reader.GetElements();
  Dictionary dictionary{reader.StringAt(table[1].name), {}};
  // Record 1 is the root element, and index 0 ends a chain of children or siblings, here and in
  // the other walks.
  for (std::uint32_t child = table[1].firstChild; child != 0; child = table[child].nextSibling) {
    XmlAttributeList attributes;
    attributes.Fill(reader, static_cast<std::int32_t>(child));
    const std::u16string name = reader.StringAt(table[child].name);
    if (name == u"Setter") {
      CheckSetter(relative, dictionary.root, attributes);
    } else if (name == u"Style" && attributes.count > 0) {
      dictionary.styles.insert(attributes.Value(0));
      for (std::uint32_t s = table[child].firstChild; s != 0; s = table[s].nextSibling) {
        XmlAttributeList setter;
        setter.Fill(reader, static_cast<std::int32_t>(s));
        CheckSetter(relative, dictionary.root, setter);
      }
    } else {
      // A Style without attributes has no key and ends up here too.
      Problem(relative, "<" + U8(name) + "> is neither a setter nor a keyed style");
    }
  }
  dictionaries_.push_back(std::move(dictionary));
}

// Trouble with the design dictionary itself ends the loading; a listed dictionary that cannot be
// read is reported and the next one is tried.
void Linter::LoadDictionaries() {
  CXmlReader reader;
  std::u16string error;
  if (!LoadMarkupFile(reader, skin_ + kDesignDictionary, &error)) return Problem(kDesignDictionary, U8(error));
  const XmlElementRecord* table = reader.GetElements();
  if (reader.StringAt(table[1].name) != kMerged) return Problem(kDesignDictionary, "its root is not " + U8(std::u16string(kMerged)));
  for (std::uint32_t child = table[1].firstChild; child != 0; child = table[child].nextSibling) {
    XmlAttributeList attributes;
    // Fill gives the number of attributes; an entry with none names no file and is passed over.
    if (attributes.Fill(reader, static_cast<std::int32_t>(child)) == 0) continue;
    const std::u16string name = attributes.Value(0);
    CXmlReader dictionary;
    if (!Exists(name) || !LoadMarkupFile(dictionary, skin_ + name, &error)) {
      Problem(kDesignDictionary, "dictionary " + U8(name) + " cannot be read");
      continue;
    }
    // A listed "a/b.zml" is kept as "a\b.zml"; with the slash LintSkin would not find it and would
    // check the dictionary as ordinary markup.
    std::u16string key = name;
    std::replace(key.begin(), key.end(), u'/', u'\\');
    // Reached only by a dictionary that was read. A ".zml" one that exists but fails to load stays
    // out, so LintSkin tries it as a plain file and reports the reader's reason.
    dictionaryFiles.insert(key);
    CheckDictionary(name, dictionary);
  }
}

// Checks one element and then, by recursion, those below it. `root` is true for the file's first
// element alone, the one place where Window is allowed.
void Linter::CheckElement(const std::u16string& file, const CXmlReader& reader, std::uint32_t record, bool root) {
  const XmlElementRecord& r = reader.GetElements()[record];
  const std::u16string tag = reader.StringAt(r.name);
  // Returning here leaves the children unchecked too, so a wrong tag gives one line and not one
  // for each element inside it.
  if (!IsZmlTag(tag) || (tag == u"Window" && !root)) return Problem(file, "<" + U8(tag) + "> makes no element here");
  const std::vector<ZmlAttributeInfo> known = ZmlAttributesOf(tag);
  XmlAttributeList attributes;
  attributes.Fill(reader, static_cast<std::int32_t>(record));
  for (std::int32_t i = 0; i < attributes.count; ++i) {
    const std::u16string name = attributes.Name(i), value = attributes.Value(i);
    if (name == u"Style") {
      // The style must come from a dictionary whose root name contains this tag; the same key in a
      // dictionary for other kinds does not count.
      const bool found = std::any_of(dictionaries_.begin(), dictionaries_.end(), [&](const Dictionary& d) {
        return d.root.find(tag) != std::u16string::npos && d.styles.count(value) != 0;
      });
      if (!found) Problem(file, "<" + U8(tag) + "> no style " + U8(value) + " for this kind");
    } else if (std::none_of(known.begin(), known.end(), [&](const ZmlAttributeInfo& k) { return k.name == name; })) {
      Problem(file, "<" + U8(tag) + "> knows no attribute " + U8(name));
    } else {
      CheckValue(file, tag, name, value);
    }
    // An Embed's Name is also the name of the file it shows, so it gets this test besides the
    // ordinary ones: Name "About" needs "About.zml".
    if (tag == u"Embed" && name == u"Name" && kHandlerAreas.count(value) == 0 && !Exists(value + u".zml"))
      Problem(file, "<Embed> no markup file " + U8(value) + ".zml in the skin folder");
  }
  if (tag == u"Embed" && r.firstChild != 0) Problem(file, "<Embed> takes no child elements");
  for (std::uint32_t child = r.firstChild; child != 0; child = reader.GetElements()[child].nextSibling)
    CheckElement(file, reader, child, false);
}

void Linter::CheckFile(const std::u16string& label, const std::u16string& path) {
  CXmlReader reader;
  std::u16string error;
  // The checkers below read `path` again themselves; stopping here reports a broken file once,
  // with the reader's reason.
  if (!LoadMarkupFile(reader, path, &error)) return Problem(label, U8(error));
  CheckElement(label, reader, 1, true);
  for (const std::string& shape : shapes_.BlankShapes(path)) warnings.push_back(U8(label) + ": " + shape);
  for (const std::string& text : texts_.Problems(path)) Problem(label, text);
  for (const std::string& item : menus_.Problems(path)) Problem(label, item);
}

// The ".zml" files below a host folder, relative, with backslashes, sorted.
std::vector<std::u16string> MarkupFiles(const std::string& hostFolder) {
  std::vector<std::u16string> files;
  std::error_code error;
  // The error code makes a folder that cannot be listed end the walk instead of throwing; what was
  // found until then is kept.
  for (auto it = fs::recursive_directory_iterator(hostFolder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->path().extension() != ".zml") continue;
    std::u16string relative = wtext::FromUtf8(fs::relative(it->path(), hostFolder).generic_string());
    std::replace(relative.begin(), relative.end(), u'/', u'\\');
    files.push_back(relative);
  }
  // Sorting keeps the order of the problems independent of the order in which the file system
  // lists the files.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The texts lie two levels up: "/p/Skin/Panorel" gives "/p/lang". A slash at the end would count
// as a level, so the path must come without one.
std::vector<std::string> LintSkin(const std::string& hostSkin, const CPanorelApp& app, std::vector<std::string>* warnings) {
  Linter linter(app, fs::path(hostSkin).parent_path().parent_path() / "lang");
  linter.LoadDictionaries();
  const std::vector<std::u16string> files = MarkupFiles(hostSkin);
  // Dictionaries were already checked by their own rules in LoadDictionaries; as ordinary markup
  // their roots would be judged as element tags.
  for (const std::u16string& file : files)
    if (file != kDesignDictionary && linter.dictionaryFiles.count(file) == 0) linter.CheckMarkup(file);
  // A folder without markup is itself a problem, so a wrong path does not pass as a whole skin.
  if (files.empty()) linter.problems.push_back(hostSkin + ": no markup files");
  if (warnings != nullptr) *warnings = std::move(linter.warnings);
  return linter.problems;
}

// Problems in the skin's dictionaries are part of this result as well, since they are loaded into
// the same linter; its warnings are not handed out.
std::vector<std::string> LintProfileItems(const std::string& hostProfile, const CPanorelApp& app) {
  Linter linter(app, fs::path(hostProfile).parent_path() / "lang");
  linter.LoadDictionaries();
  const std::u16string folder = app.GetFactoryProfileFolder();
  // The names are joined without a separator, so the app's profile folder must end with one.
  for (const std::u16string& file : MarkupFiles(hostProfile)) linter.CheckFile(u"profile\\" + file, folder + file);
  return linter.problems;
}
