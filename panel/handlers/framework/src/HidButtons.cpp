// The headset's buttons: opening the button library's device for the current headset, the button
// pass that shows every switch's state on the headset, and one press.

#include <algorithm>
#include <vector>

#include "Internal.h"
#include "framework/DriverInstance.h"
#include "panel/Strings.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A button list is believed up to this many records.
constexpr std::size_t kMaxButtons = 64;
constexpr std::uint32_t kRecordBytes = sizeof(dvhid::ButtonRecord);

struct ButtonProperty {
  std::int32_t code;
  const char16_t* key;
};
constexpr ButtonProperty kButtonProperties[] = {
    {dvhid::kButtonHeadphoneSurround, u"Enable_VELDAN_HPSPK_LFX"},
    {dvhid::kButtonNoiseCancellation, u"Enable_ENC_LFX"},
};

// "0X" and the code's characters upper-cased, as the button library expects the ids.
std::u16string HidIdText(const std::u16string& code) {
  std::u16string text = u"0x" + code;
  MakeUpperAscii(text);
  return text;
}

}  // namespace

HidPushSlot g_HidPushFunction{nullptr};

int HidButtonKeyRow(std::u16string_view key) {
  for (std::size_t row = 0; row < std::size(kButtonProperties); ++row)
    if (key == kButtonProperties[row].key) return static_cast<int>(row);
  return -1;
}

std::u16string HidButtonKeyOfRow(int row) {
  return row >= 0 && static_cast<std::size_t>(row) < std::size(kButtonProperties) ? kButtonProperties[row].key : u"";
}

void CDriverInstance::StartHidDevice(dvhid::ButtonCallback callback, HidPushSlot* pushSlot) {
  if (m_hHidLibrary == nullptr) return;
  CloseHidDevice();
  std::u16string id;
  {
    Guard guard(m_DeviceListLock);
    if (m_pCurrentDevice == nullptr || !ReadText(m_pCurrentDevice, u"GetDeviceID", &id)) return;
  }
  // Without both markers the library is asked with two empty ids.
  std::u16string vendor, product;
  if (FindHardwareIdCodes(id, &vendor, &product)) {
    vendor = HidIdText(vendor);
    product = HidIdText(product);
  }
  if (m_Hid.startDevice == nullptr || m_Hid.startDevice(callback, vendor.c_str(), product.c_str()) != 0) return;
  // The library fills a slot of ours; the button thread only ever sees the finished pointer.
  if (m_Hid.getCallBack != nullptr) {
    dvhid::PushFunction push = pushSlot != nullptr ? pushSlot->load() : nullptr;
    m_Hid.getCallBack(&push);
    if (pushSlot != nullptr) pushSlot->store(push);
  }
  PushButtonStates(pushSlot);
}

void CDriverInstance::PushButtonStates(HidPushSlot* pushSlot) {
  if (m_Hid.getButtonDescription == nullptr) return;
  std::uint32_t bytes = 0;
  if (m_Hid.getButtonDescription(nullptr, &bytes) != dvhid::kInvalidArg) return;
  std::size_t count = std::min<std::size_t>(bytes / kRecordBytes, kMaxButtons);
  if (count == 0) return;
  std::vector<dvhid::ButtonRecord> records(count);
  // The list may have changed since it was sized: only whole records within both answers are read.
  std::uint32_t filled = static_cast<std::uint32_t>(count) * kRecordBytes;
  m_Hid.getButtonDescription(records.data(), &filled);
  count = std::min<std::size_t>(count, filled / kRecordBytes);
  // One state for the pass: a button whose device cannot be read shows the state of the one before.
  std::int32_t state = 0;
  for (std::size_t i = 0; i < count; ++i) {
    dvhid::ButtonRecord& record = records[i];
    std::int32_t kind = 0, flow = 0;
    std::u16string key;
    MapHidButton(record, kind, flow, key);
    ReadHidButtonState(kind, flow, key, state, 0);
    if (record.pushFlag == 0) continue;
    record.state = state == 1 ? 1 : 0;
    const dvhid::PushFunction push = pushSlot != nullptr ? pushSlot->load() : nullptr;
    if (push != nullptr) push(&record, 0);
  }
}

void CDriverInstance::RefreshHidButtons() {
  if (m_hHidLibrary != nullptr) PushButtonStates(&g_HidPushFunction);
}

std::int32_t CDriverInstance::CloseHidDevice() { return m_Hid.closeDevice != nullptr ? m_Hid.closeDevice() : 0; }

void CDriverInstance::MapHidButton(const dvhid::ButtonRecord& record, std::int32_t& kind, std::int32_t& flow,
                                   std::u16string& key) {
  kind = record.endpointKind;
  flow = record.flow;
  for (const ButtonProperty& button : kButtonProperties)
    if (button.code == record.code) key = button.key;
}

void CDriverInstance::ReadHidButtonState(std::int32_t kind, std::int32_t flow, std::u16string key,
                                         std::int32_t& state, std::int32_t toggle) {
  Guard guard(m_DeviceListLock);  // the device found stays listed while its switch is flipped
  const auto found = std::find_if(m_DeviceList.begin(), m_DeviceList.end(), [&](const auto& record) {
    return record->identity.endpointKind == kind && record->identity.flow == flow;
  });
  if (found == m_DeviceList.end() || (*found)->identity.state != quenlink::kStateActive) return;
  std::int32_t value = 0;  // a failed read leaves 0, so a flip writes 1
  void* pointer = &value;
  GetPropertyOfKind(kind, key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0);
  // A button without a property reads one with an empty name, and nothing is ever written for it. The
  // state is the switch as the device keeps it: flipped only once the device took the flip.
  if (toggle != 0 && !key.empty()) {
    const std::int32_t flipped = value == 1 ? 0 : 1;
    if (SetPropertyOfKind(kind, key, &flipped, kPropertyInt, 0, nullptr, 0, 0) == 0) value = flipped;
  }
  state = value;
}

std::u16string CDriverInstance::HidButtonPress(dvhid::ButtonRecord* record, HidPushSlot* pushSlot) {
  if (record == nullptr) return u"";
  std::int32_t kind = 0, flow = 0, state = 0;
  std::u16string key;
  MapHidButton(*record, kind, flow, key);
  ReadHidButtonState(kind, flow, key, state, 1);
  if (record->pushFlag != 0) {
    record->state = state == 1 ? 1 : 0;
    const dvhid::PushFunction push = pushSlot != nullptr ? pushSlot->load() : nullptr;
    if (push != nullptr) push(record, 0);
  }
  return key;
}
