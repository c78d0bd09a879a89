#pragma once
// The virtual speaker room ("Virtual") of the Speaker, SpeakerQuarter, HeadPhone and SPDIFOut
// endpoints: eight speakers placed around the listener in the room control "PanelVSRoom", each with a
// direction and a distance that are device properties of their own, the distance shown as a level in
// dB; buttons move every level one dB, "Reset" puts the speakers back, and four radios choose manual
// dragging, clockwise or counter-clockwise rotation of the room, or turning all speakers together.
//
// Threads: the user-interface thread, and the room's rotation thread, which calls OnSpeakersRotated
// and OnRedrawRequest. The rotation writes the angles of the handler's endpoint kind under the lock
// and reports nothing itself: it posts the handler's work (one message while any report is pending),
// and the window reports the angle keys on its thread. The redraw request is posted the same way.
// The panel is kept while another panel is shown, so a rotation goes on writing in the background.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "framework/BaseHandler.h"
#include "framework/HandlerSeams.h"

class CPanelVirtualSpeaker;
class CWnd;

class IVirtualHandler {
 public:
  virtual int ToggleEnable() = 0;                 // 1
  virtual int SetRotationMode(int mode) = 0;      // 0
  virtual int ResetSpeakers() = 0;                // 1
  virtual int IncreaseLevel() = 0;                // 0
  virtual int DecreaseLevel() = 0;                // 0
  virtual int SetSpeakerPosition(int index, float angle, float radius, int redraw) = 0;  // 1
  virtual int ToggleChannelCopy() = 0;            // 1

 protected:
  ~IVirtualHandler() = default;
};

namespace effects {

inline constexpr int kRoomSpeakers = 8;
inline constexpr int kLowestLevel = -13, kHighestLevel = 4;
inline constexpr int kResetLevel = -4;

// The room control's angle (radians, clockwise, 0 ahead) as whole device degrees in -180..179.
int PanelAngleToDegrees(float radians);
float DegreesToPanelAngle(int degrees);
// The room control's radius as a device distance (19 and up); back as a radius.
int RadiusToDistance(float radius);
float DistanceToRadius(int distance);

}  // namespace effects

class CVirtualHandler : public CBaseHandler, public IVirtualHandler, public IVirtualSpeakerHandler {
 public:
  CVirtualHandler();

  void RefreshControls() override;
  // Pauses a rotation, keeping the stored mode, and leaves as every handler does.
  void StopWork() override;
  BOOL KeepPanelCached() override { return TRUE; }
  BOOL IsControlEnabled(const std::u16string& name) override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnSpeakerMoved(int index, float angle, float radius, int redraw) override;
  BOOL OnSpeakersRotated(const float values[16], int flag) override;
  void OnRedrawRequest() override;
  // The window's thread: the pending angle reports of the rotation, then the base's work.
  void RunQueuedWork() override;

  int ToggleEnable() override;
  int SetRotationMode(int mode) override;
  int ResetSpeakers() override;
  int IncreaseLevel() override;
  int DecreaseLevel() override;
  int SetSpeakerPosition(int index, float angle, float radius, int redraw) override;
  int ToggleChannelCopy() override;

  // While the room rotates: setManual non-zero makes the stored mode manual, zero only pauses it.
  void StopRotation(BOOL setManual) override;

  static void InitDeviceDefaults(std::int32_t kind);

 protected:
  std::int32_t m_nEndpointKind = 0;

 private:
  std::int32_t ReadEnable();
  void RefreshSpeakers();
  void RefreshState();
  void UpdateRotationButtons(BOOL redraw);
  void StepLevels(bool up);
  void ApplyDefaultPositions();
  // A speaker's level bar and number; no value without a level.
  void ShowLevel(int index, const std::optional<std::int32_t>& level, BOOL redraw);
  // One speaker as the device keeps it: its level and, while the room stands still, its place.
  void ShowStoredSpeaker(int index);
  CPanelVirtualSpeaker* Room() const;
  // The window that gets the rotation's posts and the room it redraws, noted on the window's thread.
  void NoteOwner();
  void ReportPendingAngles();

  std::mutex m_Lock;  // the rotation's writes against the level steps
  const std::thread::id m_UiThread = std::this_thread::get_id();
  std::atomic<CWnd*> m_pOwner{nullptr};
  std::atomic<CPanelVirtualSpeaker*> m_pRoom{nullptr};
  std::atomic<unsigned> m_PendingAngles{0};  // one bit per speaker
};

class CSpeakerVirtualHandler : public CVirtualHandler {
 public:
  CSpeakerVirtualHandler();
};

class CSPDIFOutVirtualHandler : public CVirtualHandler {
 public:
  CSPDIFOutVirtualHandler();
};

class CHeadPhoneVirtualHandler : public CVirtualHandler {
 public:
  CHeadPhoneVirtualHandler();
};

class CSpeakerQuarterVirtualHandler : public CVirtualHandler {
 public:
  CSpeakerQuarterVirtualHandler();
};
