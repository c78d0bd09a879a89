// The profile panel: its list of items, the layout one page apart, scrolling, clicks, and what the
// main handler and the engine call.

#include "profiles/PanelProfileHandler.h"

#include <cassert>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "framework/HandlerFactory.h"
#include "framework/MainHandler.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "panel/Format.h"
#include "profiles/ProfileChecks.h"
#include "profiles/ProfileDialogHandlers.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"

namespace {

constexpr const char16_t* kList = u"PanelProfileList";
constexpr const char16_t* kScrollLeft = u"ScrollLeft";
constexpr const char16_t* kScrollRight = u"ScrollRight";
constexpr const char16_t* kAddProfile = u"AddProfile";
constexpr const char16_t* kDeleteProfile = u"DeleteProfile";
// The list's page, position and size calls take the axis as a BOOL. This value must go into all of
// them, or the range set on one axis would be read back from the other.
constexpr BOOL kHorizontal = FALSE;

const std::u16string kUserDefine(kUserDefineItemKey);

// A file name on Windows cannot hold "*", so a key made from a user's file never has one: "Movie*"
// is a default profile, "Speakers_Movie" a user's. "UserDefine$" has none either, so callers that
// walk the items must rule it out separately.
bool IsDefaultKey(const std::u16string& key) { return key.find(u'*') != std::u16string::npos; }

void LogRefusedItem(const std::u16string& path, const std::u16string& reason) {
  std::u16string line;
  ZmlLog(FormatString(line, u"profile item %s refused: %s", path, reason));
}

// Takes a layer out of its parent and deletes it with every layer below it.
void DestroyLayer(CLayerWnd* layer) {
  // The parent lets go of the layer first, so its child list never holds a deleted pointer. The
  // clean-up loop in AddProfileItem also counts on this: each call shortens the list by one.
  if (CLayerWnd* parent = layer->GetParent()) parent->RemoveChild(layer);
  layer->DestroyChildren();
  delete layer;
}

}  // namespace

CPanelProfileHandler::CPanelProfileHandler() : m_UiThread(std::this_thread::get_id()) {
  m_Name = u"PanelProfile";
  // The driver and the application object are dereferenced unchecked, so both must exist before a
  // handler is made. The engine keeps references to the driver and to m_Host, and both have to
  // outlive it.
  m_Engine = std::make_unique<CProfileEngine>(m_Host, *GetDriver(), ProfileFolders::FromApp(*GetPanorelApp()));
}

// The records go with the engine; the items belong to the list.
CPanelProfileHandler::~CPanelProfileHandler() = default;

void CPanelProfileHandler::AssertUiThread() const {
  // In builds with NDEBUG the assert vanishes, so a call from a wrong thread is then not stopped
  // here.
  assert(std::this_thread::get_id() == m_UiThread && "the profile panel runs on the user-interface thread only");
}

CxSkinPanel* CPanelProfileHandler::List() const { return FindControlAs<CxSkinPanel>(kList); }

CxSkinCtrl* CPanelProfileHandler::FindItem(const std::u16string& key) const {
  // A lookup with find, since operator[] would add an empty item for an unknown key, which the
  // layout would then dereference.
  const auto it = m_Items.find(key);
  return it == m_Items.end() ? nullptr : it->second;
}

CWnd* CPanelProfileHandler::OwnerWindow() const { return m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr; }

// ---- filling -------------------------------------------------------------------------------------------

void CPanelProfileHandler::FillProfileList(IxSkinObject* list, const RECT& rect) {
  // Kept even when the fill is put off, because NewItemRect hands it out for items made later.
  m_ItemRect = rect;
  if (!m_Engine->IsListFilled() && GetDriver()->GetDeviceListSize() > 0) {
    // The engine calls back into AddProfileItem with just a path and a key. The target list and
    // rectangle reach it through these two members, and the pointer is reset after the fill so
    // that a late call adds nothing.
    m_pFillList = list;
    m_FillRect = rect;
    m_Engine->FillProfileRecords(this);
    m_pFillList = nullptr;
    return;
  }
  // With no device listed yet, the request is remembered, and RefreshControls repeats it for as
  // long as the list is not filled. For a list that is filled already, the stored request has no
  // effect.
  m_pDeferredList = list;
  m_DeferredRect = rect;
}

void CPanelProfileHandler::AddProfileItems(const std::u16string& pattern, IxSkinObject* list, const RECT& rect,
                                           int loadSettings, int isDefault) {
  m_pFillList = list;
  m_FillRect = rect;
  m_Engine->AddProfileItems(pattern, this, loadSettings, isDefault);
  m_pFillList = nullptr;
}

// An item file is checked before it becomes a control, and what its load made is checked again: the
// list keeps one radio button without children per key, or nothing.
void CPanelProfileHandler::AddProfileItem(const std::u16string& path, const std::u16string& name) {
  CPanorelApp* app = GetPanorelApp();
  IZmlController* controller = app != nullptr ? app->GetZmlController() : nullptr;
  auto* list = dynamic_cast<CxSkinPanel*>(m_pFillList);
  if (controller == nullptr || list == nullptr) return;
  std::u16string reason;
  if (!CheckProfileItemFile(path, app->GetSkinFolder(), &reason)) {
    LogRefusedItem(path, reason);
    return;
  }
  // The loader works on a markup object, so the list gets a temporary one around it. It is
  // destroyed right after the load, while the controls made stay children of the list.
  IZmlObject* wrapper = CreateZmlCanvas(m_pFillList);
  if (wrapper == nullptr) return;
  // The old child count is also the index of the first new child. With 5 children before, a file
  // that makes two controls puts them at 5 and 6, and the loop below removes whatever stands at 5
  // until 5 are left.
  const int before = list->GetChildCount();
  IxSkinObject* made = controller->LoadInto(path, wrapper, m_FillRect);
  wrapper->Destroy();
  auto* item = dynamic_cast<CxSkinRadioButton*>(made);
  const int added = list->GetChildCount() - before;
  if (made == nullptr && added == 0) return;  // the file made nothing
  if (item == nullptr || added != 1 || list->GetChild(before) != item || item->GetChildCount() != 0) {
    while (list->GetChildCount() > before) DestroyLayer(list->GetChild(before));
    LogRefusedItem(path, u"its load made something other than one radio button");
    return;
  }
  // The first item of a key wins. The new control has to be destroyed here, as it is already a
  // child of the list but would have no entry in m_Items.
  if (m_Items.count(name) != 0) {
    DestroyLayer(item);
    LogRefusedItem(path, u"the list has an item of the key \"" + name + u"\" already");
    return;
  }
  // OnClick gets the control's name and looks it up in m_Items, so name and map key must be the
  // same text.
  item->SetName(name);
  m_Items.emplace(name, item);
  // Default items and the user-defined item keep the tooltip of their own file.
  if (!IsDefaultKey(name) && name != kUserDefine) SetUserItemTooltip(item, item->GetToolTipText());
}

void CPanelProfileHandler::SetUserItemTooltip(CxSkinCtrl* item, const std::u16string& description) {
  const std::u16string& name = item->Text();
  std::u16string tooltip = description;
  // Text "Night" with description "Quiet" gives "Night", a line break and "Quiet". An empty
  // description, or one equal to the text, gives "Night" once. An item without text shows the
  // description alone.
  if (!name.empty() && description != name) tooltip = description.empty() ? name : name + u"\n" + description;
  item->SetTooltipKey(tooltip);
  item->SetTooltip(tooltip);
  item->UpdateToolTipText(tooltip);
  if (auto* button = dynamic_cast<CxSkinButton*>(item)) button->SetCheckedTooltip(tooltip);
}

RECT CPanelProfileHandler::NewItemRect(CxSkinPanel* list) const {
  if (m_ItemRect) return *m_ItemRect;
  RECT client{};
  list->GetClientRect(&client);
  return client;
}

void CPanelProfileHandler::DestroyItem(const std::u16string& key) {
  CxSkinCtrl* item = FindItem(key);
  // An unknown key changes nothing. The engine's record of the key stays and has to be erased
  // separately.
  m_Items.erase(key);  // before the control goes: nothing reaches a destroyed item through the map
  if (item != nullptr) DestroyLayer(item);
}

// ---- layout --------------------------------------------------------------------------------------------

void CPanelProfileHandler::LayoutProfileList() {
  CxSkinPanel* list = List();
  // Without a list, page and offset are 0 and all items land at 0.
  const int page = list != nullptr ? list->GetPageSize(kHorizontal) : 0;
  const int offset = list != nullptr ? list->GetScrollPos(kHorizontal) : 0;
  IDriverInstance* driver = GetDriver();
  const std::u16string renderName = driver->GetDefaultRenderName();
  const std::int32_t renderBit = ProfileBitOfKind(driver->EndpointKindFromPrefix(renderName));
  int index = 0;
  // Two passes put the default profiles before the user's, each group in key order, with one index
  // running through both. With a page of 200 and an offset of 100, three shown items stand at
  // -100, 100 and 300.
  for (const bool defaults : {true, false})
    for (const auto& [key, item] : m_Items)
      if (IsDefaultKey(key) == defaults && key != kUserDefine)
        PlaceProfileItem(item, key, renderBit, !renderName.empty(), &index, page, offset);
  // The user-defined item comes after the last shown profile, at 500 in that example. It has no
  // record, so it skips the endpoint test and is not hidden here.
  if (CxSkinCtrl* userDefine = FindItem(kUserDefine)) userDefine->MoveTo(index * page - offset, userDefine->GetPos().y);
}

void CPanelProfileHandler::PlaceProfileItem(CxSkinCtrl* item, const std::u16string& key, std::int32_t renderBit,
                                            bool hasRender, int* index, int page, int offset) {
  // The enabled state is what the engine set through EnableProfileItem, so a profile that does not
  // fit the device disappears instead of showing greyed. Hidden items return before the index
  // moves and leave no gap.
  item->SetVisible(item->IsEnabled(TRUE) && hasRender, FALSE);
  if (!item->IsVisible()) return;
  ProfileRecord* record = m_Engine->FindRecord(key);
  if (record == nullptr) {
    item->SetVisible(FALSE, FALSE);
    return;
  }
  // A record's bits name the endpoints its file has settings for. Without the default render
  // endpoint's bit among them, the profile is hidden.
  if ((record->endpointBits & renderBit) == 0) {
    item->SetVisible(FALSE, FALSE);
    record->visible = 0;
    return;
  }
  record->visible = 1;
  item->MoveTo(*index * page - offset, item->GetPos().y);
  ++*index;
}

void CPanelProfileHandler::RefreshControls() {
  EndDialogOfFormerDefault();  // a change of the default render endpoint refreshes the shown panel
  // A put-off fill must come before the layout, or its items would stay unplaced until the next
  // refresh.
  if (!m_Engine->IsListFilled() && m_pDeferredList != nullptr) FillProfileList(m_pDeferredList, m_DeferredRect);
  LayoutProfileList();
  RECT content{};
  for (const auto& [key, item] : m_Items) {
    const ProfileRecord* record = m_Engine->FindRecord(key);
    // Items hidden for their endpoint keep an old position, which would stretch the content. The
    // user-defined item has no record and counts.
    if (record != nullptr && record->visible == 0) continue;
    RECT r;
    item->GetRect(&r);
    ::UnionRect(&content, &content, &r);
  }
  if (CxSkinPanel* list = List()) {
    RECT client;
    list->GetClientRect(&client);
    const int width = client.right - client.left;
    // The range is what does not fit: content 1000 wide in a client area of 400 can scroll by 600.
    list->SetScrollSize((content.right - content.left) - width, kHorizontal);  // below 0 stored as 0
    // When the content ends left of the client area's right edge, as after deletions in a scrolled
    // list, the list goes back to its start.
    if (content.right < width) list->ScrollTo(0, kHorizontal, FALSE);
  }
  // Follows the scrolling, since the buttons' state is computed from the position and range just
  // set.
  UpdateScrollButtons(FALSE);
  SelectCurrentProfileItem(FALSE);
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

void CPanelProfileHandler::UpdateScrollButtons(BOOL redraw) {
  for (const char16_t* name : {kScrollLeft, kScrollRight})
    if (CxSkinCtrl* button = FindControl(name)) button->Enable(IsControlEnabled(name), redraw);
}

// ---- the current item ------------------------------------------------------------------------------

void CPanelProfileHandler::SelectCurrentProfileItem(BOOL redraw) {
  AssertUiThread();
  // A press on the user-defined item that is still held loses its pressed look.
  if (auto* userDefine = dynamic_cast<CxSkinButton*>(FindItem(kUserDefine)); userDefine && userDefine->IsPressed())
    userDefine->OnMouseOut(0, POINT{0, 0});
  // This may change the current key, so the key is read only afterwards.
  m_Engine->SelectCurrentProfile();
  const std::u16string& key = m_Engine->GetCurrentProfileKey();
  // "P_UD" is the engine's word for no match and names no item; the user-defined item stands for
  // it.
  const std::u16string itemKey = key == kNoMatchingProfileKey ? kUserDefine : key;
  if (auto* item = dynamic_cast<CxSkinRadioButton*>(FindItem(itemKey))) item->CheckInGroup(TRUE);
  if (redraw && m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

// An empty key names no record, so the next selection cannot keep the former profile and searches
// for a match again.
void CPanelProfileHandler::ClearCurrentProfile() { m_Engine->SetCurrentProfileKey(u""); }

void CPanelProfileHandler::Reload() {
  ClearCurrentProfile();
  Refresh();
}

int CPanelProfileHandler::OnPropertyChanged(const std::u16string& cacheKey) {
  // A result of 1 means the current key changed. The mark in the list does not move until
  // SelectCurrentProfileItem runs.
  AssertUiThread();
  return m_Engine->OnPropertyChanged(cacheKey);
}

int CPanelProfileHandler::LoadFactoryDefault() { return m_Engine->LoadFactoryDefault(); }

BOOL CPanelProfileHandler::FindChangedProperty(std::vector<std::u16string>* cacheKeys) {
  return m_Engine->FindChangedProperty(cacheKeys);
}

int CPanelProfileHandler::HasDeviceChanges(std::vector<std::u16string>* cacheKeys) {
  return FindChangedProperty(cacheKeys);
}

void CPanelProfileHandler::SetItemCheckFlag(std::int32_t flag) {
  // A zero does not withdraw a check requested earlier.
  if (flag != 0) m_Engine->RequestApplicabilityCheck();
}

// ---- scrolling and clicks --------------------------------------------------------------------------

BOOL CPanelProfileHandler::IsControlEnabled(const std::u16string& name) {
  CxSkinPanel* list = List();
  // With a range of 600, position 0 disables the left button and position 600 the right one; a
  // range of 0 disables both.
  if (name == kScrollLeft) return list == nullptr || list->GetScrollPos(kHorizontal) != 0;
  if (name == kScrollRight)
    return list == nullptr || list->GetScrollPos(kHorizontal) < list->GetScrollSize(kHorizontal);
  return TRUE;
}

void CPanelProfileHandler::OnScroll(int, int) {
  // The arguments are ignored because IsControlEnabled asks the list for its position.
  UpdateControlEnabled(kScrollLeft, TRUE);
  UpdateControlEnabled(kScrollRight, TRUE);
}

BOOL CPanelProfileHandler::OnClick(const std::u16string& name) {
  if (name == kScrollLeft || name == kScrollRight) {
    if (CxSkinPanel* list = List()) {
      if (name == kScrollLeft)
        list->PageBack(kHorizontal);
      else
        list->PageForward(kHorizontal);
      UpdateScrollButtons(TRUE);
    }
  } else if (m_Items.count(name) != 0) {
    // The user-defined item names no record: nothing is applied, and the mark its press moved goes back
    // to the item of what the device keeps. A profile applied selects the item of the current profile,
    // which is another one when the device took the profile only in part.
    ApplyProfile(name);
    SelectCurrentProfileItem(TRUE);
  } else if (name == kAddProfile) {
    AddProfile();
  } else if (name == kDeleteProfile) {
    DeleteProfile();
  } else {
    return FALSE;
  }
  return TRUE;
}

BOOL CPanelProfileHandler::ApplyProfile(const std::u16string& key) { return m_Engine->ApplyProfile(key); }

void CPanelProfileHandler::CollectUserProfileKeys(std::vector<std::u16string>& keys, int onlyCurrentEndpoint) {
  IDriverInstance* driver = GetDriver();
  const std::int32_t renderBit = ProfileBitOfKind(driver->EndpointKindFromPrefix(driver->GetDefaultRenderName()));
  // Keys are appended to what the vector holds, in key order. They come from the records, so the
  // user-defined item is not among them.
  for (const auto& [key, record] : m_Engine->Records())
    if (!IsDefaultKey(key) && (onlyCurrentEndpoint == 0 || (record.endpointBits & renderBit) != 0))
      keys.push_back(key);
}

// ---- the engine's host -----------------------------------------------------------------------------

void CPanelProfileHandler::EngineHost::StopVirtualSpeakerPanels() {
  if (IMainHandler* main = m_Panel.GetMainHandler()) main->StopVirtualSpeakerPanels();
}

void CPanelProfileHandler::EngineHost::Refresh() {
  if (IMainHandler* main = m_Panel.GetMainHandler()) main->RefreshMainWindow();
}

void CPanelProfileHandler::EngineHost::CheckDevicePanel() {
  if (IMainHandler* main = m_Panel.GetMainHandler()) main->CheckDevicePanel();
}

void CPanelProfileHandler::EngineHost::PostOwnerMessage(UINT message) {
  // The message is posted, not sent, so it is handled after the engine's current work has
  // returned.
  if (CLayerWnd* panel = m_Panel.GetPanel()) panel->PostOwnerMessage(message, 0, 0);
}

void CPanelProfileHandler::EngineHost::RestoreAllEffects() { GetDriver()->RestoreAllEffects(); }

void CPanelProfileHandler::EngineHost::EnableProfileItem(const std::u16string& key, BOOL enable) {
  // A record may have no item, as when its item file was refused; the call then does nothing. The
  // list shows the new state after the next layout.
  if (CxSkinCtrl* item = m_Panel.FindItem(key)) item->Enable(enable, FALSE);
}

// ---- registration ----------------------------------------------------------------------------------

void RegisterProfileHandlers() {
  // The panel's constructor needs the driver and the application object, so it is made inside the
  // function and not while registering.
  RegisterHandlerClass(HandlerClass::PanelProfileHandler, [](std::int32_t) -> IHandler* { return new CPanelProfileHandler(); });
  RegisterHandlerClass(HandlerClass::ProfileAddingDlgHandler,
                       [](std::int32_t) -> IHandler* { return new CProfileAddingDlgHandler(); });
  RegisterHandlerClass(HandlerClass::ProfileDeletingDlgHandler,
                       [](std::int32_t) -> IHandler* { return new CProfileDeletingDlgHandler(); });
}
