#pragma once
// Device variant A's fixed configuration descriptor and the rewrite that removes from it what a
// product does not offer (inputs, recording paths, render channel counts) before the parsers read
// it. The rewrite reads fixed offsets, so it first checks the layout: the configuration must hold at
// least the fixed part, and every segment of it must start with the descriptor it is meant to be
// (length, type, subtype or interface number and alternate setting) and chain its descriptors exactly
// to its end. Bytes after the fixed part (the HID interface) are kept as they are.

#include "kernel/kernel.h"

// The start flags, in the device's order; each is a byte under "Settings".
enum VariantAFlag : ULONG {
  kDisableMicInTerminal,
  kDisableLineInTerminal,
  kDisableSpdifInTerminal,
  kDisableMicInAAUnit,
  kDisableLineInAAUnit,
  kDisableMicInRecUnit,
  kDisableLineInRecUnit,
  kDisableStereoMixRecUnit,
  kSupportHPOut,
  kSupportSpdifOut,
  kDisable2ChOutSupported,
  kDisable4ChOutSupported,
  kDisable6ChOutSupported,
  kDisable8ChOutSupported,
  kVariantAFlagCount,
};

struct VariantAFlags {
  UCHAR flag[kVariantAFlagCount] = {};
  UCHAR& operator[](ULONG index) { return flag[index]; }
  UCHAR operator[](ULONG index) const { return flag[index]; }
};

// A flag's value name and its default.
struct VariantAFlagSetting {
  const WCHAR* name;
  UCHAR defaultValue;
};
extern const VariantAFlagSetting kVariantAFlagSettings[kVariantAFlagCount];

constexpr ULONG kVariantAConfigurationBytes = 509;
constexpr ULONG kVariantARewriteBytes = 4096;
constexpr ULONG kVariantAPoolTag = MakeTag("2919");

// The ids of the fixed layout's terminals and units that the rewrite and the device name.
namespace variant_a {
constexpr UCHAR kMicRecordingUnit = 8;
constexpr UCHAR kMicMonitoringUnit = 9;
constexpr UCHAR kLineInMonitoringUnit = 11;
constexpr UCHAR kLineInRecordingUnit = 15;
constexpr UCHAR kSpdifInUnit = 16;
constexpr UCHAR kStereoMixUnit = 2;
constexpr UCHAR kRenderTerminal = 1;
}  // namespace variant_a

// Whether `configuration` (`length` bytes readable) has variant A's layout.
bool MatchesVariantALayout(const UCHAR* configuration, ULONG length);

// Applies the flags' implications to `flags` and rewrites `configuration` in place (wTotalLength
// becomes the new length). STATUS_UNSUCCESSFUL, changing nothing: Disable6ChOutSupported together
// with Disable8ChOutSupported, a configuration without the layout, or no memory for the copy.
NTSTATUS RewriteVariantAConfiguration(UCHAR* configuration, ULONG length, VariantAFlags& flags);
