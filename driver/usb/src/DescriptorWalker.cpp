/*
 * Steps through a buffer of USB descriptors and hands out a pointer to each one that is long
 * enough to be read. Next checks bLength against the bytes left, then DescriptorFits compares it
 * with the rule FindRule picks from the caller's table. The position moves by bLength after a
 * success, and the first bad descriptor ends the walk for good.
 */
#include "uac/DescriptorWalker.h"

#include "usb/usbaudio.h"

namespace {

constexpr ULONG kCommonBytes = 2;         // bLength, bDescriptorType
constexpr ULONG kClassSpecificBytes = 3;  // and bDescriptorSubtype

bool ClassSpecific(UCHAR type) { return type == CS_INTERFACE || type == CS_ENDPOINT; }

// The first matching row wins. The third byte is compared for class-specific types alone, since a
// standard descriptor keeps another field there.
const DescriptorRule* FindRule(const UCHAR* descriptor, const DescriptorRules& rules) {
  for (ULONG i = 0; i < rules.count; ++i) {
    const DescriptorRule& rule = rules.rules[i];
    if (rule.type != descriptor[1]) continue;
    if (rule.anySubtype || (ClassSpecific(descriptor[1]) && rule.subtype == descriptor[2])) return &rule;
  }
  return nullptr;
}

}  // namespace

bool DescriptorFits(const UCHAR* descriptor, const DescriptorRules& rules) {
  const ULONG length = descriptor[0];
  if (length < kCommonBytes || (ClassSpecific(descriptor[1]) && length < kClassSpecificBytes)) return false;
  const DescriptorRule* rule = FindRule(descriptor, rules);
  if (rule == nullptr) return true;
  // The minimum comes first because the required function reads a count byte that lies inside it.
  if (length < rule->minimum) return false;
  return rule->required == nullptr || length >= rule->required(descriptor);
}

CDescriptorWalker::CDescriptorWalker(const UCHAR* begin, ULONG length, const DescriptorRules& rules)
    : m_Position(begin), m_End(begin != nullptr ? begin + length : nullptr), m_Rules(rules) {}

NTSTATUS CDescriptorWalker::Next(const UCHAR** descriptor) {
  *descriptor = nullptr;
  if (m_Failed) return STATUS_UNSUCCESSFUL;
  if (m_Position == m_End) return STATUS_NO_MORE_ENTRIES;
  const auto remaining = static_cast<ULONG>(m_End - m_Position);
  // The length byte is inside the buffer; the type byte only when bLength says it is.
  const ULONG length = m_Position[0];
  // A bLength of 0 would keep the walk on the same byte, and 9 with 7 bytes left would run past
  // the end.
  if (length < kCommonBytes || length > remaining) {
    DbgPrint("descriptor walk: a bLength of %u with %u bytes left\n", length, remaining);
    m_Failed = true;
    return STATUS_UNSUCCESSFUL;
  }
  if (!DescriptorFits(m_Position, m_Rules)) {
    DbgPrint("descriptor walk: type 0x%02X subtype 0x%02X of %u bytes is shorter than its fields\n", m_Position[1],
             length > kCommonBytes ? m_Position[2] : 0, length);
    m_Failed = true;
    return STATUS_UNSUCCESSFUL;
  }
  *descriptor = m_Position;
  m_Position += length;
  return STATUS_SUCCESS;
}
