#pragma once
// The effect families of the start-up restore (CDriverInstance::RestoreAllEffects). Each handler
// library registers the start-up defaults of its families by an explicit call at the program's start
// (one Register...() per library); nothing registers itself. For every listed device, in list order,
// the restore calls the family of each feature the device supports, in the order of this enum.

#include <cstdint>
#include <string>

enum class RestoreFamily : int {
  Virtual,
  RenderKaraoke,   // "Karaoke" of a render device
  CaptureKaraoke,  // "Karaoke" and "QuavMorphel" of a capture device: (kind, echo, voice)
  Setting,
  EQ,
  EM,
  DTSSS,
  DTSNeoPC,
  DolbyPLIIx,
  DolbyHPVS,
  BeamForming,
  AEC,
  ENC,
  NoiseReduction,
  Boost,
  Gravelo,
  QuavSmartVolume,
  QuavDynamicBass,
  QuavAudioSheenor,
  QuavVoiceClarity,
  QuavSurroundHeadPhone,
  QuavSurroundSpeakers,
};
inline constexpr int kRestoreFamilyCount = static_cast<int>(RestoreFamily::QuavSurroundSpeakers) + 1;

// A family's start-up defaults for the first active device of the endpoint kind.
using RestoreFunction = void (*)(std::int32_t kind);
// The capture karaoke family's, with whether the device supports the echo and the voice changer.
using CaptureKaraokeRestore = void (*)(std::int32_t kind, std::int32_t echo, std::int32_t voice);

// Registers the family's function, replacing an earlier one (null unregisters it). False, and nothing
// registered, when the function's kind does not fit the family (CaptureKaraoke takes the second form,
// every other family the first).
bool RegisterRestoreFamily(RestoreFamily family, RestoreFunction function);
bool RegisterRestoreFamily(RestoreFamily family, CaptureKaraokeRestore function);
// Forgets every registration (and which missing families were reported).
void ClearRestoreFamilies();

// The feature name the family restores ("Virtual", "Karaoke", "Setting", "EQ", ...).
std::u16string RestoreFamilyName(RestoreFamily family);

// The restore's view of the registrations: the family's function, or null when it has none (the
// first time a family is found missing this way it is named in the markup log).
RestoreFunction RegisteredRestore(RestoreFamily family);
CaptureKaraokeRestore RegisteredCaptureKaraokeRestore();
