#pragma once
// CSettingFile: the control panel's settings record and its file "setting.ini" (section "Setting") in
// the data folder. Integers follow one rule (missing or non-numeric: the default; "12abc" is 12;
// beyond the 32-bit limits: the limit); an index (the equaliser presets' "EQIndex" and
// "QuarterEQIndex") below 0 reads as 0, its users hold it below their list's length. Strings are read
// up to 99 units, never splitting a surrogate pair. A save builds the whole new file and replaces the old one at once, so a failed save leaves the
// old file byte-identical; text that would not read back as it stands (line breaks and other control
// characters, enclosing blanks or quotes) is made safe first, so a save can add no key or section.

#include <functional>
#include <string>

class CSettingFile {
 public:
  static constexpr std::size_t kMaxStringUnits = 99;

  // The defaults (the language from the system locale), then Load from "<dataFolder>setting.ini".
  explicit CSettingFile(std::u16string dataFolder);

  // Reads the file over the record; a missing or unreadable file leaves it as it is.
  void Load();
  // Writes the record; true when the file now holds it. Shows nothing.
  bool Save() const;

  // The culture code of the system's default locale.
  static std::u16string GetSystemLanguageCode();

  std::u16string GetMultiLanguage() const { return MultiLanguage; }
  std::u16string GetAudioDevice() const { return AudioDevice; }
  std::u16string GetSkin() const { return Skin; }
  std::u16string GetLastAPOName() const { return LastAPOName; }
  std::u16string GetPath() const { return path_; }

  // Nothing when unchanged; otherwise the tray hook runs (the main dialog shows or removes its icon and
  // restores a hidden window) and the value is stored. The caller saves.
  void SetSystemTray(int value);
  std::function<void(int value)> onSystemTrayChanged;

  std::u16string AudioDevice;
  std::u16string AsioDriver;
  std::u16string MultiLanguage;
  std::u16string Skin = u"Panorel";
  int UITransparent = 1;
  int SystemTray = 1;
  int WelcomeMsg = 1;
  int ENCPrompt = 1;  // in memory only: every run starts with the prompt on
  int MicInListenToDevice = 0;
  int LineInListenToDevice = 0;
  int AuxInListenToDevice = 0;
  std::u16string LastAPOName;
  int EQIndex = 0;
  int QuarterEQIndex = 0;

 private:
  std::u16string path_;
};
