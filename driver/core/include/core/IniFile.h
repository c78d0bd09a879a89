#pragma once
// The one-time import of the driver's INI file ("\SystemRoot\" + "ModuleName", by default
// "Corvane.INI") into its settings. [VERSION] holds the file's version; [DRAVIN] maps the device's
// first hardware id to a section; every block headed "[section]" or "[section:subkey]" holds value
// lines "name = item item ..." that become values under "Settings" (or that subkey of it).
//
// Lines may end in CR LF, LF or CR. Lines that break a limit (line, name, item or data length, a
// number that does not fit 32 bits, a missing "=") are rejected and count as non-value lines.

#include "kernel/kernel.h"

class IniFile : public PoolAllocated {
 public:
  static constexpr ULONG kPoolTag = MakeTag("PINI");
  static constexpr ULONG kLineTag = MakeTag(" INI");
  static constexpr ULONG kMaxLineBytes = 4096;
  static constexpr ULONG kMaxValueBytes = 1024;
  static constexpr ULONG kSectionChars = 50;     // with its zero
  static constexpr ULONG kHardwareIdChars = 100;  // with its zero
  static constexpr ULONG kModuleNameChars = 50;
  static constexpr ULONG kPathChars = 100;
  static constexpr ULONG kSubkeyChars = 80;  // with its zero
  static constexpr ULONG kNameChars = 128;   // with its zero

  explicit IniFile(PDEVICE_OBJECT deviceObject);
  ~IniFile();  // closes the file
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Line buffer, the device's first hardware id, the module name and the file's path. A module name
  // that is empty or holds "\", "/" or ".." is refused (STATUS_OBJECT_NAME_INVALID).
  NTSTATUS Prepare();
  // The first value of [VERSION] as a little-endian number; 0 without file, section or value.
  ULONG ReadVersion();
  // Opens the file and finds the device's section in [DRAVIN]; closes the file on failure.
  NTSTATUS OpenDeviceSection();
  // Writes every value line of every block of the device's section. A value that cannot be written
  // is logged and skipped: it would fail again at every start. Only a read error (not the end of the
  // file) is returned, so that the import is tried again.
  NTSTATUS ImportAll();

  const char* HardwareId() const { return m_HardwareId; }
  const char* SectionName() const { return m_SectionName; }

 private:
  struct Limits {
    ULONG nameChars;
    ULONG itemChars;
    bool textItems;  // FALSE: a text item counts as the number 0
  };
  static const Limits kVersionLimits;
  static const Limits kSectionLimits;

  NTSTATUS Open();
  void Close();
  bool ReadByte(char* byte);
  bool FillCache(ULONG bytes);
  LONG ReadLine();
  bool LineStartsWith(const char* text, ULONG length) const;
  NTSTATUS FindSection(const char* name);
  NTSTATUS FindDeviceSection();
  bool MatchDeviceMapping();
  bool IsSectionHeader(bool* hasSubkey);
  NTSTATUS ImportSection();
  bool ParseValueLine(const Limits& limits);
  bool AddItem(const Limits& limits, ULONG start, ULONG end);
  bool AppendData(const void* bytes, ULONG count);

  PDEVICE_OBJECT m_DeviceObject;
  HANDLE m_File = nullptr;
  IO_STATUS_BLOCK m_IoStatus{};
  char* m_Line = nullptr;  // the line, then CR LF
  ULONG m_LineLength = 0;
  bool m_LineValid = false;
  bool m_LineTooLong = false;
  LONGLONG m_ReadOffset = 0;
  LONGLONG m_ReadLimit = 0x7FFFFFFF;
  NTSTATUS m_ReadStatus = STATUS_SUCCESS;   // the first read error
  // The file is read ahead a block at a time; a block that cannot be read is read byte by byte, so
  // that a read error ends the text exactly where it occurs.
  static constexpr ULONG kCacheBytes = 512;
  char m_Cache[kCacheBytes] = {};
  LONGLONG m_CacheStart = 0;
  ULONG m_CacheBytes = 0;
  char m_SectionName[kSectionChars] = {};
  char m_HardwareId[kHardwareIdChars] = {};
  WCHAR m_Path[kPathChars] = {};
  WCHAR m_Subkey[kSubkeyChars] = {};
  // The value line being parsed.
  WCHAR m_ValueName[kNameChars] = {};
  UCHAR m_ValueData[kMaxValueBytes] = {};
  ULONG m_ValueBytes = 0;
  ULONG m_ValueType = 0;
};

// The import as the adapter runs it at start: only when the file's version is above the stored
// "IniVersion", which is written once the file was read whole, whatever values could not be written. Any failure skips the import and is
// returned (absent file, section or mapping included); a file that is not newer gives success.
NTSTATUS ImportIniSettings(PDEVICE_OBJECT deviceObject);
