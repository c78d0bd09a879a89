/*
 * Tests profile trees from end to end: built by hand or loaded from a file, saved, and compared as
 * exact bytes. The fixture joins a parser to a listener that takes over each loaded tree, so
 * results are read from the listener and not from Load, which only gives a status. Files are
 * written and read on the host side under a bare name, while the parser sees the same files under
 * "C:\". Trees built with Make belong to the test, which must release their root.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_files.h"
#include "win32/file.h"
#include "win32/text.h"
#include "xml/ProfileParser.h"

namespace {

// A listener that keeps the loaded tree and the messages.
class Keeper : public IProfileParserListener, public IProfileControllerListener {
 public:
  ~Keeper() override { Drop(); }
  IXmlObject* CreateObject(const std::u16string&) override { return new CProfileObject(); }
  // Takes ownership of the new tree, so the one from an earlier load has to go first.
  void OnLoaded(IXmlObject* root) override {
    Drop();
    root_ = root;
  }
  void OnError(const std::u16string& message) override { errors.push_back(message); }
  void Drop() {
    if (root_ != nullptr) root_->Release();
    root_ = nullptr;
  }
  IXmlObject* root() const { return root_; }
  std::vector<std::u16string> errors;

 private:
  IXmlObject* root_ = nullptr;
};

class ElementTree : public testing::Test {
 protected:
  void SetUp() override { parser = CreateProfileParser(&keeper); }
  // The parser goes before the keeper, which as a fixture member lives until the fixture is
  // destroyed and then releases its tree.
  void TearDown() override { parser->Release(); }

  static void HostWrite(const std::string& name, const std::string& bytes) { wtesting::HostWrite(name, bytes); }
  static std::string HostRead(const std::string& name) { return wtesting::HostRead(name); }
  // Init and AddChild are both needed, since neither sets the other's link. With a parent given,
  // the result belongs to the parent and must not be released on its own.
  static IXmlObject* Make(const char16_t* name, IXmlObject* parent = nullptr) {
    IXmlObject* element = new CProfileObject();
    element->Init(name, parent);
    if (parent != nullptr) parent->AddChild(element);
    return element;
  }
  // The file text of a tree saved, or of a file loaded and saved again.
  std::string Saved(IXmlObject* root) {
    EXPECT_EQ(parser->Save(u"C:\\out.xml", root), 1);
    return HostRead("out.xml");
  }
  // The loaded tree stays with the keeper, so the next load replaces it and the caller has nothing
  // to free.
  std::string LoadAndSave(const std::string& bytes) {
    HostWrite("in.xml", bytes);
    if (parser->Load(u"C:\\in.xml") != 1) return "<load failed>";
    return Saved(keeper.root());
  }

  Keeper keeper;
  IProfileParser* parser = nullptr;
};

TEST_F(ElementTree, SavedTextsOfBuiltTrees) {
  IXmlObject* bare = Make(u"Root");
  bare->SetAttribute(u"a", u"1");
  // A root with neither text nor children still gets a separate end tag, unlike the "<Empty />"
  // form further down.
  EXPECT_EQ(Saved(bare), "<Root a=\"1\" >\n</Root>\n");
  bare->SetText(u"x<y & \"z\" 'w'>");
  EXPECT_EQ(Saved(bare), "<Root a=\"1\">x&lt;y &amp; &quot;z&quot; &apos;w&apos;&gt;</Root>\n");
  bare->Release();

  IXmlObject* root = Make(u"Profile");
  root->SetText(u"not written: the root has children");
  IXmlObject* device = Make(u"Device", root);
  device->SetAttribute(u"Name", u"Head<set>");
  device->SetAttribute(u"Kind", u"7");
  device->SetAttribute(u"Name", u"Headset & Co");  // replaced in place
  IXmlObject* effect = Make(u"Effect", device);
  effect->SetText(u"\u00C5 on");
  Make(u"Empty", device);
  Make(u"Last", root);
  // The parent links run from effect to device to root, which is two steps.
  EXPECT_EQ(effect->GetDepth(), 2);
  EXPECT_EQ(Saved(root),
            "<Profile>\n"
            "  <Device Name=\"Headset &amp; Co\" Kind=\"7\">\n"
            "    <Effect>\xC3\x85 on</Effect>\n"
            "    <Empty />\n"
            "  </Device>\n"
            "  <Last />\n"
            "</Profile>\n");
  EXPECT_EQ(root->GetChild(2), nullptr);
  std::u16string name, value = u"kept";
  // Two attributes exist, because the second "Name" replaced the first, so index 2 is just past
  // the end.
  EXPECT_EQ(device->GetAttribute(&name, &value, 2), 0);
  // Names are compared with case, and a miss must leave the output string as it was.
  EXPECT_EQ(device->FindAttribute(u"name", &value), 0);
  EXPECT_EQ(value, u"kept");
  EXPECT_EQ(parser->Save(u"C:\\out.xml", nullptr), 0);
  root->Release();
}

TEST_F(ElementTree, LoadBuildsTheTreeWithTheTextRule) {
  HostWrite("in.xml",
            "\xEF\xBB\xBF<Root v=\"&lt;1&gt;\" v2=\"2\">\n"
            "  <Blanks>   </Blanks>\n"
            "  <Break>\r\n\t</Break>\n"
            "  <Child a=\"1\"><Grand /></Child>\n"
            "</Root>\n");
  ASSERT_EQ(parser->Load(u"C:\\in.xml"), 1);
  IXmlObject* root = keeper.root();
  ASSERT_NE(root, nullptr);
  std::u16string value;
  EXPECT_EQ(root->FindAttribute(u"v", &value), 1);
  EXPECT_EQ(value, u"<1>");
  EXPECT_EQ(root->GetText(), u"\n  ");  // the indentation before the first child holds blanks
  ASSERT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetChild(0)->GetText(), u"   ");
  // Line breaks and a tab without a single blank come back as empty text, while the three blanks
  // above are kept.
  EXPECT_EQ(root->GetChild(1)->GetText(), u"");
  EXPECT_EQ(root->GetChild(2)->GetChild(0)->GetDepth(), 2);
  EXPECT_EQ(root->GetChild(2)->GetChild(0)->GetParent(), root->GetChild(2));
  EXPECT_TRUE(keeper.errors.empty());
}

TEST_F(ElementTree, LoadFailuresAreReportedThroughTheListener) {
  HostWrite("empty.xml", "");
  // The reader accepts a document with nothing but a comment, so this case fails later, for want
  // of a root, and has its own message.
  HostWrite("comment.xml", "<!-- nothing -->");
  // "</a>" arrives while b is still open, so the names do not match.
  HostWrite("broken.xml", "<a><b></a>");
  EXPECT_EQ(parser->Load(u"C:\\empty.xml"), 0);
  EXPECT_EQ(parser->Load(u"C:\\missing.xml"), 0);
  EXPECT_EQ(parser->Load(u"C:\\comment.xml"), 0);
  EXPECT_EQ(parser->Load(u"C:\\broken.xml"), 0);
  EXPECT_EQ(keeper.errors, (std::vector<std::u16string>{u"Fail to load profile file( C:\\empty.xml )",
                                                        u"Fail to load profile file( C:\\missing.xml )",
                                                        u"Profile file root node is invalid",
                                                        u"Fail to load profile file( C:\\broken.xml )"}));
  // No failed load may hand a tree to the listener.
  EXPECT_EQ(keeper.root(), nullptr);
}

TEST_F(ElementTree, SaveOfALoadedTreeIsStable) {
  // The inputs are not in saved form themselves; they cover a reference that is not decoded, a
  // repeated attribute, blank texts, an element left open and names with a prefix.
  const std::string fixtures[] = {
      "<Root a=\"1\"/>",
      "<?xml version=\"1.0\"?><Root>\n<A x=\"&amp;&#60;\">text</A><B />\n<C><D>deep</D></C></Root>",
      "<Root>only text</Root>",
      "<Root a=\"1\" a=\"2\">\r\n<Tabs>\t\t</Tabs>\n<Blank> </Blank></Root>",
      "<Root><Open>runs to the end",
      "<sys:String x:Key=\"ml_Main_Title\">Varko Lumet</sys:String>",
  };
  for (const std::string& fixture : fixtures) {
    const std::string once = LoadAndSave(fixture);
    EXPECT_NE(once, "<load failed>") << fixture;
    // The first save may change the layout, but saving its result again must change nothing. The
    // unknown "&#60;" is one reason: its '&' is saved as "&amp;" and must load as the same
    // characters again.
    EXPECT_EQ(LoadAndSave(once), once) << fixture;
  }
}

TEST_F(ElementTree, FailedSaveLeavesTheOldFileByteIdentical) {
  HostWrite("out.xml", "old profile bytes");
  IXmlObject* root = Make(u"Root");
  // Fails one stage of saving at a time; whichever it is, Save must report 0 and the old bytes
  // must survive.
  for (const wfile::Op op : {wfile::Op::Open, wfile::Op::Write, wfile::Op::Rename}) {
    wfile::FailOperation(op, ERROR_DISK_FULL, u"out.xml");
    EXPECT_EQ(parser->Save(u"C:\\out.xml", root), 0);
    EXPECT_EQ(HostRead("out.xml"), "old profile bytes");
  }
  EXPECT_EQ(parser->Save(u"C:\\no folder\\out.xml", root), 0);
  root->Release();
}

TEST_F(ElementTree, TreesStayWithinTheDepthLimit) {
  IXmlObject* root = Make(u"r");
  IXmlObject* deepest = root;
  // The root has depth 0, so the last object made here sits at kMaxTreeDepth - 1, the deepest
  // level AddChild accepts.
  for (int depth = 1; depth < kMaxTreeDepth; ++depth) deepest = Make(u"e", deepest);
  EXPECT_EQ(deepest->GetDepth(), kMaxTreeDepth - 1);
  IXmlObject* tooDeep = new CProfileObject();
  tooDeep->Init(u"x", deepest);
  EXPECT_EQ(deepest->AddChild(tooDeep), 0);
  // The refused object was never taken over by `deepest`, so the test frees it itself.
  tooDeep->Release();
  std::u16string text;
  // A tree of the full permitted depth must still be written out.
  EXPECT_TRUE(FormatProfileText(root, &text));
  root->Release();
}

TEST(ProfileControl, ProcessWideControllerForwardsToItsListener) {
  wtesting::HostWrite("p.xml", "<P><Q /></P>");
  IProfileController* control = GetProfileControl();
  ASSERT_NE(control, nullptr);
  // Repeated calls give the same object until it is released.
  EXPECT_EQ(GetProfileControl(), control);
  Keeper keeper;
  control->SetListener(&keeper);
  EXPECT_EQ(control->Load(u"C:\\p.xml"), 1);
  ASSERT_NE(keeper.root(), nullptr);
  EXPECT_EQ(keeper.root()->GetChild(0)->GetName(), u"Q");
  EXPECT_EQ(control->Load(u"C:\\none.xml"), 0);
  // One message from the missing file alone; the load before it added none.
  EXPECT_EQ(keeper.errors.size(), 1u);
  IXmlObject* made = control->CreateObject();
  made->Init(u"Made", nullptr);
  EXPECT_EQ(control->Save(u"C:\\made.xml", made), 1);
  made->Release();
  // The keeper is a local object, so it is detached before it goes out of scope.
  control->SetListener(nullptr);
  EXPECT_EQ(control->Load(u"C:\\p.xml"), 1);  // nobody takes the tree: it is released
  control->Release();
  // Asking again after the release must give a usable controller, which is then released in turn.
  EXPECT_NE(GetProfileControl(), nullptr);
  GetProfileControl()->Release();
}

}  // namespace
