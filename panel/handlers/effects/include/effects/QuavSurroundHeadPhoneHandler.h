#pragma once
// The brand spatialiser for headphones ("QuavSurroundHeadPhone"): the switch, channel copy, the
// virtual room (large, medium, small), music or movie, and the speaker test. Two families: the plain
// one drives the spatialiser's own keys on a two-channel output; the virtual one drives the generic
// virtual-surround keys on an eight-channel output.

#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

class IQuavSurroundHeadPhoneHandler {
 public:
  // 1, or 0 when the switch's write was refused.
  virtual int ToggleEnable() = 0;
  // Room 0 large, 1 medium, 2 small; always 1.
  virtual int SetRoomSize(std::int32_t room) = 0;

 protected:
  ~IQuavSurroundHeadPhoneHandler() = default;
};

// What both families share: the members, the controls that follow the switch, the speaker test.
class CQuavSurroundHeadPhoneBase : public CBaseHandler, public IQuavSurroundHeadPhoneHandler {
 public:
  // Stops a playing test sound and waits for it, nobody getting its end.
  void StopWork() override;
  // "SpeakerTestView" only while the effect is on.
  BOOL IsControlVisible(const std::u16string& name) override;
  // The switch always, everything else while the effect is on.
  BOOL IsControlEnabled(const std::u16string& name) override;
  void OnPlayStart(int channel) override;
  void OnPlayEnd(int channel) override;

 protected:
  struct Keys {
    const char16_t* enable;
    const char16_t* room;
    const char16_t* mode;
    std::int32_t channels;  // the output's channel count the panel works with
    int roomReport;         // fromDevice of a room report
  };
  explicit CQuavSurroundHeadPhoneBase(const Keys& keys) : m_Keys(keys) {}

  // The refresh both families share once m_bEnabled and the switch's check are known.
  void ShowState(std::int32_t enableCheck);
  // The click both families share (switch, room, test, images, channel settings); nothing for a name
  // that is none of them.
  bool ClickShared(const std::u16string& name, BOOL* result);
  int SetRoomSize(std::int32_t room) override;
  void WarnUnlessChannels();

  const Keys m_Keys;
  // Kept as made: 1 until the first refresh.
  std::int32_t m_bEnabled = 1;
  std::int32_t m_bChannelCopy = 1;
};

class CQuavSurroundHeadPhoneHandler : public CQuavSurroundHeadPhoneBase {
 public:
  CQuavSurroundHeadPhoneHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  // 1, or 0 when the write was refused (the member then stays as the device keeps it).
  virtual int ToggleChannelCopy();
  // The spatialiser's mode operation (effects::SetSpatialiserMode); always 0.
  virtual int SetMode(std::int32_t mode);

  // Start-up defaults, by the switch: only a device that cannot read it gets them.
  static void InitDeviceDefaults(std::int32_t kind);
};

class CHeadPhoneQuavSurroundHeadPhoneHandler : public CQuavSurroundHeadPhoneHandler {
 public:
  CHeadPhoneQuavSurroundHeadPhoneHandler();
};

class CSpeakerQuavSurroundHeadPhoneHandler : public CQuavSurroundHeadPhoneHandler {
 public:
  CSpeakerQuavSurroundHeadPhoneHandler();
};

class CVirtualQuavSurroundHeadPhoneHandler : public CQuavSurroundHeadPhoneBase {
 public:
  CVirtualQuavSurroundHeadPhoneHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;

  int ToggleEnable() override;
  // The generic virtual surround's mode; always 0.
  virtual int SetMode(std::int32_t mode);
};

class CSpeakerVirtualQuavSurroundHeadPhoneHandler : public CVirtualQuavSurroundHeadPhoneHandler {
 public:
  CSpeakerVirtualQuavSurroundHeadPhoneHandler();
};
