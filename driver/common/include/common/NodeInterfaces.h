#pragma once
// Control-node interfaces the streams use: the clock node that carries a Class 2 stream's sample
// rate. Interfaces only; the nodes belong to the driver core.

#include "common/DeviceModel.h"

// {E1A6E8A0-3C43-4950-901B-9E84F6C3C2EC}
inline constexpr GUID IID_IClockNode = {0xE1A6E8A0, 0x3C43, 0x4950, {0x90, 0x1B, 0x9E, 0x84, 0xF6, 0xC3, 0xC2, 0xEC}};

struct IClockNode : IUnknown {
  // *count in: room in `rates`; out: the rate count.
  virtual NTSTATUS CopyRates(ULONG* count, ULONG* rates) = 0;
  virtual NTSTATUS GetRateCount(ULONG* count) = 0;
  virtual NTSTATUS SetRate(ULONG rate) = 0;
  virtual NTSTATUS GetRate(ULONG* rate) = 0;
  virtual NTSTATUS IsValid(BYTE* valid) = 0;
  virtual NTSTATUS Init(ULONG count, const ULONG* rates) = 0;
};
