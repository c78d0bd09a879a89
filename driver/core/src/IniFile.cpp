#include "core/IniFile.h"

#include <cstring>

#include "core/Settings.h"
#include "portcls/registry.h"

namespace {

constexpr ULONG kHardwareIdsBytes = 1000;
constexpr ULONG kSectionTargetChars = 80;
constexpr const WCHAR* kSystemRoot = u"\\SystemRoot\\";
constexpr const WCHAR* kDefaultModuleName = u"Corvane.INI";
constexpr const WCHAR* kModuleNameValue = u"ModuleName";
constexpr const WCHAR* kIniVersionValue = u"IniVersion";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HasHexPrefix(const char* text, ULONG length) {
  return length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// A decimal or (after "0x") hexadecimal number of at least one digit that fits 32 bits.
bool ParseNumber(const char* text, ULONG length, ULONG* value) {
  const bool hex = HasHexPrefix(text, length);
  const ULONG base = hex ? 16 : 10;
  ULONG i = hex ? 2 : 0;
  if (i == length) return false;
  ULONGLONG result = 0;
  for (; i < length; ++i) {
    const int digit = hex ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    // The range is tested after each digit, so the 64-bit result never wraps: 4294967295 is
    // accepted, 4294967296 refused. "0x" without digits has already failed above.
    if (digit < 0) return false;
    result = result * base + static_cast<ULONG>(digit);
    if (result > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<ULONG>(result);
  return true;
}

void Widen(const char* text, ULONG length, WCHAR* out) {
  // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended. `out` needs
  // room for length + 1 units.
  for (ULONG i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[length] = 0;
}

// Refuses an empty name, path separators and "..", so the configured name cannot add a directory
// step to the path built in Prepare.
bool ModuleNameIsSafe(const WCHAR* name) {
  if (name[0] == 0) return false;
  for (const WCHAR* p = name; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') return false;
    if (p[0] == u'.' && p[1] == u'.') return false;
  }
  return true;
}

}  // namespace

// In order: the longest name, the longest item, and whether items may be text.
const IniFile::Limits IniFile::kVersionLimits = {19, 19, false};
const IniFile::Limits IniFile::kSectionLimits = {127, 79, true};

IniFile::IniFile(PDEVICE_OBJECT deviceObject) : m_DeviceObject(deviceObject) {}

IniFile::~IniFile() {
  Close();
  if (m_Line != nullptr) ExFreePoolWithTag(m_Line, kLineTag);
}

// Must succeed before the other steps: it allocates the line buffer ReadLine fills and sets the id
// and path that the section search and Open use.
NTSTATUS IniFile::Prepare() {
  m_Line = static_cast<char*>(ExAllocatePoolWithTag(PagedPool, kMaxLineBytes + 2, kLineTag));
  if (m_Line == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  auto* ids = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kHardwareIdsBytes, kPoolTag));
  if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(ids, 0, kHardwareIdsBytes);
  ULONG result = 0;
  // The size passed is one character short of the zeroed buffer, so the data is terminated even if
  // the property fills it.
  NTSTATUS status = PcGetDeviceProperty(m_DeviceObject, DevicePropertyHardwareID, kHardwareIdsBytes - sizeof(WCHAR),
                                        ids, &result);
  // The property is a list of strings; %S stops at the first terminator, so only the first
  // hardware id is used. An id too long for m_HardwareId counts as a failure.
  if (NT_SUCCESS(status)) status = RtlStringCchPrintfA(m_HardwareId, kHardwareIdChars, "%S", ids);
  ExFreePoolWithTag(ids, kPoolTag);
  if (NT_SUCCESS(status) && m_HardwareId[0] == 0) status = STATUS_INVALID_DEVICE_STATE;
  if (!NT_SUCCESS(status)) {
    DbgPrint("%s no usable hardware id (0x%08X)\n", "IniFile::Prepare", status);
    return status;
  }
  for (char* p = m_HardwareId; *p != 0; ++p) *p = Upper(*p);

  // The extra zeroed element ends a stored name that fills all kModuleNameChars. The read's status
  // is ignored because a failed read leaves the default name in place.
  WCHAR module[kModuleNameChars + 1] = {};
  RtlStringCchPrintfW(module, kModuleNameChars, u"%s", kDefaultModuleName);
  ReadWriteSettingByName(m_DeviceObject, kSettingRead, module, kModuleNameChars * sizeof(WCHAR), kModuleNameValue);
  if (!ModuleNameIsSafe(module)) {
    DbgPrint("%s ModuleName refused\n", "IniFile::Prepare");
    return STATUS_OBJECT_NAME_INVALID;
  }
  return RtlStringCchPrintfW(m_Path, kPathChars, u"%s%s", kSystemRoot, module);
}

NTSTATUS IniFile::Open() {
  Close();
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, m_Path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  const NTSTATUS status = ZwCreateFile(&m_File, GENERIC_READ, &attributes, &m_IoStatus, nullptr,
                                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_OPEN,
                                       FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) m_File = nullptr;
  // Reading starts over at the beginning, and the emptied cache keeps bytes of an earlier pass
  // from being served.
  m_ReadOffset = 0;
  m_ReadStatus = STATUS_SUCCESS;
  m_CacheBytes = 0;
  m_LineValid = false;
  return status;
}

void IniFile::Close() {
  if (m_File != nullptr) ZwClose(m_File);
  m_File = nullptr;
}

// Reads at m_ReadOffset and returns true only if at least one byte arrived. An error is kept in
// m_ReadStatus only for the one-byte attempt and only the first time, so ImportAll can tell a read
// error from the plain end of the file.
bool IniFile::FillCache(ULONG bytes) {
  LARGE_INTEGER offset;
  offset.QuadPart = m_ReadOffset;
  m_CacheBytes = 0;
  const NTSTATUS status = ZwReadFile(m_File, nullptr, nullptr, nullptr, &m_IoStatus, m_Cache, bytes, &offset, nullptr);
  if (NT_SUCCESS(status) && m_IoStatus.Information != 0) {
    m_CacheStart = m_ReadOffset;
    m_CacheBytes = static_cast<ULONG>(m_IoStatus.Information);
    return true;
  }
  if (bytes == 1 && status != STATUS_END_OF_FILE && !NT_SUCCESS(status) && NT_SUCCESS(m_ReadStatus))
    m_ReadStatus = status;
  return false;
}

bool IniFile::ReadByte(char* byte) {
  if (m_File == nullptr || m_ReadOffset >= m_ReadLimit) return false;
  const bool cached = m_ReadOffset >= m_CacheStart && m_ReadOffset < m_CacheStart + m_CacheBytes;
  // If a full block cannot be read, a single byte is tried at the same offset before giving up.
  if (!cached && !FillCache(kCacheBytes) && !FillCache(1)) return false;
  *byte = m_Cache[m_ReadOffset - m_CacheStart];
  ++m_ReadOffset;
  return true;
}

// One line into the buffer, followed by CR LF; its length, or -1 at the end of the file (or on a
// read error). A line longer than the buffer is read to its end and marked too long.
LONG IniFile::ReadLine() {
  ULONG length = 0;
  bool tooLong = false;
  bool any = false;
  char c = 0;
  // The stored line never contains CR or LF, because either one ends it. The CR appended below is
  // therefore the mark at which the parsers' scans stop, and the two extra bytes of the buffer are
  // for it and the LF.
  while (ReadByte(&c)) {
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      char next = 0;
      const LONGLONG at = m_ReadOffset;
      // After a lone CR the byte read ahead belongs to the next line, so the offset goes back to
      // it.
      if (ReadByte(&next) && next != '\n') m_ReadOffset = at;
      break;
    }
    if (length < kMaxLineBytes) m_Line[length++] = c;
    else tooLong = true;
  }
  // An empty line has length 0 but did consume its line end; only a call that got no byte at all
  // reports the end.
  if (!any) {
    m_LineValid = false;
    return -1;
  }
  m_Line[length] = '\r';
  m_Line[length + 1] = '\n';
  m_LineLength = length;
  m_LineValid = true;
  m_LineTooLong = tooLong;
  return static_cast<LONG>(length);
}

bool IniFile::LineStartsWith(const char* text, ULONG length) const {
  return m_LineValid && !m_LineTooLong && m_LineLength >= length && std::memcmp(m_Line, text, length) == 0;
}

// Searches forward from the current position without rewinding and leaves the header as the
// current line. The comparison is case-sensitive and covers only the start of the line.
NTSTATUS IniFile::FindSection(const char* name) {
  char target[kSectionTargetChars + 1];
  if (!NT_SUCCESS(RtlStringCchPrintfA(target, sizeof target, "[%s]", name))) return STATUS_INVALID_PARAMETER;
  const ULONG length = static_cast<ULONG>(std::strlen(target));
  while (ReadLine() >= 0)
    if (LineStartsWith(target, length)) return STATUS_SUCCESS;
  return STATUS_UNSUCCESSFUL;
}

ULONG IniFile::ReadVersion() {
  if (!NT_SUCCESS(Open())) return 0;
  ULONG version = 0;
  if (NT_SUCCESS(FindSection("VERSION"))) {
    while (ReadLine() >= 0 && !LineStartsWith("[", 1)) {
      // The first line that parses decides the version. Its first four bytes are taken with the
      // lowest first, and missing ones stay 0: an item 5 gives 5, and the items 0x01 0x02 give
      // 0x0201, or 513.
      if (!ParseValueLine(kVersionLimits)) continue;
      std::memcpy(&version, m_ValueData, m_ValueBytes < sizeof version ? m_ValueBytes : sizeof version);
      break;
    }
  }
  Close();
  return version;
}

NTSTATUS IniFile::OpenDeviceSection() {
  NTSTATUS status = Open();
  if (NT_SUCCESS(status)) status = FindDeviceSection();
  if (!NT_SUCCESS(status)) Close();
  return status;
}

NTSTATUS IniFile::FindDeviceSection() {
  NTSTATUS status = FindSection("DRAVIN");
  if (!NT_SUCCESS(status)) return status;
  while (ReadLine() >= 0) {
    if (LineStartsWith("[", 1)) break;
    // On a match the file stays open behind the mapping line, and ImportAll searches for the
    // section from there on.
    if (MatchDeviceMapping()) return STATUS_SUCCESS;
  }
  return STATUS_UNSUCCESSFUL;
}

// "<hardware id> = <section>", the id compared without regard to letter case.
bool IniFile::MatchDeviceMapping() {
  const ULONG idLength = static_cast<ULONG>(std::strlen(m_HardwareId));
  if (m_LineTooLong || m_LineLength < idLength) return false;
  for (ULONG i = 0; i < idLength; ++i)
    if (Upper(m_Line[i]) != m_HardwareId[i]) return false;
  ULONG p = idLength;
  while (IsBlank(m_Line[p])) ++p;
  // Demanding "=" after the id and optional blanks keeps a longer id that merely begins with this
  // one from matching.
  if (m_Line[p] != '=') return false;
  ++p;
  while (IsBlank(m_Line[p])) ++p;
  const ULONG start = p;
  while (m_Line[p] != '\t' && m_Line[p] != '\r' && m_Line[p] != ' ' && m_Line[p] != ';') ++p;
  const ULONG length = p - start;
  if (length == 0 || length >= kSectionChars) {
    DbgPrint("%s section name of %u characters refused\n", "IniFile::FindDeviceSection", length);
    return false;
  }
  std::memcpy(m_SectionName, m_Line + start, length);
  m_SectionName[length] = 0;
  return true;
}

// "[section]" or "[section:subkey]" at the start of the current line.
bool IniFile::IsSectionHeader(bool* hasSubkey) {
  const ULONG nameLength = static_cast<ULONG>(std::strlen(m_SectionName));
  if (!LineStartsWith("[", 1) || m_LineLength < nameLength + 2 ||
      std::memcmp(m_Line + 1, m_SectionName, nameLength) != 0)
    return false;
  // Example: for the section "Main" and the line "[Main:Sub]", `after` is 5, the position of the
  // colon, and the subkey is searched in the remaining 4 characters "Sub]". The length test above
  // makes sure that at least one character follows the name.
  const ULONG after = nameLength + 1;
  if (m_Line[after] == ']') {
    *hasSubkey = false;
    return true;
  }
  if (m_Line[after] != ':') return false;
  const char* subkey = m_Line + after + 1;
  const char* end = static_cast<const char*>(std::memchr(subkey, ']', m_LineLength - after - 1));
  if (end == nullptr || static_cast<ULONG>(end - subkey) >= kSubkeyChars) return false;
  Widen(subkey, static_cast<ULONG>(end - subkey), m_Subkey);
  *hasSubkey = true;
  return true;
}

NTSTATUS IniFile::ImportAll() {
  // A block ends on a line that has already been read, possibly the next header, so ImportSection
  // tests the current line before it reads another. The loop ends when no further header is found.
  while (NT_SUCCESS(ImportSection())) {
  }
  if (!NT_SUCCESS(m_ReadStatus)) {
    DbgPrint("%s read error 0x%08X\n", "IniFile::ImportAll", m_ReadStatus);
    return m_ReadStatus;
  }
  return STATUS_SUCCESS;
}

// One headed block of the device's section, starting with the line already read.
NTSTATUS IniFile::ImportSection() {
  bool hasSubkey = false;
  if (m_File == nullptr || m_Line == nullptr) return STATUS_UNSUCCESSFUL;
  if (!IsSectionHeader(&hasSubkey)) {
    do {
      if (ReadLine() < 0) return STATUS_UNSUCCESSFUL;
    } while (!IsSectionHeader(&hasSubkey));
  }
  // A line that ParseValueLine refuses ends the block, comments and empty lines included; what
  // follows is skipped up to the next matching header.
  while (ReadLine() >= 0 && !LineStartsWith("[", 1) && ParseValueLine(kSectionLimits)) {
    const NTSTATUS status = ReadWriteSetting(m_DeviceObject, kSettingWrite, hasSubkey ? m_Subkey : nullptr,
                                             m_ValueName, m_ValueType, m_ValueData, m_ValueBytes);
    // A value that cannot be written is only logged, and the import goes on with the next line.
    if (!NT_SUCCESS(status)) DbgPrint("%s %ws not written 0x%08X\n", "IniFile::ImportSection", m_ValueName, status);
  }
  return STATUS_SUCCESS;
}

// "name = item item ...": the name into m_ValueName, the items' bytes into m_ValueData. FALSE for a
// comment, an empty line or a line that breaks a rule.
bool IniFile::ParseValueLine(const Limits& limits) {
  if (!m_LineValid || m_LineTooLong) return false;
  ULONG p = 0;
  while (m_Line[p] == ' ') ++p;
  if (m_Line[p] == '\r' || m_Line[p] == ';') return false;
  const ULONG nameStart = p;
  while (!IsBlank(m_Line[p]) && m_Line[p] != '=' && m_Line[p] != '\r') ++p;
  const ULONG nameLength = p - nameStart;
  if (nameLength > limits.nameChars) return false;
  while (m_Line[p] != '=' && m_Line[p] != '\r') ++p;
  if (m_Line[p] != '=') return false;
  Widen(m_Line + nameStart, nameLength, m_ValueName);
  ++p;
  m_ValueBytes = 0;
  // The value is binary until AddItem meets a text item. Example: "Gain = 0x10 5" yields the five
  // bytes 10 05 00 00 00.
  m_ValueType = REG_BINARY;
  for (;;) {
    while (IsBlank(m_Line[p]) || m_Line[p] == ',') ++p;
    if (m_Line[p] == '\r' || m_Line[p] == ';') return true;
    const ULONG start = p;
    while (m_Line[p] != '\t' && m_Line[p] != '\r' && m_Line[p] != ' ' && m_Line[p] != ';' && m_Line[p] != ',') ++p;
    if (!AddItem(limits, start, p)) return false;
    if (m_Line[p] == '\r' || m_Line[p] == ';') return true;
  }
}

// A four-character "0x.." item is one byte, another item that begins with a digit a 32-bit number,
// anything else text (UTF-16 without terminator; it makes the value REG_SZ).
bool IniFile::AddItem(const Limits& limits, ULONG start, ULONG end) {
  const char* item = m_Line + start;
  const ULONG length = end - start;
  if (length > limits.itemChars) return false;
  ULONG number = 0;
  // The length decides the width: "0x10" is one byte, while "0x010" goes on to the next branch and
  // becomes four.
  if (length == 4 && HasHexPrefix(item, length)) {
    if (!ParseNumber(item, length, &number)) return false;
    const UCHAR byte = static_cast<UCHAR>(number);
    return AppendData(&byte, 1);
  }
  // Where text is not allowed, an item that does not begin with a digit is stored as a 32-bit 0.
  if (IsDigit(item[0]) || !limits.textItems) {
    if (IsDigit(item[0]) && !ParseNumber(item, length, &number)) return false;
    const UCHAR bytes[4] = {static_cast<UCHAR>(number), static_cast<UCHAR>(number >> 8),
                            static_cast<UCHAR>(number >> 16), static_cast<UCHAR>(number >> 24)};
    return AppendData(bytes, sizeof bytes);
  }
  m_ValueType = REG_SZ;
  // Each character becomes two bytes with the low one first, so "Hi" is stored as 48 00 69 00.
  for (ULONG i = 0; i < length; ++i) {
    const UCHAR unit[2] = {static_cast<UCHAR>(item[i]), 0};
    if (!AppendData(unit, sizeof unit)) return false;
  }
  return true;
}

// Refuses data that would exceed kMaxValueBytes; the callers pass this on, so the whole line is
// dropped and not cut short.
bool IniFile::AppendData(const void* bytes, ULONG count) {
  if (m_ValueBytes + count > kMaxValueBytes) return false;
  std::memcpy(m_ValueData + m_ValueBytes, bytes, count);
  m_ValueBytes += count;
  return true;
}

NTSTATUS ImportIniSettings(PDEVICE_OBJECT deviceObject) {
  auto* ini = new (PagedPool, IniFile::kPoolTag) IniFile(deviceObject);
  if (ini == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = ini->Prepare();
  if (NT_SUCCESS(status)) {
    // ReadVersion gives 0 when the file cannot be opened or has no version, and `stored` stays 0
    // when nothing could be read. 0 is not greater than 0, so a missing file is no error.
    ULONG version = ini->ReadVersion();
    ULONG stored = 0;
    ReadWriteSettingByName(deviceObject, kSettingRead, &stored, sizeof stored, kIniVersionValue);
    if (version > stored) {
      status = ini->OpenDeviceSection();
      if (NT_SUCCESS(status)) status = ini->ImportAll();
      // The version is stored last, so an import that failed is tried again on the next call.
      // After importing version 3 the stored value is 3, and the same file is passed over from
      // then on.
      if (NT_SUCCESS(status))
        status = ReadWriteSettingByName(deviceObject, kSettingWrite, &version, sizeof version, kIniVersionValue);
    }
  }
  delete ini;
  return status;
}
