#pragma once
// The chip registers of a device family that has them, written through the device object: the
// family-A render stream writes the sample-rate field and the non-PCM bit after each interface
// selection. Interface only; the family-A device implements it.

#include "kernel/ntdef.h"

struct IChipRegisters {
  // A mask of 0 writes nothing; 0xFFFF writes `value` as given; any other mask changes only the
  // masked bits of the register.
  virtual NTSTATUS WriteRegister(ULONG index, USHORT value, USHORT mask) = 0;

 protected:
  ~IChipRegisters() = default;
};
