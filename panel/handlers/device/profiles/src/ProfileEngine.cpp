// The engine's records: filling the list, loading settings files and the listing walk.

#include "profiles/ProfileEngine.h"

#include <algorithm>

#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "markup/ZmlServices.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "profiles/ProfileChecks.h"
#include "win32/file.h"

namespace {

// These patterns are appended directly to a folder, so the folder strings must end in a separator.
constexpr std::u16string_view kDefaultPattern = u"default\\*.zml";
constexpr std::u16string_view kItemPattern = u"*.zml";
// Compared as text: only exactly "0" means off, so "00" would count as on.
constexpr std::u16string_view kSwitchOff = u"0";

// The format keys and the two digital-output switches are never counted as unnamed switches.
constexpr std::array<std::u16string_view, 5> kNoDefaultEntryKeys = {u"DevChannelNumControl", u"DevBitDepthControl",
                                                                    u"DevSampleRateControl", u"DTSInteractiveControl",
                                                                    u"DolbyDigitalLiveControl"};

void LogRefusal(const std::u16string& path, const std::u16string& reason) {
  std::u16string line;
  ZmlLog(FormatString(line, u"profile file %s refused: %s", path, reason));
}

}  // namespace

ProfileFolders ProfileFolders::FromApp(const CPanorelApp& app) {
  return {app.GetProgramFolder(), app.GetFactoryProfileFolder(), app.GetDataFolder()};
}

// The constructing thread is remembered as the UI thread, so the engine has to be built there.
CProfileEngine::CProfileEngine(IProfileEngineHost& host, IDriverInstance& driver, ProfileFolders folders)
    : m_Host(host),
      m_Driver(driver),
      m_Folders(std::move(folders)),
      m_UiThread(std::this_thread::get_id()),
      m_CatalogueKeyMap(BuildCatalogueKeyMap()) {}

CProfileEngine::~CProfileEngine() = default;

// Fills the list once and returns 1 only for the call that did it. Without devices it returns 0
// and leaves the flag unset, so a later call can still fill it. Default profiles come first, then
// the user profiles of each endpoint kind, then the items that carry no settings.
int CProfileEngine::FillProfileRecords(IProfileItemSink* items) {
  if (m_ListFilled != 0 || m_Driver.GetDeviceListSize() <= 0) return 0;
  AddProfileItems(m_Folders.profile + std::u16string(kDefaultPattern), items, 1, 1);
  for (const std::int32_t kind : kProfileFolderKinds) {
    const std::u16string name = EndpointKindName(kind);
    // An endpoint kind in state 0 gets neither items nor a folder on disk.
    if (m_Driver.GetEndpointState(name) == 0) continue;
    const std::u16string folder = UserProfileFolder(m_Folders.data, name);
    // This call creates the last path component only when the path ends in a backslash; otherwise
    // it takes it for a file name.
    MakeSureDirectoryPathExists(WideToAnsi(folder.c_str()).get());
    AddProfileItems(folder + std::u16string(kItemPattern), items, 1, 0);
  }
  // With loadSettings 0 the items all get the user-define key and no record is loaded for them.
  AddProfileItems(m_Folders.profile + std::u16string(kItemPattern), items, 0, 0);
  PrimeProfileValueCache(m_Driver);
  m_ListFilled = 1;
  m_RecheckFlag = 1;
  m_CurrentProfileKey.clear();
  return 1;
}

void CProfileEngine::AddProfileItems(const std::u16string& pattern, IProfileItemSink* items, int loadSettings,
                                     int isDefault) {
  std::vector<std::u16string> paths;
  const std::vector<std::u16string> exclusions = {m_Folders.profile + std::u16string(kProfileTemplateName)};
  for (std::size_t i = EnumProfileFiles(paths, exclusions, pattern, loadSettings); i < paths.size(); ++i) {
    const std::u16string& path = paths[i];
    // The sink may be null, in which case the records are loaded without listing items. An item is
    // added before its settings are read, so it stays listed even when those are refused.
    if (items != nullptr)
      items->AddProfileItem(
          path, loadSettings != 0 ? ProfileKeyFromPath(path, isDefault) : std::u16string(kUserDefineItemKey));
    if (loadSettings == 0) continue;
    const std::u16string settings = ProfileDataPath(path);
    if (!settings.empty()) LoadProfileRecord(settings, isDefault);
  }
}

void CProfileEngine::LoadProfileRecord(const std::u16string& settingsPath, int isDefault) {
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return;
  controller->SetListener(this);
  // Key and path must be set before Load, since OnLoaded runs inside it and files the record under
  // this key.
  m_KeyBeingLoaded = ProfileKeyFromPath(settingsPath, isDefault);
  m_PathBeingLoaded = settingsPath;
  controller->Load(settingsPath);    // OnLoaded or OnError runs before Load returns
  controller->SetListener(nullptr);  // the controller must not call an engine that may go away
  // Covers the paths on which OnLoaded returned early or never ran.
  m_KeyBeingLoaded.clear();
}

// Takes ownership of the root and serves three uses: checking only, applying, or storing a record.
// The mode flags must be set before the load starts.
void CProfileEngine::OnLoaded(IXmlObject* root) {
  if (root == nullptr) return;
  ProfileRecord record;
  record.root.reset(root);  // released when the record goes, also when the tree is refused
  std::u16string reason;
  const bool accepted = CheckProfileTree(root, &reason);
  if (!accepted) LogRefusal(m_PathBeingLoaded, reason);
  // Tested ahead of the refusal return because a check has to report both outcomes. A null root
  // never gets here and leaves m_CheckPassed as it was.
  if (m_CheckingOnly) {
    m_CheckPassed = accepted;
    return;
  }
  if (!accepted) return;  // no record, nothing applied: as for a file that cannot be read
  if (m_ApplyingAll != 0) {
    WalkProfileTree(root, ProfileWalkMode::Applying, nullptr);
    m_ApplyingAll = 0;
    return;
  }
  m_Profiles.erase(m_KeyBeingLoaded);
  WalkProfileTree(root, ProfileWalkMode::Listing, &record);
  // Must follow the walk, which collects the endpoint bits and the switches the file names itself.
  AddDefaultSwitchEntries(record);
  m_Profiles.insert_or_assign(m_KeyBeingLoaded, std::move(record));
  m_KeyBeingLoaded.clear();
}

// A file that fails to load adds no record; LoadProfileRecord clears the key afterwards.
void CProfileEngine::OnError(const std::u16string&) {}

// Mode and record travel through members because the visitor callbacks do not carry them. The
// record is null when applying.
int CProfileEngine::WalkProfileTree(IXmlObject* node, ProfileWalkMode mode, ProfileRecord* record) {
  m_WalkMode = mode;
  m_WalkRecord = record;
  m_Walk = {};  // a walk starts without an endpoint: nothing carries over from the last file
  VisitProfileTree(node, m_Walk, *this);
  // The record is a local of OnLoaded, so the pointer must not outlast the walk.
  m_WalkRecord = nullptr;
  return 1;
}

// Bits are combined, so a profile that names several endpoints gets default switches for each of
// them.
void CProfileEngine::OnEndpointName(const std::u16string& value) {
  if (m_WalkMode == ProfileWalkMode::Listing && m_WalkRecord != nullptr)
    m_WalkRecord->endpointBits |= ProfileEndpointBitsOfName(value);
}

// The argument is unnamed because the walk runs on m_Walk, which AddRecordEntry reads directly.
void CProfileEngine::OnProperty(const ProfileWalkState&) {
  if (m_WalkMode == ProfileWalkMode::Applying)
    ApplyProperty();
  else if (m_WalkRecord != nullptr)
    AddRecordEntry(*m_WalkRecord);
}

// Returns null for a key outside the catalogue; otherwise the pointer refers into the engine's own
// map.
const ProfilePropertyInfo* CProfileEngine::FirstRow(const std::u16string& key) const {
  const auto it = m_CatalogueKeyMap.find(key);
  return it == m_CatalogueKeyMap.end() ? nullptr : &it->second;
}

// Keeps only properties whose catalogue row carries the kept flag. Entries are keyed by endpoint
// name, a dot and the property name, so one property can hold a separate value per endpoint.
void CProfileEngine::AddRecordEntry(ProfileRecord& record) {
  const ProfilePropertyInfo* row = FirstRow(m_Walk.Key());
  if (row == nullptr || (row->flags & kProfileFlagKept) == 0) return;
  const std::int32_t kind = ExactProfileEndpointKind(m_Walk.EndpointName(), m_Walk.DataFlow(), 0);
  const std::u16string endpointName = EndpointKindName(kind);
  const std::u16string& name = m_Walk.Name();
  const std::u16string entryKey = endpointName + u"." + name;
  // emplace would leave an existing entry alone; erasing first lets the last duplicate in the file
  // win.
  record.entries.erase(entryKey);
  record.entries.emplace(entryKey, ProfileEntry{GetCatalogueValueType(name), m_Walk.Value(),
                                                IsPropertyActive(record, endpointName, name)});
}

int CProfileEngine::IsPropertyActive(const ProfileRecord& record, const std::u16string& endpointName,
                                     const std::u16string& key) const {
  const ProfilePropertyInfo* row = FirstRow(key);
  if (row == nullptr || row->enablingKey.empty()) return 1;
  // Only switches stored before this value count: files written by the program name a switch first.
  const auto entry = record.entries.find(endpointName + u"." + std::u16string(row->enablingKey));
  // A property is inactive only if its switch is already stored as "0"; a switch not stored yet
  // leaves it active.
  return entry == record.entries.end() || entry->second.value != kSwitchOff ? 1 : 0;
}

void CProfileEngine::AddDefaultSwitchEntries(ProfileRecord& record) {
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) {
    if ((info.flags & kProfileFlagSwitch) == 0 ||
        std::find(kNoDefaultEntryKeys.begin(), kNoDefaultEntryKeys.end(), info.key) != kNoDefaultEntryKeys.end())
      continue;
    for (const std::int32_t bit : kProfileEndpointBits) {
      // The endpoint must be named by the profile and supported by the switch: with endpointBits
      // 0b011 and a mask of 0b110, only bit 0b010 can pass. try_emplace then leaves values read
      // from the file untouched.
      if ((record.endpointBits & info.endpointMask & bit) == 0) continue;
      const std::u16string key(info.key);
      // A profile counts every switch it does not name as off.
      record.entries.try_emplace(EndpointKindName(ProfileKindOfBit(bit)) + u"." + key,
                                 ProfileEntry{GetCatalogueValueType(key), std::u16string(kSwitchOff), 1});
    }
  }
}

// Null when no record exists. Loading the same profile again erases its record, so the pointer
// must not be kept across a load.
ProfileRecord* CProfileEngine::FindRecord(const std::u16string& key) {
  const auto it = m_Profiles.find(key);
  return it == m_Profiles.end() ? nullptr : &it->second;
}

void CProfileEngine::EraseRecord(const std::u16string& key) {
  m_Profiles.erase(key);
  // The current key must not go on naming an erased record, so it moves to the no-match key.
  if (m_CurrentProfileKey == key) m_CurrentProfileKey = kNoMatchingProfileKey;
}

// Worked out from the driver on each call, so the result follows a change of the default render
// endpoint.
std::int32_t CProfileEngine::RenderKind() { return EndpointKindFromPrefix(m_Driver.GetDefaultRenderName()); }
