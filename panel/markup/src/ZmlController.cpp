// The markup controller: the parser's listener, the element factory's user, the loads' entry points.

#include "markup/ZmlController.h"

#include <algorithm>
#include <new>

#include "markup/ZmlElements.h"
#include "markup/ZmlParser.h"
#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/SkinDialog.h"

namespace {

constexpr unsigned kFirstControlId = 10000;
constexpr unsigned kControlIdWrapAbove = 60000;
constexpr unsigned kControlIdWrapTo = 30000;
unsigned g_controlId = kFirstControlId;

// The message of a control exception, or a general text.
std::u16string MessageOf(CException* e) {
  WCHAR buffer[512] = {};
  return e->GetErrorMessage(buffer, static_cast<UINT>(std::size(buffer))) ? std::u16string(buffer)
                                                                          : u"a control rejected a value";
}

// "MainWindow" of "C:\...\Skin\Panorel\MainWindow.zml": the file name without folder and extension.
std::u16string MarkupNameOf(const std::u16string& file) {
  const size_t slash = file.find_last_of(u"\\/");
  std::u16string name = slash == std::u16string::npos ? file : file.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) name.erase(dot);
  return name;
}

// Deletes a control that is already in a layer tree, with every layer below it.
void DeleteAttachedControl(CxSkinObject* control) {
  CLayerWnd* layer = control->m_pLayer;
  if (layer != nullptr) layer->DestroyChildren();
  delete control;
}

class CZmlController : public IZmlController, public IZmlParserListener {
 public:
  CZmlController();

  IxSkinObject* LoadInto(const std::u16string& file, IZmlObject* parent, const RECT& rect) override;
  int LoadWindow(const std::u16string& file, IxSkinObject* host, const RECT* rect) override;
  void Release() override { delete this; }
  std::u16string GetLastError() override { return m_strLastError; }

  IZmlObject* CreateObject(const std::u16string& tag, IZmlObject* parent) override;
  void SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) override {
    if (element != nullptr) element->SetAttribute(name, value);
  }
  void OnAttributesComplete(IZmlObject* element) override {
    if (element != nullptr) element->OnAttributesComplete();
  }
  void OnLoadComplete(IZmlObject* root) override {
    if (root != nullptr) root->OnLoadComplete();
  }
  IXmlObject* CreateXmlObject(const std::u16string&) override { return new (std::nothrow) CXmlObject(); }

 private:
  ~CZmlController() override;

  // One load in progress: its file (upper-cased, to find loops) and the first element it made.
  struct Load {
    std::u16string file;
    IZmlObject* root = nullptr;
  };
  // Starts a load; false (with the reason) when there is no parser, the file is being loaded already
  // or loads are nested too deep.
  bool Enter(const std::u16string& file);
  // Logs why a load failed and keeps the reason.
  void Fail(const std::u16string& reason);

  IZmlParser* m_pParser = nullptr;
  std::vector<Load> m_loads;
  std::u16string m_strLastError;
};

CZmlController::CZmlController() {
  m_pParser = CreateZmlParser(this);
  if (m_pParser == nullptr) return;
  const std::u16string folder = CurrentSkinFolder();
  m_pParser->SetBaseFolder(folder);
  if (m_pParser->LoadDictionary(folder + kDesignDictionary) != 0) return;
  Fail(u"no resource dictionaries, every markup load fails: " + m_pParser->GetLastError());
  m_pParser->Release();
  m_pParser = nullptr;
}

CZmlController::~CZmlController() {
  if (m_pParser != nullptr) m_pParser->Release();
}

void CZmlController::Fail(const std::u16string& reason) {
  m_strLastError = reason;
  ZmlLog(reason);
}

bool CZmlController::Enter(const std::u16string& file) {
  if (m_pParser == nullptr) {
    m_strLastError = u"no resource dictionaries (" + std::u16string(kDesignDictionary) + u")";
    return false;
  }
  std::u16string key = file;
  MakeUpperAscii(key);
  if (std::any_of(m_loads.begin(), m_loads.end(), [&](const Load& l) { return l.file == key; })) {
    Fail(file + u": embeds itself");
    return false;
  }
  if (m_loads.size() >= static_cast<std::size_t>(kMaxNestedLoads)) {
    Fail(file + u": embeds nested more than 8 deep");
    return false;
  }
  m_loads.push_back(Load{key, nullptr});
  return true;
}

IZmlObject* CZmlController::CreateObject(const std::u16string& tag, IZmlObject* parent) {
  if (parent == nullptr || !parent->AcceptsChild(tag)) return nullptr;
  IZmlObject* element = CreateZmlElement(tag, this);
  if (element == nullptr) return nullptr;
  element->SetID(NextControlId());
  element->AttachToParent(parent);
  if (!m_loads.empty() && m_loads.back().root == nullptr) m_loads.back().root = element;
  return element;
}

int CZmlController::LoadWindow(const std::u16string& file, IxSkinObject* host, const RECT* rect) {
  if (host == nullptr || !Enter(file)) return 0;
  const std::u16string type = host->GetTypeName();
  IZmlObject* wrapper = type == u"Dialog"     ? CreateZmlWindow(host)
                        : type == u"SkinMenu" ? CreateZmlMenu(host)
                                              : CreateZmlCanvas(host);
  if (wrapper == nullptr) {
    m_loads.pop_back();
    return 0;
  }
  IZmlObject* root = nullptr;
  try {
    root = m_pParser->Parse(file, wrapper, rect);
    if (root == nullptr) m_strLastError = m_pParser->GetLastError();
  } catch (CException* e) {
    Fail(file + u": " + MessageOf(e));
    e->Delete();
    root = nullptr;
  }
  m_loads.pop_back();
  wrapper->Destroy();  // the whole element tree, a root made at the rectangle included
  if (root != wrapper) return 0;
  if (auto* dialog = dynamic_cast<CxSkinDialog*>(host)) dialog->OnMarkupLoaded(MarkupNameOf(file));
  return 1;
}

IxSkinObject* CZmlController::LoadInto(const std::u16string& file, IZmlObject* parent, const RECT& rect) {
  if (parent == nullptr || !Enter(file)) return nullptr;
  IZmlObject* root = nullptr;
  try {
    root = m_pParser->Parse(file, parent, &rect);
    if (root == nullptr) m_strLastError = m_pParser->GetLastError();
  } catch (CException* e) {
    Fail(file + u": " + MessageOf(e));
    e->Delete();
    // Undone: the elements made so far, and the root control when it joined the parent's layers.
    if (auto* made = dynamic_cast<CZmlObject*>(m_loads.back().root)) {
      CxSkinObject* control = made->OwnsControl() ? nullptr : made->ControlObject();
      made->Destroy();
      if (control != nullptr) DeleteAttachedControl(control);
    }
    m_loads.pop_back();
    return nullptr;
  }
  m_loads.pop_back();
  if (root == nullptr) return nullptr;
  IxSkinObject* control = root->GetControl();
  root->Destroy();
  return control;
}

}  // namespace

IZmlController* CreateZmlController() { return new (std::nothrow) CZmlController(); }

unsigned NextControlId() {
  if (g_controlId > kControlIdWrapAbove) g_controlId = kControlIdWrapTo;
  return ++g_controlId;
}

void ResetControlIds() { g_controlId = kFirstControlId; }
