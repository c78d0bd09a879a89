#pragma once
// CProfileEngine: the engine behind the profile panel. It loads each listed profile's settings file
// into a ProfileRecord, decides whether a profile fits the device, applies a stored profile or the
// factory defaults, and keeps the key of the profile the device's settings match (the current profile
// key, "P_UD" when none matches). The panel handler owns one and forwards to it; what the engine asks
// of the panel and the main handler goes through IProfileEngineHost.
//
// Every operation runs on the user-interface thread (the shell posts calls that arrive on a library's
// thread); the engine takes no lock. Settings files are checked (profiles/ProfileChecks.h) before they
// give a record or are applied.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xml/ProfileParser.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileFiles.h"
#include "win32/types.h"

class CPanorelApp;
class IDriverInstance;

// What the engine asks of the panel, the main handler and the device services.
class IProfileEngineHost {
 public:
  // The main handler stops the virtual speaker panels' rotation before a profile is applied.
  virtual void StopVirtualSpeakerPanels() = 0;
  // The main handler's IHandler::Refresh, then its CheckDevicePanel, after a profile was applied.
  virtual void Refresh() = 0;
  virtual void CheckDevicePanel() = 0;
  // Posts a private message (1129: the device list changed) to the panel's owner window.
  virtual void PostOwnerMessage(UINT message) = 0;
  // The device-access object's start-up effect restore, run for each output of a factory-default load.
  virtual void RestoreAllEffects() = 0;
  // Enables or disables (without redrawing) the list item of a profile key.
  virtual void EnableProfileItem(const std::u16string& key, BOOL enable) = 0;

 protected:
  ~IProfileEngineHost() = default;
};

// Where the files are: the program folder, its "profile\" folder and the data folder, each ending in "\".
struct ProfileFolders {
  std::u16string program;
  std::u16string profile;
  std::u16string data;

  static ProfileFolders FromApp(const CPanorelApp& app);
};

inline constexpr UINT kDeviceListChangedMessage = 1129;

struct ProfileEntry {
  std::int32_t valueType = 0;  // the catalogue type of the key
  std::u16string value;        // the file's "Value" text, or "0" for a switch the file does not name
  std::int32_t active = 1;     // 0 when the entry's enabling switch is off in the same profile
};

struct ProfileRecord {
  struct TreeRelease {
    void operator()(IXmlObject* root) const { root->Release(); }
  };
  std::unique_ptr<IXmlObject, TreeRelease> root;   // kept for applying and the applicability test
  std::map<std::u16string, ProfileEntry> entries;  // key: endpoint kind name + "." + property key
  std::int32_t applicable = 1;
  std::int32_t endpointBits = 0;
  std::int32_t visible = 1;  // set by the list layout
};

// Receives the item files the list is filled with, in order: the path and the name its item gets
// (the profile key, or "UserDefine$" for the user-defined item).
class IProfileItemSink {
 public:
  virtual void AddProfileItem(const std::u16string& path, const std::u16string& name) = 0;

 protected:
  ~IProfileItemSink() = default;
};

enum class ProfileWalkMode { Listing, Applying };

class CProfileEngine : public IProfileControllerListener, private IProfileTreeVisitor {
 public:
  CProfileEngine(IProfileEngineHost& host, IDriverInstance& driver, ProfileFolders folders);
  ~CProfileEngine() override;
  CProfileEngine(const CProfileEngine&) = delete;
  CProfileEngine& operator=(const CProfileEngine&) = delete;

  // ---- filling the list -------------------------------------------------------------------------
  // When the list is not filled and a device is listed: the default profiles, the user profiles of
  // every present render endpoint (their folders created), the user-defined item, then the value
  // cache primed; the re-check flag set and the current key emptied. 1 when it filled the list now.
  int FillProfileRecords(IProfileItemSink* items);
  int IsListFilled() const { return m_ListFilled; }
  // One item per file of the pattern (the template excluded; with `loadSettings` only those with a
  // settings file, whose records are loaded).
  void AddProfileItems(const std::u16string& pattern, IProfileItemSink* items, int loadSettings, int isDefault);
  // Loads one settings file into the profile map (replacing a record of the same key); a file that
  // cannot be read or is refused leaves the map as it was.
  void LoadProfileRecord(const std::u16string& settingsPath, int isDefault);

  // ---- the profile controller's listener ----------------------------------------------------------
  void OnLoaded(IXmlObject* root) override;
  void OnError(const std::u16string& message) override;

  // ---- records ------------------------------------------------------------------------------------
  int WalkProfileTree(IXmlObject* node, ProfileWalkMode mode, ProfileRecord* record);
  void AddRecordEntry(ProfileRecord& record);
  int IsPropertyActive(const ProfileRecord& record, const std::u16string& endpointName,
                       const std::u16string& key) const;
  void AddDefaultSwitchEntries(ProfileRecord& record);

  // ---- applying -----------------------------------------------------------------------------------
  // 1 when the key names a listed profile (nothing is written when it is the current one).
  BOOL ApplyProfile(const std::u16string& key);
  // The property the walk stands on: -1 when skipped, else the last write's result or 0.
  int ApplyProperty();
  void ApplyPendingFormat(std::int32_t kind);
  // Applies "FactoryDefault.xml" of the program folder; the load's result, 0 when nothing was loaded
  // (a file that cannot be read or is refused changes nothing).
  int LoadFactoryDefault();

  // ---- matching -----------------------------------------------------------------------------------
  void RefreshApplicability();
  BOOL MatchesDevice(const ProfileRecord* record);
  std::u16string FindMatchingProfile();
  // After a property write reported with its value-cache key: 1 when the current key changed. The
  // key's value is read into the value cache in every case (also for another endpoint than the default
  // render endpoint, and for a value no profile holds).
  BOOL OnPropertyChanged(const std::u16string& cacheKey);
  BOOL HasNoMatchingProfile();
  // Every catalogued value whose device value differs from the value cache, as cache keys in catalogue
  // order, each once (values changed together by another program are all found by one check); 1 when
  // there is any.
  BOOL FindChangedProperty(std::vector<std::u16string>* cacheKeys);
  // Unless the current key names a profile the device keeps every value of: the applicability pass, then
  // the current key becomes the matching profile's (the engine's part of selecting the current item).
  void SelectCurrentProfile();

  // ---- state the panel reads and sets -----------------------------------------------------------
  const std::map<std::u16string, ProfileRecord>& Records() const { return m_Profiles; }
  ProfileRecord* FindRecord(const std::u16string& key);
  // Destroys a deleted profile's record; a current key naming it becomes "P_UD".
  void EraseRecord(const std::u16string& key);
  const std::u16string& GetCurrentProfileKey() const { return m_CurrentProfileKey; }
  void SetCurrentProfileKey(const std::u16string& key) { m_CurrentProfileKey = key; }
  // The next selection runs the applicability pass again (the item-check flag).
  void RequestApplicabilityCheck() { m_RecheckFlag = 1; }
  // The kind of the default render endpoint (-1 when there is none).
  std::int32_t RenderKind();

 private:
  struct PendingFormat {
    std::int32_t flag = 0;  // the value differed from the device and was written
    std::int32_t value = 0;
    bool named = false;  // the profile named the value (equal or not)
  };
  enum FormatSlot { kChannels, kSampleRate, kBitDepth, kFormatSlots };

  // IProfileTreeVisitor: the listing and applying walks.
  void OnEndpointName(const std::u16string& value) override;
  void OnProperty(const ProfileWalkState& state) override;

  const ProfilePropertyInfo* FirstRow(const std::u16string& key) const;
  int ApplyIntegerProperty(std::int32_t kind, const std::u16string& key);
  int ApplyFloatProperty(std::int32_t kind, const std::u16string& key);
  void RememberFormat(const std::u16string& key, std::int32_t value, std::int32_t pending);
  bool WriteFormatRecord(std::int32_t kind);
  void ClearPendingFormat();
  void RestoreOutputTerminal(std::int32_t saved);
  bool IsFactoryFileAccepted(IProfileController& controller, const std::u16string& path);
  // Whether the device's value of an entry (read on `kind`) equals it, with the matching rules.
  bool EntryMatchesDevice(std::int32_t kind, const std::u16string& propertyKey, const ProfileEntry& entry);
  bool EntryEquals(const ProfileEntry& entry, float level, std::int32_t number) const;
  // Whether the device's value of the key differs from the value cache (neither read touches it).
  bool DiffersFromCache(std::int32_t kind, const std::u16string& key, std::int32_t valueType);
  // Reads the device's value of the key into the value cache.
  void RefreshCachedValue(std::int32_t kind, const std::u16string& propertyKey, bool isFloat);

  IProfileEngineHost& m_Host;
  IDriverInstance& m_Driver;
  ProfileFolders m_Folders;
  std::thread::id m_UiThread;

  std::map<std::u16string, ProfileRecord> m_Profiles;
  std::u16string m_KeyBeingLoaded;
  std::u16string m_PathBeingLoaded;
  std::int32_t m_RecheckFlag = 1;
  ProfileWalkState m_Walk;  // the current endpoint and property attributes of a walk
  CatalogueKeyMap m_CatalogueKeyMap;
  std::u16string m_CurrentProfileKey;
  std::int32_t m_ApplyingAll = 0;
  std::vector<std::int32_t> m_DefaultDeviceKinds;
  std::int32_t m_ListFilled = 0;
  PendingFormat m_PendingFormat[kFormatSlots];

  // The walk in progress: its mode and, when listing, the record it fills.
  ProfileWalkMode m_WalkMode = ProfileWalkMode::Listing;
  ProfileRecord* m_WalkRecord = nullptr;
  // A load made only to check the factory file: OnLoaded judges the tree and applies nothing.
  bool m_CheckingOnly = false;
  bool m_CheckPassed = false;
};
