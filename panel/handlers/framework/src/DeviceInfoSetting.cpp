/*
 * Keeps local effect properties in memory and mirrors them in Profile.xml. The tables in m_Tables
 * hold the live values. m_Endpoints is a copy laid out by endpoint, which BuildBackup remakes
 * after a load or a write and which Save turns into an XML tree. Load registers this object as the
 * profile controller's listener, and OnLoaded moves the values it recognises from the tree into
 * the tables. AccessLocalProperty reads or writes one record, found by endpoint kind and key, and
 * a write saves the whole profile.
 */
#include "framework/DeviceInfoSetting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "contract/QuenlinkApi.h"
#include "framework/ProfileEndpoints.h"
#include "panel/Format.h"

namespace {

constexpr std::size_t kBufferBytes = quenlink::kPropertyBufferBytes;

// The kinds of property table.
enum class TableKind { SpeakerBalance, Rotation, CaptureBalance, Balance };

// One table per effect row, except that the quarter-speaker rows use the speaker rows' tables.
constexpr std::array<TableKind, 13> kTableKinds = {
    TableKind::SpeakerBalance, TableKind::Rotation, TableKind::Balance,        TableKind::Rotation,
    TableKind::CaptureBalance, TableKind::CaptureBalance, TableKind::Balance,  TableKind::Balance,
    TableKind::Rotation,       TableKind::Balance,        TableKind::Balance,  TableKind::CaptureBalance,
    TableKind::Balance};

// `table` is an index into m_Tables, which the constructor fills in the order of kTableKinds. Two
// rows with the same index share their records, so a change made for kind 1 also shows for kind
// 12.
struct EffectRow {
  std::int32_t kind;
  const char16_t* name;
  std::size_t table;
};

// In file order; a kind's local keys are looked up in its rows in this order.
constexpr std::array<EffectRow, 15> kEffectRows = {{
    {1, u"SpeakerVolume", 0},
    {1, u"VirtualSpeaker", 1},
    {4, u"SPDIFOutVolume", 2},
    {4, u"SPDIFOutVirtual", 3},
    {2, u"MicInVolume", 4},
    {3, u"LineInVolume", 5},
    {104, u"SPDIFInVolume", 6},
    {7, u"HeadphoneVolume", 7},
    {7, u"HeadphoneVirtual", 8},
    {8, u"StereoMixVolume", 9},
    {9, u"HDMIVolume", 10},
    {10, u"DesktopMicVolume", 11},
    {11, u"SPDIFInRCAVolume", 12},
    {12, u"SpeakerQuarterVolume", 0},
    {12, u"VirtualSpeakerQuarter", 1},
}};

std::vector<LocalPropertyInfo> Records(std::initializer_list<const char16_t*> uiNames, const char16_t* value) {
  std::vector<LocalPropertyInfo> records;
  for (const char16_t* uiName : uiNames) records.push_back({u"", value, uiName, u"System.Boolean", u"", u""});
  return records;
}

std::vector<LocalPropertyInfo> DefaultTable(TableKind kind) {
  switch (kind) {
    case TableKind::SpeakerBalance:
      return Records({u"__FrontBalance", u"__CWBalance", u"__RearBalance", u"__SideBalance"}, u"1");
    case TableKind::Rotation:
      return Records({u"__WiseArround", u"__CounterClockwise", u"__Clockwise", u"__Manual"}, u"0");
    case TableKind::CaptureBalance: return Records({u"__Balance", u"__AABalance"}, u"1");
    case TableKind::Balance: return Records({u"__Balance"}, u"1");
  }
  return {};
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// At most kMaxValueUnits units, never ending inside a surrogate pair.
std::u16string Capped(std::u16string text) {
  // The pair check applies only to a text that is really cut. If the last unit kept would be the
  // first half of a pair, it goes too and the result is one unit shorter than the limit.
  std::size_t units = std::min(text.size(), CDeviceInfoSetting::kMaxValueUnits);
  if (units < text.size() && units > 0 && IsHighSurrogate(text[units - 1])) --units;
  text.resize(units);
  return text;
}

// The text a written value is kept as.
std::u16string ValueText(const void* buffer, std::int32_t type, std::int32_t size) {
  std::u16string text;
  // A number takes at most 4 bytes, and a shorter size fills only the low bytes of the zeroed
  // variable: the two bytes 34 12 (hex) give 0x1234, kept as "4660". A negative size copies
  // nothing and gives 0.
  const std::size_t numberBytes = static_cast<std::size_t>(std::clamp(size, 0, 4));
  if (type == 0 || type == 1) {
    std::int32_t number = 0;
    std::memcpy(&number, buffer, numberBytes);
    return FormatString(text, u"%d", number);
  }
  // "%f" writes six decimals, so 0.5 is kept as "0.500000".
  if (type == 2) {
    float number = 0;
    std::memcpy(&number, buffer, numberBytes);
    return FormatString(text, u"%f", number);
  }
  const auto* units = static_cast<const char16_t*>(buffer);
  // The size is in bytes and halved to units, rounding down: 7 bytes allow 3 units. The text ends
  // at the first zero unit or at this limit, so it need not be terminated.
  const std::size_t limit = static_cast<std::size_t>(std::clamp<std::int32_t>(size, 0, kBufferBytes)) / sizeof(char16_t);
  for (std::size_t i = 0; i < limit && units[i] != 0; ++i) text += units[i];
  return Capped(std::move(text));
}

std::u16string Attribute(IXmlObject* element, const char16_t* name, bool* found) {
  std::u16string value;
  *found = element->FindAttribute(name, &value) != 0;
  return value;
}

}  // namespace

CDeviceInfoSetting::CDeviceInfoSetting(std::u16string dataFolder) : m_DataFolder(std::move(dataFolder)) {
  for (TableKind kind : kTableKinds) m_Tables.push_back(DefaultTable(kind));
  BuildBackup();
}

// Joined without a separator, so the data folder must already end with one.
std::u16string CDeviceInfoSetting::ProfilePath() const {
  const char16_t* file = u"Profile.xml";
  std::u16string path;
  return FormatString(path, u"%s%s", m_DataFolder, file);
}

// Must run after each change to m_Tables, because the endpoints hold copies of the records, not
// references. An endpoint whose kind has no row in kEffectRows is still listed, with no effects.
void CDeviceInfoSetting::BuildBackup() {
  m_ProfileName = u"Backup";
  m_Endpoints.clear();
  for (const ProfileEndpointInfo& endpoint : ProfileEndpointTable) {
    EndpointEntry entry{std::u16string(endpoint.Name), std::u16string(endpoint.DataFlow), {}};
    for (const EffectRow& effect : kEffectRows)
      if (effect.kind == endpoint.kind) entry.Effects.push_back({effect.name, m_Tables[effect.table]});
    m_Endpoints.push_back(std::move(entry));
  }
}

// The lock is held across the controller's work, and a missing controller gives 0 with the tables
// left as they were.
int CDeviceInfoSetting::Load() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return 0;
  controller->SetListener(this);
  const int loaded = controller->Load(ProfilePath());
  controller->SetListener(nullptr);  // the controller must not call a listener that may go away
  return loaded;
}

// Takes over the root and releases it after use. Effects without a known Name are skipped, so a
// profile can change existing values but add nothing. Where two effects share a table, the one
// later in the file wins.
void CDeviceInfoSetting::OnLoaded(IXmlObject* root) {
  if (root == nullptr) return;
  for (int e = 0; e < root->GetChildCount(); ++e) {
    IXmlObject* endpoint = root->GetChild(e);
    for (int a = 0; a < endpoint->GetChildCount(); ++a) {
      IXmlObject* effect = endpoint->GetChild(a);
      bool named = false;
      const std::u16string name = Attribute(effect, u"Name", &named);
      const auto row = std::find_if(kEffectRows.begin(), kEffectRows.end(),
                                    [&](const EffectRow& r) { return named && name == r.name; });
      if (row != kEffectRows.end()) ApplyEffect(effect, static_cast<std::size_t>(row - kEffectRows.begin()));
    }
  }
  root->Release();
  BuildBackup();
}

// Only the value is taken from the file; the record's other fields keep their defaults. A property
// without a UIName or a Value, or with an unknown UIName, changes nothing.
void CDeviceInfoSetting::ApplyEffect(IXmlObject* effect, std::size_t row) {
  std::vector<LocalPropertyInfo>& table = m_Tables[kEffectRows[row].table];
  for (int p = 0; p < effect->GetChildCount(); ++p) {
    IXmlObject* property = effect->GetChild(p);
    bool named = false, valued = false;
    const std::u16string uiName = Attribute(property, u"UIName", &named);
    const std::u16string value = Attribute(property, u"Value", &valued);
    const auto record = std::find_if(table.begin(), table.end(), [&](const auto& r) { return named && r.UIName == uiName; });
    if (record != table.end() && valued) record->Value = Capped(value);
  }
}

void CDeviceInfoSetting::OnError(const std::u16string&) {}

// Returns a tree the caller must release, or null if any element could not be made or attached.
IXmlObject* CDeviceInfoSetting::BuildTree(IProfileController& controller) const {
  IXmlObject* root = controller.CreateObject();
  if (root == nullptr) return nullptr;
  root->Init(u"Profile", nullptr);
  root->SetAttribute(u"Name", m_ProfileName);
  // Appends a new element under `parent` with its attributes (names and values in order); null when
  // it cannot be made.
  const auto add = [&](IXmlObject* parent, const char16_t* name, std::span<const std::u16string_view> names,
                       std::initializer_list<std::u16string> values) -> IXmlObject* {
    IXmlObject* element = controller.CreateObject();
    if (element == nullptr) return nullptr;
    element->Init(name, parent);
    // Names and values are walked in step, so each call must pass at least as many values as there
    // are attribute names.
    auto value = values.begin();
    for (std::u16string_view attribute : names) element->SetAttribute(std::u16string(attribute), *value++);
    if (parent->AddChild(element) != 0) return element;
    element->Release();
    return nullptr;
  };
  static constexpr std::array<std::u16string_view, 1> kEffectAttributes = {u"Name"};
  bool complete = true;
  for (const EndpointEntry& endpoint : m_Endpoints) {
    IXmlObject* e = add(root, u"Endpoint", ProfileEndpointAttributes, {endpoint.Name, endpoint.DataFlow});
    for (const EffectEntry& effect : endpoint.Effects) {
      IXmlObject* a = e != nullptr ? add(e, u"ApoEffect", kEffectAttributes, {effect.Name}) : nullptr;
      for (const LocalPropertyInfo& p : effect.Properties) {
        // `complete` stays false after the first failure, and the short circuit then keeps further
        // properties from being made.
        complete = complete && a != nullptr &&
                   add(a, u"Property", ProfilePropertyAttributes,
                       {p.Name, p.Value, p.UIName, p.ValueType, p.Args, p.ArgsType});
      }
      complete = complete && a != nullptr;
    }
    complete = complete && e != nullptr;
  }
  if (complete) return root;
  root->Release();  // a partial tree would write a partial file
  return nullptr;
}

// Writes m_Endpoints, not the tables, so BuildBackup must have run since the last change.
int CDeviceInfoSetting::Save() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return 0;
  IXmlObject* root = BuildTree(*controller);
  if (root == nullptr) return 0;
  const int saved = controller->Save(ProfilePath(), root);
  root->Release();
  return saved;
}

// The pointer leads into m_Tables, so writing through it changes the live record. For kind 7,
// "__Manual" is not in the first row's table and is found in the second.
LocalPropertyInfo* CDeviceInfoSetting::FindLocal(std::int32_t kind, const std::u16string& key) {
  for (const EffectRow& row : kEffectRows) {
    if (row.kind != kind) continue;
    for (LocalPropertyInfo& record : m_Tables[row.table])
      if (record.UIName == key) return &record;
  }
  return nullptr;
}

// Returns 0 when the record exists and -1 when the kind has no such key. The lock is recursive
// because a write calls Save, which takes it again.
int CDeviceInfoSetting::AccessLocalProperty(std::int32_t kind, const std::u16string& key, void* buffer,
                                            std::int32_t type, std::int32_t size, bool set) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  LocalPropertyInfo* record = FindLocal(kind, key);
  if (record == nullptr) return -1;
  if (set) {
    record->Value = ValueText(buffer, type, size);
    BuildBackup();
    Save();  // a failed write is not reported; the value stays changed in memory
    return 0;
  }
  // A read ignores `type` and `size`: the buffer receives the stored UTF-16 text, even for a
  // number, up to kMaxAnswerUnits units and with no terminator added.
  const std::size_t units = std::min(record->Value.size(), kMaxAnswerUnits);
  std::memcpy(buffer, record->Value.data(), units * sizeof(char16_t));
  return 0;
}
