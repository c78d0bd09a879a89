#pragma once
// CPanelProfileHandler: the handler of the main window's side panel "PanelProfile". It lists the
// profiles that fit the default render endpoint as a row of radio-button items in "PanelProfileList"
// (one page apart: default profiles, then user profiles, each group in key order, then the
// user-defined item "UserDefine$"), marks the current profile, applies a profile when its item is
// clicked, pages the list with "ScrollLeft" and "ScrollRight", and opens the add and delete dialogs
// ("AddProfile", "DeleteProfile"). The records, application and matching are its CProfileEngine's; the
// main handler reaches the panel through IProfilePanelHandler, the markup's list embed through
// IProfileListHost.
//
// The item map keeps pointers to the list's items (the list owns them); a key leaves the map before
// its item is destroyed. Item files are checked before they are loaded, and a load that made anything
// but one radio button without children is undone.
//
// Every operation runs on the user-interface thread (the shell posts what a library thread reports);
// OnPropertyChanged and SelectCurrentProfileItem assert it in debug builds.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/BaseHandler.h"
#include "framework/HandlerSeams.h"
#include "markup/ZmlServices.h"
#include "profiles/ProfileEngine.h"

class CUIDialog;
class CxSkinPanel;

// The profile panel's own operations, as the other profile code sees them.
class IPanelProfileHandler {
 public:
  // Applies the listed profile of the key; 1 when it names a record.
  virtual BOOL ApplyProfile(const std::u16string& key) = 0;
  // Opens the add dialog, or warns that a listed profile matches the device already.
  virtual void AddProfile() = 0;
  // Opens the delete dialog when the render endpoint has user profiles.
  virtual void DeleteProfile() = 0;
  // One item per item file of the pattern, made in `list` at `rect`; with `loadSettings` only files
  // that have a settings file, whose records are loaded.
  virtual void AddProfileItems(const std::u16string& pattern, IxSkinObject* list, const RECT& rect, int loadSettings,
                               int isDefault) = 0;

 protected:
  ~IPanelProfileHandler() = default;
};

// The markup of the two dialogs, in the skin folder.
inline constexpr const char16_t* kAddProfileDialog = u"Dialog_AddProFile";
inline constexpr const char16_t* kDeleteProfileDialog = u"Dialog_DelProFile";

class CPanelProfileHandler : public CBaseHandler,
                             public IPanelProfileHandler,
                             public IProfilePanelHandler,
                             public IProfileListHost,
                             private IProfileItemSink {
 public:
  CPanelProfileHandler();
  ~CPanelProfileHandler() override;

  // ---- IHandler -----------------------------------------------------------------------------------
  // The list was paged by the wheel: the scroll buttons follow.
  void OnScroll(int vertical, int position) override;
  // Fills the list when it is not yet (with the deferred list), lays it out, sizes its scroll range,
  // enables the scroll buttons and selects the current item.
  void RefreshControls() override;
  BOOL IsControlEnabled(const std::u16string& name) override;
  // Nothing calls it; it deletes every user profile's files and items.
  virtual BOOL RemoveUserProfiles(BOOL refresh);
  // Every profile value whose device value differs from the value cache, as cache keys.
  virtual BOOL FindChangedProperty(std::vector<std::u16string>* cacheKeys);
  BOOL OnClick(const std::u16string& name) override;

  // ---- IPanelProfileHandler -----------------------------------------------------------------------
  BOOL ApplyProfile(const std::u16string& key) override;
  void AddProfile() override;
  void DeleteProfile() override;
  void AddProfileItems(const std::u16string& pattern, IxSkinObject* list, const RECT& rect, int loadSettings,
                       int isDefault) override;

  // ---- IProfileListHost: the list embed of the panel's markup ----------------------------------------
  // Fills the list once a device is present; until then the list and rectangle are kept for Refresh.
  void FillProfileList(IxSkinObject* list, const RECT& rect) override;

  // ---- IProfilePanelHandler: what the main handler calls -------------------------------------------------
  void ClearCurrentProfile() override;
  void Reload() override;
  void SelectCurrentProfileItem(BOOL redraw) override;
  int OnPropertyChanged(const std::u16string& cacheKey) override;
  int LoadFactoryDefault() override;
  int HasDeviceChanges(std::vector<std::u16string>* cacheKeys) override;
  void SetItemCheckFlag(std::int32_t flag) override;

  // ---- the rest -----------------------------------------------------------------------------------------
  void LayoutProfileList();
  void RunAddProfileDialog(const std::u16string& markupPath);
  void RunDeleteProfileDialog(const std::u16string& markupPath);
  // The keys of the user profiles (no "*"), in key order; with `onlyCurrentEndpoint` those whose
  // endpoint bits hold the default render endpoint's.
  void CollectUserProfileKeys(std::vector<std::u16string>& keys, int onlyCurrentEndpoint);
  // Deletes every item file of the data folder's "Profile\" that has its settings file, with it.
  void DeleteRootProfileFiles();

  CProfileEngine& Engine() { return *m_Engine; }
  // The list item of a key, or null.
  CxSkinCtrl* FindItem(const std::u16string& key) const;
  std::size_t ItemCount() const { return m_Items.size(); }

 private:
  // What the engine asks of the panel, the main handler and the device services (a member of its own:
  // the engine's Refresh is the main window's, not this panel's).
  class EngineHost : public IProfileEngineHost {
   public:
    explicit EngineHost(CPanelProfileHandler& panel) : m_Panel(panel) {}
    void StopVirtualSpeakerPanels() override;
    void Refresh() override;
    void CheckDevicePanel() override;
    void PostOwnerMessage(UINT message) override;
    void RestoreAllEffects() override;
    void EnableProfileItem(const std::u16string& key, BOOL enable) override;

   private:
    CPanelProfileHandler& m_Panel;
  };

  // IProfileItemSink: one item file made an item of `m_FillList` at `m_FillRect`.
  void AddProfileItem(const std::u16string& path, const std::u16string& name) override;

  CxSkinPanel* List() const;
  // Shows or hides an item by the applicability and its record's endpoints; a shown one moves to the
  // next page.
  void PlaceProfileItem(CxSkinCtrl* item, const std::u16string& key, std::int32_t renderBit, bool hasRender,
                        int* index, int page, int offset);
  // Takes the item out of the map, then out of the list, and destroys it.
  void DestroyItem(const std::u16string& key);
  // A user profile's tooltip: its whole name (the tile may show it cut), then its description.
  static void SetUserItemTooltip(CxSkinCtrl* item, const std::u16string& description);
  // Where a new item is made: the list embed's rectangle, as for the items listed at the fill, else
  // the list's client rectangle.
  RECT NewItemRect(CxSkinPanel* list) const;
  void UpdateScrollButtons(BOOL redraw);
  // Runs a profile dialog for the default render endpoint of now: the dialog's "Endpoint" parameter
  // names it and its string list holds the keys of that endpoint's listed user profiles.
  int RunEndpointDialog(CUIDialog& dialog);
  // When the dialog running is for another endpoint than the default render endpoint of now, it ends
  // as a cancel with the boxes over it (the main window's open dialogs from it on).
  void EndDialogOfFormerDefault();
  CWnd* OwnerWindow() const;
  void AssertUiThread() const;

  EngineHost m_Host{*this};
  std::unique_ptr<CProfileEngine> m_Engine;
  std::map<std::u16string, CxSkinCtrl*> m_Items;  // not owned: the list owns its items
  IxSkinObject* m_pDeferredList = nullptr;
  RECT m_DeferredRect{};
  // The list embed's rectangle, where every item is made (once the list was filled).
  std::optional<RECT> m_ItemRect;
  // The list and rectangle new items are made in while a fill or an addition runs.
  IxSkinObject* m_pFillList = nullptr;
  RECT m_FillRect{};
  std::thread::id m_UiThread;
  CUIDialog* m_pEndpointDialog = nullptr;  // the profile dialog running, until it ends or is ended
};

// Registers the profile panel's and the two profile dialogs' handler classes with the factory.
void RegisterProfileHandlers();
