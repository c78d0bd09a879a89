#pragma once
// CDeviceInfoSetting: the panel's own per-endpoint settings (balance locks of the volume panels and
// the rotation mode of the virtual-speaker panels), read and written as "local" properties whose
// keys begin "__", and kept in "Profile.xml" in the data folder. Every endpoint kind has one or two
// effect rows of settings; the speaker and the quarter-speaker endpoints share theirs.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "xml/ProfileParser.h"

struct LocalPropertyInfo {
  std::u16string Name, Value, UIName, ValueType, Args, ArgsType;
};

class CDeviceInfoSetting : public IProfileControllerListener {
 public:
  // Written values are cut to this many characters; read answers to what a 1024-byte buffer holds
  // with its terminator.
  static constexpr std::size_t kMaxValueUnits = 255;
  static constexpr std::size_t kMaxAnswerUnits = 511;

  // The defaults; reads no file. `dataFolder` ends with a backslash.
  explicit CDeviceInfoSetting(std::u16string dataFolder);
  ~CDeviceInfoSetting() override = default;

  // Takes over the values of "Profile.xml"; non-zero when the file was read.
  int Load();
  // Writes the whole profile to "Profile.xml" (replacing the file at once); non-zero when written.
  int Save();
  // A local property of the endpoint kind: on a write the value (by type: "%d", "%f" or a UTF-16 text
  // of `size` bytes) is stored and the file written; on a read the stored text lands at the start of
  // the zero-filled 1024-byte buffer. 0 when the key was found, -1 otherwise.
  int AccessLocalProperty(std::int32_t kind, const std::u16string& key, void* buffer, std::int32_t type,
                          std::int32_t size, bool set);

  // IProfileControllerListener
  void OnLoaded(IXmlObject* root) override;
  void OnError(const std::u16string& message) override;

  std::u16string GetProfileName() const { return m_ProfileName; }

 private:
  struct EffectEntry {
    std::u16string Name;
    std::vector<LocalPropertyInfo> Properties;
  };
  struct EndpointEntry {
    std::u16string Name, DataFlow;
    std::vector<EffectEntry> Effects;
  };

  void BuildBackup();
  LocalPropertyInfo* FindLocal(std::int32_t kind, const std::u16string& key);
  void ApplyEffect(IXmlObject* effect, std::size_t row);
  IXmlObject* BuildTree(IProfileController& controller) const;
  std::u16string ProfilePath() const;

  std::u16string m_DataFolder;
  std::u16string m_ProfileName;
  std::vector<EndpointEntry> m_Endpoints;
  // The property tables, by table number of the effect rows (rows that share a table share values).
  std::vector<std::vector<LocalPropertyInfo>> m_Tables;
  std::recursive_mutex m_Lock;  // a read and a write of local properties may run at once
};
