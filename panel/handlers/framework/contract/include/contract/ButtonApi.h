#pragma once
// The contract between the control panel and the maker's headset-button library "DVHID", loaded at
// run time: where it lies, the button record, the exports' names and function types. The panel owns
// this contract; a library (ours is simulated) checks its exports against these types.

#include <cstddef>
#include <cstdint>

namespace dvhid {

inline constexpr const char16_t* kLibrary64 = u"Driver/DVHID/DVHID_X64.dll";
inline constexpr const char16_t* kLibrary32 = u"Driver/DVHID/DVHID_X86.dll";

#pragma pack(push, 1)
// One button, as the library describes it and as the panel pushes its state back.
struct ButtonRecord {
  std::int32_t code;          // kButton*; other codes stand for no property
  std::uint8_t reserved0[8];  // the library's own
  std::int32_t state;         // state to show on the headset: 1 on, 0 off (written by the panel)
  std::int32_t endpointKind;  // endpoint kind of the button's property
  std::int32_t flow;          // 0 render, 1 capture
  std::int32_t pushFlag;      // non-zero: the panel writes `state` and pushes the record back
  std::uint8_t reserved1[4];
};
#pragma pack(pop)

static_assert(sizeof(ButtonRecord) == 32);
static_assert(offsetof(ButtonRecord, state) == 12 && offsetof(ButtonRecord, endpointKind) == 16 &&
              offsetof(ButtonRecord, flow) == 20 && offsetof(ButtonRecord, pushFlag) == 24);

inline constexpr std::int32_t kButtonHeadphoneSurround = 105;
inline constexpr std::int32_t kButtonNoiseCancellation = 108;

// GetButtonDescription without a buffer answers this and sets the byte count it needs.
inline constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057u);

// Runs on the library's own thread for every press.
using ButtonCallback = void (*)(ButtonRecord* record);
// The library's push function: shows the record's state on the headset.
using PushFunction = std::int32_t (*)(ButtonRecord* record, std::int32_t reserved);

// `vendorId` and `productId` are "0X" and four upper-case hexadecimal digits, or empty.
using StartDeviceFn = std::int32_t (*)(ButtonCallback callback, const char16_t* vendorId, const char16_t* productId);
using CloseDeviceFn = std::int32_t (*)();
using GetButtonDescriptionFn = std::int32_t (*)(ButtonRecord* buffer, std::uint32_t* bytes);
using GetCallBackFn = std::int32_t (*)(PushFunction* slot);

inline constexpr const char* kStartDevice = "StartDevice";
inline constexpr const char* kCloseDevice = "CloseDevice";
inline constexpr const char* kGetButtonDescription = "GetButtonDescription";
inline constexpr const char* kGetCallBack = "GetCallBack";

}  // namespace dvhid
