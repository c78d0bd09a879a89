#pragma once
// The contract between the control panel and the maker's configuration library "Quenlink", which the
// panel loads at run time: where the library lies, the records that cross the boundary, the exports'
// names and function types, and the change events. The panel owns this contract; a library (ours is
// simulated) includes this file and checks its exports against these types at compile time.
//
// Every export answers an int32: 0 is success, anything else the library's own failure code. The
// library's codes never take the values the panel gives its own results (100, -1 and 1).

#include <cstddef>
#include <cstdint>

namespace quenlink {

// ---- where the panel loads it from (after the program's folder) ------------------------------------
inline constexpr const char16_t* kLibraryVista64 = u"Driver/x64/vista/Quenlink.dll";
inline constexpr const char16_t* kLibraryXp64 = u"Driver/x64/xp/Quenlink.dll";
inline constexpr const char16_t* kLibraryVista32 = u"Driver/x86/vista/Quenlink.dll";
inline constexpr const char16_t* kLibraryXp32 = u"Driver/x86/xp/Quenlink.dll";

// ---- records (little-endian, packed) ---------------------------------------------------------------
#pragma pack(push, 1)
// One endpoint device. The library fills it and gets it back with every device call; the panel
// never interprets `deviceNumber`.
struct DeviceIdentity {
  std::int32_t deviceNumber;
  std::int32_t endpointKind;
  std::int32_t flow;   // kFlowRender or kFlowCapture
  std::int32_t state;  // kState*
};

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// Argument of "IsSupportFormat" (argument type 4, 8 bytes).
struct FormatQueryArgs {
  std::uint16_t channels;
  std::uint16_t bitsPerSample;
  std::uint32_t sampleRate;
};

// Value of "DevFormatControl" (property type 4, 12 bytes).
struct DeviceFormatRecord {
  std::int32_t sampleRate;
  std::int32_t bitDepth;
  std::int32_t channels;
};

// Argument of "VirtualSurroundEffectControl" (argument type 4, 12 bytes): selector 1 with index -1
// reads the effect's GUID text; selector 4 addresses the switch (index -1), the mode (1) and the room
// size (0).
struct VirtualSurroundArgs {
  std::int32_t selector;
  std::int32_t index;
  std::int32_t reserved;
};

// Argument of the speaker-shift queries (argument type 4, 8 bytes): {kSpeakerShiftSelector, value}.
struct SpeakerShiftArgs {
  std::int32_t selector;
  std::int32_t value;
};
#pragma pack(pop)

static_assert(sizeof(DeviceIdentity) == 16 && offsetof(DeviceIdentity, state) == 12);
static_assert(sizeof(Guid) == 16 && offsetof(Guid, data4) == 8);
static_assert(sizeof(FormatQueryArgs) == 8 && offsetof(FormatQueryArgs, sampleRate) == 4);
static_assert(sizeof(DeviceFormatRecord) == 12 && offsetof(DeviceFormatRecord, channels) == 8);
static_assert(sizeof(VirtualSurroundArgs) == 12 && offsetof(VirtualSurroundArgs, reserved) == 8);
static_assert(sizeof(SpeakerShiftArgs) == 8);

inline constexpr std::int32_t kSpeakerShiftSelector = 28;

// The value and argument buffers of PropertyControl are this large. A read answers a terminated
// UTF-16 text inside the value buffer.
inline constexpr std::size_t kPropertyBufferBytes = 1024;

inline constexpr std::int32_t kFlowRender = 0;
inline constexpr std::int32_t kFlowCapture = 1;

// Device states (the operating system's endpoint states).
inline constexpr std::int32_t kStateActive = 1;
inline constexpr std::int32_t kStateDisabled = 2;
inline constexpr std::int32_t kStateNotPresent = 4;
inline constexpr std::int32_t kStateUnplugged = 8;

// Roles of "DefaultDeviceControl" (its int32 argument): writing 1 with kRoleConsole makes the device
// the default for the console and multimedia roles, with kRoleCommunications for communications.
inline constexpr std::int32_t kRoleConsole = 0;
inline constexpr std::int32_t kRoleMultimedia = 1;
inline constexpr std::int32_t kRoleCommunications = 2;

// ---- change events -------------------------------------------------------------------------------
// The callback runs on the library's one event thread, never while the library holds its own lock.
// `device` is the endpoint concerned (null when none); `value` is an endpoint kind or, for
// kEventDeviceChange, a mask of kChange* bits.
using EventCallback = void (*)(void* context, const DeviceIdentity* device, std::int32_t eventType,
                               std::int32_t value);

inline constexpr std::int32_t kEventVolume = 0;          // master level changed
inline constexpr std::int32_t kEventMute = 1;
inline constexpr std::int32_t kEventChannelVolume = 2;   // the level of one channel changed
inline constexpr std::int32_t kEventDeviceChange = 3;    // value: kChange* mask
inline constexpr std::int32_t kEventBoost = 5;
inline constexpr std::int32_t kEventTestSoundEnd = 8;
inline constexpr std::int32_t kEventPropertyChange = 12;  // another program changed a property
inline constexpr std::int32_t kEventFormatChange = 13;
inline constexpr std::int32_t kEventAgc = 14;

inline constexpr std::int32_t kChangeAdded = 1;
inline constexpr std::int32_t kChangeRemoved = 2;
inline constexpr std::int32_t kChangeDisabled = 4;
inline constexpr std::int32_t kChangeUnplugged = 8;
inline constexpr std::int32_t kChangeActivated = 16;
inline constexpr std::int32_t kChangeNotPresent = 32;
inline constexpr std::int32_t kChangeDefault = 64;

// ---- exports -------------------------------------------------------------------------------------
using VantrelInitFn = std::int32_t (*)();
using VantrelInitWithGUIDFn = std::int32_t (*)(const Guid* caller);
using VantrelUnInitFn = std::int32_t (*)();
using CreateDeviceListFn = std::int32_t (*)();
using GetDeviceCountFn = std::int32_t (*)(std::int32_t flow, std::uint32_t* count);
using GetDeviceByIdFn = std::int32_t (*)(std::int32_t flow, std::uint32_t index, DeviceIdentity* identity);
// `value` and `args` point at the caller's buffer pointers (kPropertyBufferBytes each; either may be
// null on a write); `set` is 1 for a write, 0 for a read.
using PropertyControlFn = std::int32_t (*)(const DeviceIdentity* device, const char16_t* name, void** value,
                                           void** args, std::uint8_t set);
using RegisterCallbackFunctionFn = std::int32_t (*)(EventCallback callback, void* context);
using PlayTestSoundFn = std::int32_t (*)(const char16_t* path, std::uint32_t speakerMask,
                                         const DeviceIdentity* device, std::int32_t loops);
using StopTestSoundFn = std::int32_t (*)();
using CloseTestSoundFn = std::int32_t (*)();
using ShowAsioPanelFn = std::int32_t (*)(const Guid* panel);
using StopListen2DeviceFn = std::int32_t (*)(const DeviceIdentity* device);
using RunListen2DeviceFn = std::int32_t (*)(const DeviceIdentity* device);

inline constexpr const char* kVantrelInit = "VantrelInit";
inline constexpr const char* kVantrelInitWithGUID = "VantrelInitWithGUID";
inline constexpr const char* kGetDeviceById = "GetDeviceById";
inline constexpr const char* kPropertyControl = "PropertyControl";
inline constexpr const char* kRegisterCallbackFunction = "RegisterCallbackFunction";
inline constexpr const char* kGetDeviceCount = "GetDeviceCount";
inline constexpr const char* kCreateDeviceList = "CreateDeviceList";
inline constexpr const char* kPlayTestSound = "PlayTestSound";
inline constexpr const char* kStopTestSound = "StopTestSound";
inline constexpr const char* kCloseTestSound = "CloseTestSound";
inline constexpr const char* kShowAsioPanel = "ShowAsioPanel";
inline constexpr const char* kStopListen2Device = "StopListen2Device";
inline constexpr const char* kRunListen2Device = "RunListen2Device";
inline constexpr const char* kVantrelUnInit = "VantrelUnInit";

// The fourteen exports in the order the panel looks them up.
inline constexpr const char* kExportNames[] = {
    kVantrelInit,    kVantrelInitWithGUID, kGetDeviceById,     kPropertyControl,  kRegisterCallbackFunction,
    kGetDeviceCount, kCreateDeviceList,    kPlayTestSound,     kStopTestSound,    kCloseTestSound,
    kShowAsioPanel,  kStopListen2Device,   kRunListen2Device,  kVantrelUnInit};

}  // namespace quenlink
