// Bytes as markup through the markup parser, as a window's file (no rectangle), as an embedded file
// (at a rectangle) and as a dictionary file. The listener makes a plain element for every tag but
// those starting with "X"; every element the parser reports must be one it made, completed once,
// before its children, and the root's load completion comes last.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "markup/ZmlParser.h"
#include "win32/file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zml_parser: %s\n", what);
  std::abort();
}

enum State { kMade = 1, kComplete = 2 };

class Plain : public IZmlObject {
 public:
  explicit Plain(std::map<IZmlObject*, int>* states) : states_(states) {}
  int SetAttribute(const std::u16string&, const std::u16string&) override { return 1; }
  // Called by the parser itself on a root it made at a rectangle.
  int OnAttributesComplete() override {
    if ((*states_)[this] != kMade) Fail("a root completed twice");
    (*states_)[this] = kComplete;
    return 0;
  }
  void OnLoadComplete() override {}
  std::u16string GetTypeName() override { return u""; }
  void SetID(unsigned) override {}
  void AttachToParent(IZmlObject*) override {}
  IxSkinObject* GetControl() override { return nullptr; }
  IZmlObject* GetParent() override { return nullptr; }
  SIZE GetSize() override { return SIZE{0, 0}; }
  void Destroy() override {}
  void CreateControl() override {}
  bool AcceptsChild(const std::u16string&) override { return true; }

 private:
  std::map<IZmlObject*, int>* states_;
};

class Checker : public IZmlParserListener {
 public:
  IZmlObject* CreateObject(const std::u16string& tag, IZmlObject* parent) override {
    if (loaded_) Fail("an element after the load completed");
    if (parent != &host && state_.count(parent) == 0) Fail("a parent the parser was never given");
    if (parent != &host && state_[parent] != kComplete) Fail("a child before its parent was complete");
    if (!tag.empty() && tag[0] == u'X') return nullptr;
    elements_.push_back(std::make_unique<Plain>(&state_));
    state_[elements_.back().get()] = kMade;
    return elements_.back().get();
  }
  void SetAttribute(IZmlObject* element, const std::u16string&, const std::u16string&) override {
    if (element != &host && state_[element] != kMade) Fail("an attribute outside its element's creation");
  }
  void OnAttributesComplete(IZmlObject* element) override {
    if (state_[element] != kMade) Fail("an element completed twice or unmade");
    state_[element] = kComplete;
  }
  void OnLoadComplete(IZmlObject*) override {
    if (loaded_) Fail("two load completions");
    loaded_ = true;
  }
  IXmlObject* CreateXmlObject(const std::u16string&) override { return new CXmlObject(); }

  void Reset() {
    elements_.clear();
    state_.clear();
    loaded_ = false;
  }
  Plain host{nullptr};

 private:
  std::vector<std::unique_ptr<Plain>> elements_;
  std::map<IZmlObject*, int> state_;
  bool loaded_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("zml_parser");
  const char16_t* path = u"C:\\f.zml";
  if (!wfile::WriteFileAtomically(path, data, size)) std::abort();
  Checker checker;
  IZmlParser* parser = CreateZmlParser(&checker);
  parser->SetBaseFolder(u"C:\\");
  parser->LoadDictionary(path);
  IZmlObject* made = parser->Parse(path, &checker.host, nullptr);
  if (made != nullptr && made != &checker.host) Fail("a window's file answered another root than its host");
  checker.Reset();
  const RECT rect{-5, 7, 2147483647, -2147483647 - 1};
  parser->Parse(path, &checker.host, &rect);
  parser->Release();
  return 0;
}
