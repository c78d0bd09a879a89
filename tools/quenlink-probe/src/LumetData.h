#pragma once
// The data folder of the lumet program, shared with the tools that look at what a lumet run wrote:
//
//   DIR/c/                  the program's "C:\" (its data folder is c/ProgramData/Panorel/)
//   DIR/c/<program folder>  Skin, lang, sound, profile and FactoryDefault.xml linked to the build's
//                           program image (<build>/lumet)
//   DIR/quenlink.state      the simulated configuration library's state, saved after every change
//
// A tool run without a data folder gets the same layout on a scratch "C:\" that goes at its end.

#include <memory>
#include <optional>
#include <string>

#include "quenlink/SimQuenlink.h"

namespace lumetdata {

inline constexpr const char* kDriveFolder = "c";
inline constexpr const char* kStateFileName = "quenlink.state";

// "C:\" on a host folder while the object lives (the previous root comes back at its end), with the
// program folder linked to the program image.
class ProgramDrive {
 public:
  // DIR laid out as above (made when missing). Null with the reason when it cannot be.
  static std::unique_ptr<ProgramDrive> OpenDataFolder(const std::string& dir, const std::string& image,
                                                      std::string* error);
  // A fresh scratch folder "/tmp/<tool>-XXXXXX", removed at the end.
  static std::unique_ptr<ProgramDrive> OpenScratch(const std::string& tool, const std::string& image,
                                                   std::string* error);
  ~ProgramDrive();
  ProgramDrive(const ProgramDrive&) = delete;
  ProgramDrive& operator=(const ProgramDrive&) = delete;

  // The host folder "C:\" stands for.
  const std::string& Root() const { return root_; }
  // DIR/quenlink.state of a data folder; "" for a scratch drive.
  const std::string& StateFile() const { return stateFile_; }

 private:
  ProgramDrive() = default;

  std::string root_;
  std::string previous_;
  std::string stateFile_;
  bool scratch_ = false;
  bool rooted_ = false;
};

// Links the entries of the program image (Skin, lang, sound, profile, FactoryDefault.xml; those it
// lacks are skipped, links already there kept) into the program folder under `hostRoot`, the folder
// "C:\" stands for. False with the reason when the program folder cannot be made.
bool LinkProgramImage(const std::string& hostRoot, const std::string& image, std::string* error);

// Installs the simulated libraries: the configuration library from the fixture when one is given, else
// from `stateFile` when one is given, else from the drive's state file when it exists, else from the
// "headset" fixture; a data folder's state file then follows every change. False with the reason when
// a state file is refused.
bool StartLibraries(const std::optional<simql::Fixture>& fixture, const std::string& stateFile,
                    const ProgramDrive& drive, std::string* error);

}  // namespace lumetdata
