// The markup parser over small documents, with a listener that records every call.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "markup/ZmlParser.h"
#include "ZmlTestKit.h"

namespace {

using zmltest::Narrow;
using zmltest::WriteSkinFile;

// An element that is only a name.
class Named : public IZmlObject {
 public:
  // The log is borrowed from the recorder or the fixture and must live as long as the element.
  Named(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~Named() override = default;
  // Leaves no line: attributes are expected to arrive through the listener, which does the
  // logging.
  int SetAttribute(const std::u16string&, const std::u16string&) override { return 1; }
  // The suffix "(direct)" tells a call made by the parser on the element itself from one that goes
  // through the listener, which logs "complete" without it.
  int OnAttributesComplete() override {
    log_->push_back("complete " + name_ + " (direct)");
    return 0;
  }
  void OnLoadComplete() override {}
  std::u16string GetTypeName() override { return u""; }
  void SetID(unsigned) override {}
  void AttachToParent(IZmlObject*) override {}
  IxSkinObject* GetControl() override { return nullptr; }
  IZmlObject* GetParent() override { return nullptr; }
  SIZE GetSize() override { return SIZE{0, 0}; }
  // Does nothing because the recorder owns its elements through unique_ptr, and the host is a
  // member of the fixture. Deleting here would free them twice.
  void Destroy() override {}
  void CreateControl() override {}
  // Takes any child, so which elements get made depends on CreateObject alone.
  bool AcceptsChild(const std::u16string&) override { return true; }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Stands in for the code that turns tags into elements. Each call becomes one line of text, so a
// test can compare the full sequence of calls with a list.
class Recorder : public IZmlParserListener {
 public:
  IZmlObject* CreateObject(const std::u16string& tag, IZmlObject* parent) override {
    const std::string name = Narrow(tag);
    log.push_back("create " + name + " in " + NameOf(parent));
    // A tag starting with "Unknown" plays the part of one that makes no element. The request is
    // logged first, so the tests can see that it was asked for.
    if (name.rfind("Unknown", 0) == 0) return nullptr;
    // The elements are kept until the recorder goes, since the parser holds only plain pointers to
    // them. Clearing the log between documents leaves them alive.
    elements.push_back(std::make_unique<Named>(name, &log));
    return elements.back().get();
  }
  void SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) override {
    log.push_back("set " + NameOf(element) + " " + Narrow(name) + "=" + Narrow(value));
  }
  void OnAttributesComplete(IZmlObject* element) override { log.push_back("complete " + NameOf(element)); }
  void OnLoadComplete(IZmlObject* root) override { log.push_back("loaded " + NameOf(root)); }
  IXmlObject* CreateXmlObject(const std::u16string&) override { return new CXmlObject(); }

  // A null element is written as "null" and does not crash the test, as dynamic_cast of a null
  // pointer gives null.
  static std::string NameOf(IZmlObject* element) {
    auto* named = dynamic_cast<Named*>(element);
    return named != nullptr ? named->Name() : "null";
  }

  std::vector<std::string> log;
  std::vector<std::unique_ptr<Named>> elements;
};

// The dictionaries of the style tests: "Control" defaults, a radio-button dictionary loaded before the
// button's (its root name contains "Button" too), keyed styles, setters of the wrong form.
void WriteDictionaries() {
  // One entry has no "Source" and one names a file that does not exist; loading still succeeds
  // with the others. Sources are given both relative to the skin folder and as a full path.
  WriteSkinFile(u"DesignDictResource.zml",
                "<ResourceDictionary.MergedDictionaries>\n"
                "  <ResourceDictionary Source=\"Dict\\Control.zml\"/>\n"
                "  <ResourceDictionary />\n"
                "  <ResourceDictionary Source=\"Dict\\RadioButton.zml\"/>\n"
                "  <ResourceDictionary Source=\"C:\\Skin\\Dict\\Button.zml\"/>\n"
                "  <ResourceDictionary Source=\"Dict\\Missing.zml\"/>\n"
                "</ResourceDictionary.MergedDictionaries>\n");
  // Defaults from here reach Button and CheckBox alike, and come before those of a tag's own
  // dictionary.
  WriteSkinFile(u"Dict\\Control.zml",
                "<ControlDictionary><Setter Property=\"FontSize\" Value=\"10\"/>"
                "<Setter Property=\"Foreground\" Value=\"#FFFFFF\"/></ControlDictionary>");
  // The plain setter is a default, while the one inside the keyed style is used only by an element
  // that asks for "Big".
  WriteSkinFile(u"Dict\\RadioButton.zml",
                "<RadioButtonDictionary><Setter Property=\"Width\" Value=\"20\"/>"
                "<Style Key=\"Big\"><Setter Property=\"Width\" Value=\"99\"/></Style></RadioButtonDictionary>");
  // The default setters here do not reach Button, because the radio button's dictionary is met
  // first. What the tests take from this file is the style "Wide".
  WriteSkinFile(u"Dict\\Button.zml",
                "<ButtonDictionary>\n"
                "  <Setter Property=\"Foreground\" Value=\"#000000\"/>\n"
                "  <Style Key=\"Wide\"><Setter Property=\"Width\" Value=\"200\"/><Setter Property=\"Height\" Value=\"30\"/></Style>\n"
                "  <Setter Property=\"X\" Value=\"1\" Extra=\"2\"/>\n"
                "  <Setter Value=\"1\" Property=\"Y\"/>\n"
                "</ButtonDictionary>\n");
}

class ZmlParserTest : public testing::Test {
 protected:
  // The base folder is what relative dictionary sources are resolved against, so it has to be set
  // before a test calls LoadDictionary.
  void SetUp() override {
    parser = CreateZmlParser(&recorder);
    parser->SetBaseFolder(zmltest::kSkin);
  }
  // Runs before the fixture's members are destroyed, so the parser is gone before the recorder it
  // points to.
  void TearDown() override { parser->Release(); }

  // Parses a document written as "C:\Skin\Test.zml" into a wrapper named "Host".
  std::vector<std::string> ParseText(const std::string& text, const RECT* rect = nullptr) {
    WriteSkinFile(u"Test.zml", text);
    // Lets one test parse several documents and compare each by itself.
    recorder.log.clear();
    // Without a rectangle the document's root stands for the host; with one, the root is made as a
    // new element inside it.
    parser->Parse(u"C:\\Skin\\Test.zml", &host, rect);
    return recorder.log;
  }

  Recorder recorder;
  std::vector<std::string> hostLog;
  // Writes to a list of its own, which keeps a direct completion of the host apart from the lines
  // in recorder.log.
  Named host{"Host", &hostLog};
  IZmlParser* parser = nullptr;
};

TEST_F(ZmlParserTest, DefaultStylesThenTheTagsThenOwnAttributesWithKeyedStylesInPlace) {
  WriteDictionaries();
  ASSERT_EQ(parser->LoadDictionary(u"C:\\Skin\\DesignDictResource.zml"), 1);
  // The button's width shows the order: 20 from the defaults, then the style, then 50 from the
  // element. The style's 200 is left out altogether and not set and overwritten, so only its
  // "Height" appears.
  const std::vector<std::string> expected = {
      // The root stands for the host: defaults and own attributes, no completion, no creation.
      "set Host FontSize=10", "set Host Foreground=#FFFFFF", "set Host Title=T",
      // "Button" takes the defaults of the first dictionary whose root name contains it (the radio
      // button's); the keyed style is found in the later button dictionary; the element's own
      // "Width" wins over the style's although it comes after "Style".
      "create Button in Host", "set Button FontSize=10", "set Button Foreground=#FFFFFF", "set Button Width=20",
      "set Button Height=30", "set Button Width=50", "set Button Text=A", "complete Button",
      // An unknown key applies nothing; "Style" itself never reaches the element.
      "create CheckBox in Host", "set CheckBox FontSize=10", "set CheckBox Foreground=#FFFFFF", "complete CheckBox",
      "loaded Host"};
  EXPECT_EQ(ParseText("<Window Title=\"T\">\n"
                      "  <Button Style=\"Wide\" Width=\"50\" Text=\"A\">text is ignored</Button>\n"
                      "  <CheckBox Style=\"Nothing\"/>\n"
                      "</Window>\n"),
            expected);
}

TEST_F(ZmlParserTest, ATagTheListenerDoesNotMakeHidesItsWholeSubtree) {
  ASSERT_EQ(parser->LoadDictionary(u"C:\\Skin\\Missing.zml"), 0);  // no dictionaries: no styles
  // The second Button is a sibling of the unknown panel, not a child, and is made as usual: only
  // the subtree is passed over.
  const std::vector<std::string> expected = {
      "create Canvas in Host", "set Canvas Name=C", "complete Canvas",
      "create UnknownPanel in Canvas",  // its children are never asked for
      "create Button in Canvas", "complete Button",
      "loaded Host"};
  EXPECT_EQ(ParseText("<Window><Canvas Name=\"C\"><UnknownPanel><Button /><Button /></UnknownPanel><Button /></Canvas></Window>"),
            expected);
}

TEST_F(ZmlParserTest, ARootAtARectangleIsPlacedThereAndItsOwnLeftAndTopAreOffsets) {
  const RECT rect{10, 20, 110, 70};
  // The rectangle gives the width 110 - 10 = 100 and the height 70 - 20 = 50. The root's own
  // "Left" 5 and "Top" -7 are then added to its corner, giving 15 and 13. "Left" and "Top" are
  // therefore set twice, and the later value counts.
  const std::vector<std::string> expected = {
      "create Canvas in Host",
      "set Canvas Left=10", "set Canvas Top=20", "set Canvas Width=100", "set Canvas Height=50",
      "set Canvas Left=15", "set Canvas Top=13", "set Canvas Name=N",
      "complete Canvas (direct)",
      "create Button in Canvas", "complete Button",
      "loaded Canvas"};
  EXPECT_EQ(ParseText("<Canvas Left=\"5\" Top=\"-7\" Name=\"N\"><Button /></Canvas>", &rect), expected);
}

TEST_F(ZmlParserTest, PlacementArithmeticSaturatesAtThe32BitRange) {
  // The width would be 4294967295 and is held to 2147483647; the height is 2147483647 - 2147483600
  // = 47. Adding 100 to the top would pass the range, so it stops at 2147483647. The lowest int is
  // written as a subtraction because 2147483648 alone does not fit in an int.
  const RECT rect{-2147483647 - 1, 2147483600, 2147483647, 2147483647};
  const std::vector<std::string> log = ParseText("<Canvas Left=\"-99999999999\" Top=\"100\"/>", &rect);
  const std::vector<std::string> expected = {
      "create Canvas in Host",
      "set Canvas Left=-2147483648", "set Canvas Top=2147483600", "set Canvas Width=2147483647", "set Canvas Height=47",
      "set Canvas Left=-2147483648", "set Canvas Top=2147483647",
      "complete Canvas (direct)", "loaded Canvas"};
  EXPECT_EQ(log, expected);
}

TEST_F(ZmlParserTest, ARootTheListenerDoesNotMakeAtARectangleGivesNullAndNothingElse) {
  const RECT rect{0, 0, 10, 10};
  // The single line proves that no placement is set on a null root, that its child is not asked
  // for and that no load is reported.
  EXPECT_EQ(ParseText("<UnknownRoot><Button /></UnknownRoot>", &rect), std::vector<std::string>{"create UnknownRoot in Host"});
  EXPECT_NE(Narrow(parser->GetLastError()).find("makes no control"), std::string::npos);
}

TEST_F(ZmlParserTest, FilesThatCannotBeReadGiveNullAndMakeNothing) {
  // A text that cannot be used and a piece of the error message it must leave behind.
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"<Window><Button", "Test.zml"},
      {"", "empty"},
      {"<!-- only a comment -->", "no element"},
  };
  for (const Case& c : cases) {
    // An empty log means that not even the first element was asked for, although "<Window>" in the
    // cut-off document is complete.
    EXPECT_TRUE(ParseText(c.text).empty()) << c.text;
    EXPECT_NE(Narrow(parser->GetLastError()).find(c.reason), std::string::npos) << Narrow(parser->GetLastError());
  }
  // Parse is called directly here, so the clearing that ParseText normally does has to be done by
  // hand.
  recorder.log.clear();
  EXPECT_EQ(parser->Parse(u"C:\\Skin\\Absent.zml", &host, nullptr), nullptr);
  EXPECT_TRUE(recorder.log.empty());
}

TEST_F(ZmlParserTest, NestingIsBoundedByTheReadersDepthLimit) {
  // Gives the opening tags and then the closing ones, so the depth equals the number of elements,
  // root included.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<Canvas>";
    for (int i = 0; i < depth; ++i) text += "</Canvas>";
    return text;
  };
  const std::vector<std::string> deep = ParseText(nested(static_cast<int>(CXmlReader::kMaxDepth)));
  // One less than the depth, because the outermost canvas stands for the host and gets no
  // completion.
  EXPECT_EQ(std::count(deep.begin(), deep.end(), "complete Canvas"), static_cast<long>(CXmlReader::kMaxDepth) - 1);
  // One level more and nothing is made at all: the document is refused as a whole, not cut off at
  // the limit.
  EXPECT_TRUE(ParseText(nested(static_cast<int>(CXmlReader::kMaxDepth) + 1)).empty());
  EXPECT_NE(Narrow(parser->GetLastError()).find("nested too deeply"), std::string::npos);
}

TEST_F(ZmlParserTest, DictionaryNamesOutsideTheSkinFolderAreSkippedAndLogged) {
  zmltest::LogCatcher log;
  WriteSkinFile(u"Dict\\Styles.zml", "<ButtonStyles><Setter Property=\"Width\" Value=\"7\"/></ButtonStyles>");
  // Two of the names lead to the existing file but contain ".." or "."; the others are a full path
  // to another folder and a path from the root without a drive. The form of the name decides, not
  // where it ends up.
  WriteSkinFile(u"DesignDictResource.zml",
                "<ResourceDictionary.MergedDictionaries>"
                "<D Source=\"..\\Skin\\Dict\\Styles.zml\"/><D Source=\"Dict\\.\\Styles.zml\"/>"
                "<D Source=\"C:\\Other\\Styles.zml\"/><D Source=\"\\Skin\\Dict\\Styles.zml\"/>"
                "</ResourceDictionary.MergedDictionaries>");
  ASSERT_EQ(parser->LoadDictionary(u"C:\\Skin\\DesignDictResource.zml"), 1);
  EXPECT_EQ(log.lines.size(), 4u);
  EXPECT_TRUE(log.Has("outside the skin folder is skipped: \"..\\Skin\\Dict\\Styles.zml\""));
  const std::vector<std::string> parsed = ParseText("<Window><Button /></Window>");
  // The file is there and would set this width on every Button, so a count of 0 proves that none
  // of the four names loaded it.
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "set Button Width=7"), 0);
}

TEST_F(ZmlParserTest, AtMost64DictionariesAreLoadedAndTheRestAreLogged) {
  zmltest::LogCatcher log;
  std::string merged = "<ResourceDictionary.MergedDictionaries>";
  // Makes D0 to D65, two more than the limit. Each file has a key and a value of its own, so a
  // style that gets applied tells which file was loaded.
  for (int i = 0; i < 66; ++i) {
    const std::string n = std::to_string(i);
    WriteSkinFile(wtext::FromUtf8("D" + n + ".zml"),
                  "<ButtonDict" + n + "><Style Key=\"K" + n + "\"><Setter Property=\"Tag\" Value=\"" + n + "\"/></Style></ButtonDict" + n + ">");
    merged += "<ResourceDictionary Source=\"D" + n + ".zml\"/>";
  }
  WriteSkinFile(u"DesignDictResource.zml", merged + "</ResourceDictionary.MergedDictionaries>");
  ASSERT_EQ(parser->LoadDictionary(u"C:\\Skin\\DesignDictResource.zml"), 1);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"more than 64 dictionaries: \"D64.zml\" is skipped",
                                                 "more than 64 dictionaries: \"D65.zml\" is skipped"}));
  // K63 is in the last dictionary taken and K64 in the first one skipped, so the two buttons test
  // both sides of the limit.
  const std::vector<std::string> parsed = ParseText("<Window><Button Style=\"K63\"/><Button Style=\"K64\"/></Window>");
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "set Button Tag=63"), 1);
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "set Button Tag=64"), 0);
}

TEST_F(ZmlParserTest, AFileOfAnotherRootNameIsReadAndAddsNoDictionary) {
  WriteSkinFile(u"Plain.zml", "<ButtonDictionary><Setter Property=\"Width\" Value=\"7\"/></ButtonDictionary>");
  // Only the files listed under a merged-dictionaries root become dictionaries. A dictionary
  // loaded directly is read without error, hence the 1, but its setters apply to nothing.
  ASSERT_EQ(parser->LoadDictionary(u"C:\\Skin\\Plain.zml"), 1);
  const std::vector<std::string> parsed = ParseText("<Window><Button /></Window>");
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "set Button Width=7"), 0);
}

}  // namespace
