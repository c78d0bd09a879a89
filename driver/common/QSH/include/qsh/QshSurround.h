#pragma once
// The render effect chain's view of the headphone engine: keeps the user's surround parameters in a
// plain set and a crosstalk-cancel set (one of them active), turns them into the engine's room
// types, speaker-angle codes and crosstalk codes, and folds the chain's eight channels to the two
// headphone channels. Without an engine, or disabled, it folds with a fixed matrix.
//
// Made with `new (NonPagedPool, CQshSurround::kPoolTag) CQshSurround()` and deleted through its
// virtual destructor. Setters run at PASSIVE_LEVEL, Process at DISPATCH_LEVEL; a spin lock keeps a
// filter rebuild and a running Process apart.

#include "kernel/irql.h"
#include "kernel/poolnew.h"
#include "portcls/wavefmt.h"
#include "qsh/AudioApp.h"

class CQshSurround : public PoolAllocated {
 public:
  static constexpr ULONG kPoolTag = MakeTag("QUAV");
  static constexpr int kChannels = 8;
  static constexpr int kNoCode = -1;

  CQshSurround();
  virtual ~CQshSurround();
  CQshSurround(const CQshSurround&) = delete;
  CQshSurround& operator=(const CQshSurround&) = delete;

  // The engine takes the format's rate, 8 inputs and the format's channel count as outputs.
  // Returns 1; -1 without an engine or when the engine refuses the format.
  int SetFormat(const WAVEFORMATEX* format);
  void SetEnable(int enable);
  void SetCtcMode(int mode);
  void SetRoomSize(int index);
  void SetSpeakerAngle(int angle);
  void SetAngleVariant(int variant);
  void SetCtcRoomSize(int index);
  void SetCtcSpeakerAngle(int angle);
  void SetCtcAngleVariant(int variant);
  void SetCtcAngle(int index);

  int GetRoomSize() const { return plain_.roomSize; }
  int GetAngleVariant() const { return plain_.variant; }
  int GetCtcRoomSize() const { return ctc_.roomSize; }
  int GetCtcAngleVariant() const { return ctc_.variant; }
  int GetCtcMode() const { return m_CtcMode; }
  int GetSpeakerAngle() const { return plain_.angle; }
  int GetCtcSpeakerAngle() const { return ctc_.angle; }
  int GetCtcAngleCode() const { return m_CtcAngle; }
  int GetEnable() const { return m_Enable; }

  // In place on 8 channel buffers; afterwards channels 0 and 1 hold the headphone signal.
  void Process(float* const* channels, ULONG frames);

  // Engine speaker-angle code of a speaker angle (index 0..3 or degrees 25..40, or 31) and variant;
  // kNoCode when the angle has none.
  static int MapSpeakerAngle(int variant, int angle);
  // Engine room type of a room size index.
  static int MapRoomSize(int index);
  // Crosstalk angle code of a crosstalk angle index; other values pass unchanged.
  static int MapCtcAngle(int index);

  AudioApp* Engine() const { return m_Engine; }

 private:
  struct ParameterSet {
    int roomSize = 1;
    int angle = 30;
    int variant = 0;
  };

  void Load(const ParameterSet& set);
  void LoadCtcCode();
  void Fold(float* const* channels, ULONG frames) const;

  AudioApp* m_Engine = nullptr;
  int m_CtcMode = 0;
  int m_Enable = 0;
  ParameterSet ctc_;
  ParameterSet plain_;
  int m_CtcAngle = 20;
  KSPIN_LOCK m_Lock;
};
