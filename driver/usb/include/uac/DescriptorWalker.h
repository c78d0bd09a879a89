#pragma once
// The one walker over class-specific descriptor runs that every descriptor parser of the driver uses
// (Audio Class 1 now, Class 2 and the device variants with their own rule tables). Each descriptor is
// checked before the parser sees it: a bLength below 2 (3 for a class-specific descriptor, which has a
// subtype), past the remaining bytes, or below what the parser's rule for its type and subtype needs
// (the fixed part, then the variable part its count fields announce: a unit's source list, a
// format's rate list) ends the walk with STATUS_UNSUCCESSFUL. A bLength of 0 therefore never loops.

#include "kernel/kernel.h"

// What a descriptor of one type (and, for a class-specific type, one subtype) needs.
struct DescriptorRule {
  UCHAR type;
  bool anySubtype;   // TRUE: every descriptor of the type
  UCHAR subtype;
  UCHAR minimum;     // the fixed part, read before `required`
  // The whole length the descriptor's own count fields ask for; reads only its first `minimum`
  // bytes. NULL: the fixed part is all.
  ULONG (*required)(const UCHAR* descriptor);
};

struct DescriptorRules {
  const DescriptorRule* rules;
  ULONG count;
};

// TRUE when a descriptor of bLength bytes (already known to lie inside its buffer) meets its rule.
bool DescriptorFits(const UCHAR* descriptor, const DescriptorRules& rules);

class CDescriptorWalker {
 public:
  CDescriptorWalker(const UCHAR* begin, ULONG length, const DescriptorRules& rules);

  // STATUS_SUCCESS with *descriptor at the next descriptor; STATUS_NO_MORE_ENTRIES at the end;
  // STATUS_UNSUCCESSFUL for a descriptor that breaks a rule (the walk then stays ended).
  NTSTATUS Next(const UCHAR** descriptor);
  // The first byte after the last descriptor returned.
  const UCHAR* Position() const { return m_Position; }

 private:
  const UCHAR* m_Position;
  const UCHAR* m_End;
  const DescriptorRules& m_Rules;
  bool m_Failed = false;
};
