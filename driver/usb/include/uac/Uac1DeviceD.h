#pragma once
// Device variant D: the headset that renders through software. The generic Class 1 device with its
// own start (the capability record by the sub-model code in the product string), feature units that
// build the render effect nodes for their vendor controls 0x8B (multi-tap room) and 0x8C (QSH
// surround), and render streams that present eight channels (mask 0x63F) whatever the descriptor
// says, of which the device plays the first two (CRM7184Render).
//
// The device answers IUnknown, IAudioHal and IAdapterPowerManagement only: an endpoint-type change
// asked of it fails and is undone.

#include "uac/Uac1Device.h"
#include "uac/Uac1Entities.h"

class CMultiTapEffectNode;
class CQshEffectNode;

// A Class 1 feature unit whose vendor controls 0x8B and 0x8C become the render effect nodes. When it
// builds both, the multi-tap node knows that the surround node follows it on the stream.
class CDspFeatureUnit : public CUac1FeatureUnit {
 public:
  CDspFeatureUnit(PUNKNOWN outerUnknown, ULONG id) : CUac1FeatureUnit(outerUnknown, id) {}
  NTSTATUS BuildNodes(IAudioHal* device) override;

 protected:
  NTSTATUS BuildControlNode(IAudioHal* device, ULONG control) override;

 private:
  template <typename Node>
  NTSTATUS BuildEffectNode(IAudioHal* device, Node** built);

  CMultiTapEffectNode* m_MultiTap = nullptr;  // held by the unit's node list
  CQshEffectNode* m_Qsh = nullptr;
};

class CUac1DeviceD : public CUac1Device {
 public:
  static constexpr ULONG kObjectTag = MakeTag("7184");
  static constexpr WORD kRenderChannels = 8;

  CUac1DeviceD(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId)
      : CUac1Device(outerUnknown, vendorId, productId) {}
  // IUnknown, IAudioHal and IAdapterPowerManagement.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The capability record by the sub-model code (5 or 6; another: STATUS_UNSUCCESSFUL), then the
  // AudioControl and AudioStreaming interfaces and OnPowerUp.
  NTSTATUS Start() override;
  // The Class 1 walk and source resolution; output terminals keep their type.
  NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) override;

 protected:
  NTSTATUS CreateEntity(UCHAR* descriptor) override;
  NTSTATUS NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) override;
  // Render formats get eight channels; capture formats are the generic ones.
  NTSTATUS AddFormats(StreamingState& state, const UCHAR* descriptor) override;

 private:
  NTSTATUS FillCapabilities(UCHAR subModel);
};

NTSTATUS CreateUac1DeviceD(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);
