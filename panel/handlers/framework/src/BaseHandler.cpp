// The handler base: defaults, control searches, requests to the main window, translations, the
// test-sound stop and the effect exclusions.

#include "framework/BaseHandler.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerMessages.h"
#include "framework/MainHandler.h"
#include "framework/PanelLifetime.h"
#include "framework/SoundPlay.h"
#include "panel/Texts.h"
#include "skin/SkinButton.h"
#include "win32/sync.h"

namespace {

constexpr const char16_t* kMainContent = u"MainContent";
constexpr const char16_t* kWarningContent = u"WarningContent";
constexpr const char16_t* kGreyMainContent = u"GreyMainContent";

// The skinned control a child layer is, or null for a layer of another kind.
CxSkinCtrl* SkinnedControl(CLayerWnd* layer) {
  return layer->IsKindOf(RUNTIME_CLASS(CxSkinCtrl)) ? static_cast<CxSkinCtrl*>(layer) : nullptr;
}

// Pre-order search below `container` (the container itself excluded); a container's subtree comes
// before its later siblings.
CxSkinCtrl* FindByName(CLayerWnd* container, const std::u16string& name) {
  for (CLayerWnd* child = container->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    CxSkinCtrl* control = SkinnedControl(child);
    if (control == nullptr) continue;
    if (control->GetName() == name) return control;
    if (control->IsContainer()) {
      if (CxSkinCtrl* found = FindByName(control, name)) return found;
    }
  }
  return nullptr;
}

// A container is never compared with the id itself, only searched.
std::u16string FindNameById(CLayerWnd* container, int id) {
  for (CLayerWnd* child = container->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    CxSkinCtrl* control = SkinnedControl(child);
    if (control == nullptr) continue;
    if (control->IsContainer()) {
      std::u16string name = FindNameById(control, id);
      if (!name.empty()) return name;
    } else if (control->GetID() == id) {
      return control->GetName();
    }
  }
  return u"";
}

// The key a shown text goes back to: the key the control was loaded with while the text is still that
// key's (several keys may share one text, so the text alone does not name its key); otherwise the text
// was set since, and the first key with that text stands for it.
std::u16string KeyOfShownText(const CxSkinCtrl& control) {
  const CPanorelApp* app = GetPanorelApp();
  if (app != nullptr && !control.m_strTextKey.empty() && app->GetLanguageText(control.m_strTextKey) == control.Text())
    return control.m_strTextKey;
  return CBaseHandler::TranslateText(control.Text(), 0);
}

void TranslateControl(CxSkinCtrl* control, int toText) {
  if (control->m_bTranslatable && !control->Text().empty()) {
    const std::u16string text =
        toText != 0 ? CBaseHandler::TranslateText(control->Text(), toText) : KeyOfShownText(*control);
    if (!text.empty()) {
      control->SetText(text);
      // Laid out at the new text's size, as at creation: sized to it, or drawn as wide as it measures.
      if (toText != 0 && control->m_bAutoSize) control->SizeToText();
      else if (toText != 0 && (control->m_sizeText.cx != 0 || control->m_sizeText.cy != 0)) control->MeasureText();
    }
  }
  if (toText != 0 && !control->m_strTooltipKey.empty()) {
    const std::u16string tip = LocalizeText(control->m_strTooltipKey);
    control->UpdateToolTipText(tip);
    control->SetTooltip(tip);
  }
  if (!control->IsKindOf(RUNTIME_CLASS(CxSkinButton))) return;
  auto* button = static_cast<CxSkinButton*>(control);
  if (button->m_strContentText.empty()) return;
  const std::u16string content = CBaseHandler::TranslateText(button->m_strContentText, toText);
  if (content.empty()) return;
  button->m_strContentText = content;
  if (toText != 0 && button->m_bContentAsTooltip) button->UpdateToolTipText(content);
}

}  // namespace

CBaseHandler::CBaseHandler() { shown::Enlist(this); }

CBaseHandler::~CBaseHandler() {
  shown::Leave(this);
  ReleaseWork();
}

// ---- what the panel shows ----------------------------------------------------------------------------

void CBaseHandler::Refresh() {
  m_SeenWrites = shown::WritesSoFar();
  m_OwedRefresh = false;
  shown::RecordScope record(this);
  RefreshControls();
  shown::Reads reads = record.Take(PeekDriverInstance());
  std::lock_guard<std::mutex> guard(m_ShownLock);
  m_ShownReads = std::move(reads);
}

bool CBaseHandler::IsShown() const {
  CLayerWnd* root = m_pPanel != nullptr ? m_pPanel->GetRoot() : nullptr;
  if (root == nullptr) return false;
  for (const CLayerWnd* layer = m_pPanel; layer != root; layer = layer->GetParent())
    if (!layer->IsVisible()) return false;
  // A panel taken out of its window (a cached device panel) keeps its parent link.
  return m_pPanel == root || root->IsDescendant(m_pPanel);
}

bool CBaseHandler::IsInGesture() const {
  CLayerWnd* root = m_pPanel != nullptr ? m_pPanel->GetRoot() : nullptr;
  CLayerWnd* capture = root != nullptr ? root->GetCaptureLayer() : nullptr;
  return capture != nullptr && (capture == m_pPanel || m_pPanel->IsDescendant(capture));
}

bool CBaseHandler::ShowsKey(const std::u16string& key) const {
  std::lock_guard<std::mutex> guard(m_ShownLock);
  return std::any_of(m_ShownReads.begin(), m_ShownReads.end(), [&](const shown::Read& read) { return read.key == key; });
}

bool CBaseHandler::ShowsChangedValue(CDriverInstance& driver, bool failedOnly) const {
  shown::Reads reads;
  {
    std::lock_guard<std::mutex> guard(m_ShownLock);
    if (failedOnly) std::copy_if(m_ShownReads.begin(), m_ShownReads.end(), std::back_inserter(reads),
                                 [](const shown::Read& read) { return read.result != 0; });
    else reads = m_ShownReads;
  }
  std::u16string answer;
  return std::any_of(reads.begin(), reads.end(), [&](const shown::Read& read) {
    const std::int32_t result = driver.ReadAgain(read, &answer);
    return !read.SameAnswer(result, answer);
  });
}

void CBaseHandler::StopWork() { ReleaseWork(); }

void CBaseHandler::ReleaseWork() {
  CSoundPlay::ForgetListenerEverywhere(this);
  ReleaseTextBoxMenu();
}

// ---- defaults ----------------------------------------------------------------------------------------

void CBaseHandler::OnScroll(int, int) {}
void CBaseHandler::OnDriverEvent(int, unsigned) {}
BOOL CBaseHandler::IsControlVisible(const std::u16string&) { return TRUE; }
BOOL CBaseHandler::IsControlEnabled(const std::u16string&) { return TRUE; }
BOOL CBaseHandler::OnClick(const std::u16string&) { return FALSE; }
BOOL CBaseHandler::OnRClick(const std::u16string&) { return FALSE; }
BOOL CBaseHandler::OnDblClick(const std::u16string&) { return FALSE; }
void CBaseHandler::OnSelChange(const std::u16string&, int) {}
BOOL CBaseHandler::OnEnter(const std::u16string&, const std::u16string&) { return FALSE; }
BOOL CBaseHandler::OnKillFocus(const std::u16string&, const std::u16string&) { return TRUE; }
void CBaseHandler::OnShow(const std::u16string&, int) {}
BOOL CBaseHandler::OnSpeakerMoved(int, float, float, int) { return FALSE; }
BOOL CBaseHandler::OnSpeakersRotated(const float[16], int) { return FALSE; }
BOOL CBaseHandler::OnValueChanged(const std::u16string&, float, BOOL) { return FALSE; }
void CBaseHandler::OnPlayStart(int) {}
void CBaseHandler::OnPlayEnd(int) {}

// The caret timer's thread: only the name is queued and the work posted. The tree is not walked here,
// because the user-interface thread may be building or destroying panels meanwhile; the window runs
// the work on its thread, and drops it when the handler is no longer a sink of its tree.
BOOL CBaseHandler::OnCaretTimer(const std::u16string& name) {
  CLayerWnd* panel = m_pPanel;
  if (panel == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> guard(m_CaretLock);
    if (std::find(m_CaretBoxes.begin(), m_CaretBoxes.end(), name) == m_CaretBoxes.end()) m_CaretBoxes.push_back(name);
  }
  return panel->PostOwnerMessage(WM_HANDLER_WORK, reinterpret_cast<WPARAM>(static_cast<IHandler*>(this)), 0);
}

void CBaseHandler::RunQueuedWork() {
  std::vector<std::u16string> boxes;
  {
    std::lock_guard<std::mutex> guard(m_CaretLock);
    boxes.swap(m_CaretBoxes);
  }
  for (const std::u16string& name : boxes)
    if (CxSkinCtrl* box = FindControl(name)) box->Redraw(FALSE);
}

// ---- shared operations -----------------------------------------------------------------------------

IDriverInstance* CBaseHandler::GetDriver() { return GetDriverInstance(); }

IMainHandler* CBaseHandler::GetMainHandler() const {
  if (m_pPanel == nullptr) return nullptr;
  CLayerWnd* root = m_pPanel->GetRoot();
  CxSkinObject* object = root != nullptr ? root->GetSkinObject() : nullptr;
  if (object == nullptr || object->m_pEventSink == nullptr) return nullptr;
  return dynamic_cast<IMainHandler*>(object->m_pEventSink);
}

CxSkinCtrl* CBaseHandler::FindControl(const std::u16string& name) const {
  return m_pPanel != nullptr ? FindByName(m_pPanel, name) : nullptr;
}

std::u16string CBaseHandler::GetControlNameById(int id) const {
  return m_pPanel != nullptr ? FindNameById(m_pPanel, id) : u"";
}

void CBaseHandler::UpdateControlEnabled(const std::u16string& name, int redraw) {
  if (CxSkinCtrl* control = FindControl(name)) control->Enable(IsControlEnabled(name), redraw);
}

CUIDialog* CBaseHandler::GetOwningDialog() const {
  return m_pPanel != nullptr ? dynamic_cast<CUIDialog*>(m_pPanel->GetRoot()) : nullptr;
}

void CBaseHandler::EndOwningDialog(int result) const {
  if (CUIDialog* dialog = GetOwningDialog()) dialog->EndDialog(result);
}

void CBaseHandler::PostToOwner(UINT message, WPARAM wParam) const {
  if (m_pPanel != nullptr) m_pPanel->PostOwnerMessage(message, wParam, 0);
}

namespace {

HWND OwnerWindowOf(CLayerWnd* panel) {
  CWnd* owner = panel != nullptr ? panel->GetOwnerWnd() : nullptr;
  return owner != nullptr ? owner->GetSafeHwnd() : nullptr;
}

}  // namespace

int CBaseHandler::RunModal(const std::function<int(CPanorelApp& app)>& run) const {
  CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return 0;
  CModalLoopMark loop(this);
  return run(*app);
}

int CBaseHandler::ShowMessageBox(const std::u16string& text, const std::u16string& caption, UINT type) const {
  return RunModal([&](CPanorelApp& app) { return app.ShowMessageBox(OwnerWindowOf(m_pPanel), text, caption, type); });
}

int CBaseHandler::RunDialog(const std::u16string& markupName) const {
  return RunModal([&](CPanorelApp& app) {
    return app.RunDialog(CPanorelApp::kDialogTemplate, OwnerWindowOf(m_pPanel), markupName);
  });
}

int CBaseHandler::RunDialog(CUIDialog& dialog) const {
  return RunModal([&](CPanorelApp&) { return static_cast<int>(dialog.DoModal()); });
}

void CBaseHandler::RequestSettingPanel() {
  PostToOwner(panelmsg::kShowEndpointSetting, static_cast<WPARAM>(GetDriver()->EndpointKindFromPrefix(m_Name)));
}

void CBaseHandler::RequestSurroundPanel() {
  IDriverInstance* driver = GetDriver();
  const std::int32_t kind = driver->EndpointKindFromPrefix(driver->GetCurrentDeviceName());
  PostToOwner(panelmsg::kShowEndpointSurround, static_cast<WPARAM>(kind));
}

void CBaseHandler::ShowMainContent(int show) {
  if (CxSkinCtrl* main = FindControl(kMainContent)) main->SetVisible(show != 0, FALSE);
  if (CxSkinCtrl* warning = FindControl(kWarningContent)) warning->SetVisible(show == 0, FALSE);
}

void CBaseHandler::ShowWarning(int warn) {
  // The enabled flag itself: no redraw, no notification.
  if (CxSkinCtrl* grey = FindControl(kGreyMainContent)) grey->CLayerWnd::Enable(warn == 0);
  if (CxSkinCtrl* warning = FindControl(kWarningContent)) warning->SetVisible(warn != 0, FALSE);
}

// The sequencer's own state and the end report stay on this thread; the worker only makes the
// library's stop and sets its share of the event, so a stop that outlasts the wait touches nothing of
// this handler, which may be gone by then.
void CBaseHandler::StopTestSoundAndWait(int keepListener) {
  IMainHandler* main = GetMainHandler();
  CSoundPlay* player = main != nullptr ? main->GetSoundPlay() : nullptr;
  if (player == nullptr || !player->IsPlaying()) return;
  if (keepListener == 0) player->SetListener(nullptr);
  if (!m_hStopEvent) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return;
    m_hStopEvent = std::shared_ptr<void>(event, &CloseHandle);
  }
  if (player->StopOnWorker(m_hStopEvent)) WaitForSingleObject(m_hStopEvent.get(), kStopTestSoundWaitMs);
  m_hStopEvent.reset();
}

std::u16string CBaseHandler::TranslateText(const std::u16string& text, int toText) {
  const CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return u"";
  return toText != 0 ? app->GetLanguageText(text) : app->GetLanguageKey(text);
}

void CBaseHandler::TranslateControlTexts(CLayerWnd* container, int toText) {
  if (container == nullptr) return;
  for (CLayerWnd* child = container->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    CxSkinCtrl* control = SkinnedControl(child);
    if (control == nullptr) continue;
    if (control->IsContainer()) TranslateControlTexts(control, toText);
    TranslateControl(control, toText);
  }
}

// ---- effect exclusion ----------------------------------------------------------------------------------

namespace {

// One step of an exclusion: a key written on the current device (its result not looked at), a key
// reported to the main handler, or the end of the steps when a key reads non-zero.
struct ExclusionStep {
  enum Kind { Write, Report, StopWhenOn } kind;
  const char16_t* key;
  std::int32_t value;
};

constexpr const char16_t* kDHDVS = u"Enable_DHDVS_LFX";
constexpr const char16_t* kSurrSens = u"Enable_SURRSENS_LFX";
constexpr const char16_t* kHPSPK = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kGFS = u"GFSControl";
constexpr const char16_t* kSpeakerSurround = u"Enable_SS_LFX";
constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kPLIIx = u"Enable_PLIIX_LFX";
constexpr const char16_t* kNeoPC = u"Enable_NEOPC_LFX";
constexpr const char16_t* kENC = u"Enable_ENC_LFX";

constexpr ExclusionStep Off(const char16_t* key) { return {ExclusionStep::Write, key, 0}; }
constexpr ExclusionStep On(const char16_t* key) { return {ExclusionStep::Write, key, 1}; }
constexpr ExclusionStep Report(const char16_t* key) { return {ExclusionStep::Report, key, 0}; }
constexpr ExclusionStep StopWhenOn(const char16_t* key) { return {ExclusionStep::StopWhenOn, key, 0}; }

constexpr ExclusionStep kDisableDHDVSAndHPSPK[] = {Off(kDHDVS), Report(kDHDVS), Off(kHPSPK), Off(kGFS), Report(kHPSPK)};
constexpr ExclusionStep kDisableSurrSensAndHPSPK[] = {Off(kSurrSens), Report(kSurrSens), Off(kHPSPK), Off(kGFS),
                                                      Report(kHPSPK)};
constexpr ExclusionStep kDisableDHDVSAndSurrSens[] = {Off(kDHDVS), Report(kDHDVS), Off(kSurrSens), Report(kSurrSens),
                                                      On(kGFS)};
constexpr ExclusionStep kDisableGFSAndChannelCopy[] = {Off(kGFS), StopWhenOn(kSpeakerSurround), Off(kChannelCopy),
                                                       Report(kChannelCopy)};
constexpr ExclusionStep kDisablePLIIxAndChannelCopy[] = {Off(kPLIIx), Report(kPLIIx), Off(kChannelCopy),
                                                         Report(kChannelCopy)};
constexpr ExclusionStep kDisablePLIIxAndNeoPC[] = {Off(kPLIIx), Report(kPLIIx), Off(kNeoPC), Report(kNeoPC)};
constexpr ExclusionStep kDisableNeoPCAndChannelCopy[] = {Off(kNeoPC), Report(kNeoPC), Off(kChannelCopy),
                                                         Report(kChannelCopy)};
constexpr ExclusionStep kDisableENC[] = {Off(kENC), Report(kENC)};

void RunExclusion(const CBaseHandler& handler, std::span<const ExclusionStep> steps) {
  IDriverInstance* driver = CBaseHandler::GetDriver();
  for (const ExclusionStep& step : steps) {
    switch (step.kind) {
      case ExclusionStep::Write:
        driver->SetProperty(step.key, &step.value, kPropertyInt, 0, nullptr, 0, 0);
        break;
      case ExclusionStep::Report:
        if (IMainHandler* main = handler.GetMainHandler()) main->OnPropertyChanged(step.key, 1);
        break;
      case ExclusionStep::StopWhenOn: {
        std::int32_t on = 0;  // a failed read counts as off
        void* value = &on;
        driver->GetProperty(step.key, &value, kPropertyInt, 0, nullptr, 0, 0, 1, 0);
        if (on != 0) return;
        break;
      }
    }
  }
}

}  // namespace

void CBaseHandler::DisableDHDVSAndHPSPK() { RunExclusion(*this, kDisableDHDVSAndHPSPK); }
void CBaseHandler::DisableSurrSensAndHPSPK() { RunExclusion(*this, kDisableSurrSensAndHPSPK); }
void CBaseHandler::DisableDHDVSAndSurrSens() { RunExclusion(*this, kDisableDHDVSAndSurrSens); }
void CBaseHandler::DisableGFSAndChannelCopy() { RunExclusion(*this, kDisableGFSAndChannelCopy); }
void CBaseHandler::DisablePLIIxAndChannelCopy() { RunExclusion(*this, kDisablePLIIxAndChannelCopy); }
void CBaseHandler::DisablePLIIxAndNeoPC() { RunExclusion(*this, kDisablePLIIxAndNeoPC); }
void CBaseHandler::DisableNeoPCAndChannelCopy() { RunExclusion(*this, kDisableNeoPCAndChannelCopy); }
void CBaseHandler::DisableENC() { RunExclusion(*this, kDisableENC); }
