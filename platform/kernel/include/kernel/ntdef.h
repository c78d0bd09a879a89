/*
 * Maps the driver-style type names onto fixed-width standard integers and adds the small shared
 * records, status values and pool tag packing built on them. NTSTATUS is a signed 32-bit integer,
 * and NT_SUCCESS relies on that sign to split the status constants into success and failure.
 * MakeTag is evaluated from a string literal whose length is checked at compile time, and its
 * result is a ULONG.
 */
#pragma once
// Basic types and status codes of the kernel stand-in. Widths follow the original 32-bit driver model:
// ULONG and LONG are 32 bits, pointer-sized types follow the build.

#include <cstddef>
#include <cstdint>

using UCHAR = std::uint8_t;
using CHAR = char;
using BOOLEAN = std::uint8_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using SIZE_T = std::size_t;
using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using WCHAR = char16_t;
using PVOID = void*;
using HANDLE = void*;
using NTSTATUS = std::int32_t;

#ifndef TRUE
// The guard tests TRUE alone, so a header that defined it earlier must supply FALSE as well.
#define TRUE 1
#define FALSE 0
#endif

// Both views share the same eight bytes. With little-endian layout, QuadPart 0x100000002 reads as
// LowPart 2 and HighPart 1; the sign lives in HighPart, so LowPart is unsigned.
union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes leaves no room for padding, so the record keeps the standard 16-byte GUID
// layout.
static_assert(sizeof(GUID) == 16);
using REFGUID = const GUID&;
using IID = GUID;
using REFIID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  // Reached only when the three leading fields agree; the first differing byte settles the result.
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Counted UTF-16 string; lengths are in bytes, as on the original platform.
struct UNICODE_STRING {
  // Bytes in use, not characters: three WCHARs give 6. The 16-bit field caps a string at 65535
  // bytes, hence 32767 whole characters.
  USHORT Length;
  USHORT MaximumLength;
  WCHAR* Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

void RtlInitUnicodeString(UNICODE_STRING* destination, const WCHAR* source);

// ---- status codes -------------------------------------------------------------------------------
constexpr NTSTATUS STATUS_SUCCESS = 0x00000000;
// Same value as STATUS_SUCCESS, so the two can't both be case labels in one switch.
constexpr NTSTATUS STATUS_WAIT_0 = 0x00000000;
constexpr NTSTATUS STATUS_ABANDONED_WAIT_0 = 0x00000080;
// Positive, so NT_SUCCESS accepts it: a caller that waits with a timeout has to compare against
// this value explicitly. The same holds for STATUS_PENDING.
constexpr NTSTATUS STATUS_TIMEOUT = 0x00000102;
constexpr NTSTATUS STATUS_PENDING = 0x00000103;
// The hex literal has its top bit set and is unsigned; the cast makes it the negative NTSTATUS
// that NT_SUCCESS rejects.
constexpr NTSTATUS STATUS_MORE_PROCESSING_REQUIRED = static_cast<NTSTATUS>(0xC0000016);
// Codes starting with 0x8 are negative too, so NT_SUCCESS treats this one as a failure even though
// it isn't in the 0xC range.
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS STATUS_NO_MORE_ENTRIES = static_cast<NTSTATUS>(0x8000001A);
constexpr NTSTATUS STATUS_DEVICE_BUSY = static_cast<NTSTATUS>(0x80000011);
constexpr NTSTATUS STATUS_UNSUCCESSFUL = static_cast<NTSTATUS>(0xC0000001);
constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = static_cast<NTSTATUS>(0xC000000E);
constexpr NTSTATUS STATUS_END_OF_FILE = static_cast<NTSTATUS>(0xC0000011);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = static_cast<NTSTATUS>(0xC0000024);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = static_cast<NTSTATUS>(0xC000009A);
constexpr NTSTATUS STATUS_DEVICE_NOT_READY = static_cast<NTSTATUS>(0xC00000A3);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS STATUS_IO_DEVICE_ERROR = static_cast<NTSTATUS>(0xC0000185);
constexpr NTSTATUS STATUS_CANCELLED = static_cast<NTSTATUS>(0xC0000120);
constexpr NTSTATUS STATUS_ILLEGAL_FLOAT_CONTEXT = static_cast<NTSTATUS>(0xC000014A);
constexpr NTSTATUS STATUS_INVALID_DEVICE_STATE = static_cast<NTSTATUS>(0xC0000184);
constexpr NTSTATUS STATUS_DEVICE_DATA_ERROR = static_cast<NTSTATUS>(0xC000009C);
constexpr NTSTATUS STATUS_DEVICE_REMOVED = static_cast<NTSTATUS>(0xC00002B6);
constexpr NTSTATUS STATUS_NO_MATCH = static_cast<NTSTATUS>(0xC0000272);
constexpr NTSTATUS STATUS_POWER_STATE_INVALID = static_cast<NTSTATUS>(0xC00002D3);
constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
constexpr NTSTATUS STATUS_DEVICE_CONFIGURATION_ERROR = static_cast<NTSTATUS>(0xC0000182);

constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

// Pool tags are four characters, stored in memory in reading order: MakeTag("Stre"). A shorter
// literal ("Lis") is padded with zero bytes.
template <std::size_t N>
constexpr ULONG MakeTag(const char (&text)[N]) {
  // N counts the literal's terminating zero, so 5 means four characters, the most that fit in 32
  // bits.
  static_assert(N >= 2 && N <= 5, "a pool tag has one to four characters");
  ULONG tag = 0;
  // The bound i + 1 < N leaves out the terminator. "Lis" gives 0x4C, 0x69 << 8 and 0x73 << 16,
  // which combine to 0x0073694C. Going through unsigned char keeps a character above 0x7F from
  // sign-extending into the higher bytes.
  for (std::size_t i = 0; i + 1 < N; ++i) tag |= static_cast<ULONG>(static_cast<unsigned char>(text[i])) << (8 * i);
  return tag;
}
