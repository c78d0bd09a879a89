#pragma once
// The capture endpoints' volume panels: the line input's ("LineInVol") and the microphones'
// ("MicInVol", "DesktopMicVol"). Beside the channel group they show the "AA" level group when the
// device has that level (hiding ListenToDevice then), and centre the channel group when it has not.
// The microphone's panel also locks the balance while a microphone effect that needs equal channels
// is on (or whenever the device has noise cancellation), and shows one channel for a mono microphone.

#include "panels/VolHandler.h"
#include "win32/geometry.h"

// What both capture panels share: the AA group's layout state.
class CCaptureVolHandler : public CVolHandler {
 public:
  void RefreshControls() override;

  // Whether the last Refresh changed the AA group's visibility.
  std::int32_t AAVisibilityChanged() const { return m_VisibilityChanged; }

 protected:
  CCaptureVolHandler() = default;
  // The microphone's steps between the layout and the base refresh; nothing here.
  virtual void RefreshMicrophone() {}

 private:
  std::int32_t m_FirstRefresh = 1;
  std::int32_t m_VisibilityChanged = 0;
  std::int32_t m_AAShift = 0;
  RECT m_ChannelGroupRect{};
};

class CLineInVolHandler : public CCaptureVolHandler {
 public:
  CLineInVolHandler() { m_Name = u"LineInVolHandler"; }
};

class CMicrophoneVolHandler : public CCaptureVolHandler {
 public:
  CMicrophoneVolHandler() { m_Name = u"MicrophoneVolHandler"; }

 protected:
  void RefreshMicrophone() override;

 private:
  void SyncEffectBalanceLock();
  void CheckMonoDevice();
  void ApplyMonoLayout();
  // One group's level on the middle of its card, its dB box and unit as one row centred there.
  void PlaceMonoGroup(const std::u16string& level, const std::u16string& box, const std::u16string& unit);
};
