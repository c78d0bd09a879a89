#pragma once
// Whole-device profile files: the folders and names of the item (".zml") and settings (".profile")
// files, the settings files' tree and its walk, the writer, and the applicability test.
//
//   <program>profile\UserDefineFormwork.zml       the item template (never listed)
//   <program>profile\*.zml                        the user-defined item, "UserDefine$"
//   <program>profile\default\B.zml, B.profile      default profiles, key "B*"
//   <data>Profile\<endpoint>\B.zml, B.profile      user profiles, key "<endpoint>_B"
//   <program>FactoryDefault.xml                   factory settings of any number of endpoints
//
// Settings tree: "Profile" > "Endpoint" (Name, DataFlow) > "ApoEffect" (Name) > "Property" (Name,
// Value, UIName, ValueType, Args, ArgsType). Names are compared exactly.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ProfileEndpoints.h"

class IDriverInstance;
class IProfileController;
class IXmlObject;

inline constexpr std::u16string_view kProfileTemplateName = u"UserDefineFormwork.zml";
inline constexpr std::u16string_view kFactoryDefaultName = u"FactoryDefault.xml";
inline constexpr std::u16string_view kUserDefineItemKey = u"UserDefine$";
inline constexpr std::u16string_view kNoMatchingProfileKey = u"P_UD";
// The render endpoints that have a user profile folder, in the order the list takes them.
inline constexpr std::array<std::int32_t, 4> kProfileFolderKinds = {1, 7, 4, 12};

// ---- names (none of these touches the file system) ------------------------------------------------
// "first_second".
std::u16string JoinProfileKey(std::u16string_view first, std::u16string_view second);
// The path up to its last "." followed by ".profile"; "" for an empty path or one without ".".
std::u16string ProfileDataPath(std::u16string_view path);
// The text between the last "\" and the last "."; "" when either is missing or the "\" does not come
// before the ".".
std::u16string FileBaseName(std::u16string_view path);
// The path up to and including its last "\"; "" without one.
std::u16string FolderOfPath(std::u16string_view path);
// Default: base + "*". Otherwise the name of the folder holding the file joined with the base; ""
// when the base is empty or that folder's path holds no "\".
std::u16string ProfileKeyFromPath(std::u16string_view path, int isDefault);
// FileBaseName + ".profile".
std::u16string ProfileDataFileName(std::u16string_view path);

// "<data>Profile\": the folder of the render endpoints' profile folders.
std::u16string UserProfileRoot(std::u16string_view dataFolder);
// "<data>Profile\<endpoint>\": a render endpoint's user profiles, where the list finds them and its
// dialogs save and delete them (an empty endpoint leaves an empty folder name in the path).
std::u16string UserProfileFolder(std::u16string_view dataFolder, std::u16string_view endpoint);

// Appends the paths the pattern finds (in the file layer's fixed order) that are not among the
// exclusions and, when `requireSettings` is set, have their settings file; returns the size the list
// had on entry. Names the file layer could not have made (wildcards, reserved names) are skipped, so a
// user key never looks like a default key.
std::size_t EnumProfileFiles(std::vector<std::u16string>& paths, const std::vector<std::u16string>& exclusions,
                             const std::u16string& pattern, int requireSettings);

// ---- the settings tree ----------------------------------------------------------------------------
// The attributes in force while a tree is walked: the current "Endpoint"'s and the current "Property"'s,
// in the order of ProfileEndpointAttributes and ProfilePropertyAttributes.
struct ProfileWalkState {
  std::array<std::u16string, 2> endpoint;
  std::array<std::u16string, 6> property;

  const std::u16string& EndpointName() const { return endpoint[0]; }
  const std::u16string& DataFlow() const { return endpoint[1]; }
  const std::u16string& Name() const { return property[0]; }
  const std::u16string& Value() const { return property[1]; }
  const std::u16string& UIName() const { return property[2]; }
  const std::u16string& Args() const { return property[4]; }
  // "Name", or "UIName" when "Name" is empty.
  const std::u16string& Key() const { return Name().empty() ? UIName() : Name(); }
};

class IProfileTreeVisitor {
 public:
  // Every element, before its attributes are read.
  virtual void OnElement(const std::u16string& /*name*/) {}
  // An "Endpoint" element's "Name" attribute.
  virtual void OnEndpointName(const std::u16string& /*value*/) {}
  // A "Property" element with attributes, once its last attribute is stored.
  virtual void OnProperty(const ProfileWalkState& state) = 0;

 protected:
  ~IProfileTreeVisitor() = default;
};

// Walks the children of `node` depth first with the readers' rules: an "Endpoint" clears the endpoint
// and property attributes and sets the endpoint attributes it names, which stay in force below it
// until the next "Endpoint"; a "Property" stores the property attributes it names and is acted on after
// its last attribute; property attributes are cleared after each element; other names only nest.
void VisitProfileTree(IXmlObject* node, ProfileWalkState& state, IProfileTreeVisitor& visitor);

// The kind of the first endpoint row with exactly this Name and DataFlow; `none` when no row fits.
std::int32_t ExactProfileEndpointKind(std::u16string_view name, std::u16string_view dataFlow, std::int32_t none);
// The bit of the first endpoint row whose Name occurs inside the value; 0 when none does.
std::int32_t ProfileEndpointBitsOfName(std::u16string_view value);

// Whether a loaded tree fits the device: every "Endpoint" with both attributes whose endpoint is not
// active is skipped with its subtree; every attribute value of an "ApoEffect" must be a supported
// feature (tested for a non-empty key).
int IsProfileApplicable(IXmlObject* node, const std::u16string& key, IDriverInstance& driver);

// ---- writing ------------------------------------------------------------------------------------------
// Whether the render endpoint's settings can be saved as a profile: it is there and active. Of an
// endpoint that is not, no value can be read: its profile would hold no setting.
bool CanSaveProfileOf(IDriverInstance& driver, const std::u16string& endpoint);
// Fills `root` with a "Profile" of the default render endpoint: its "Endpoint" (when it is active), an
// "ApoEffect" per supported feature and a "Property" per catalogue row whose value reads (no volumes,
// mutes or balances). 1 when the tree holds a property; 0 when it holds none (no active default render
// endpoint, or no value could be read) or an element could not be made.
int WriteProfileTree(IXmlObject* root, IProfileController& controller, IDriverInstance& driver);
// Writes the settings file of the default render endpoint to `path` through the profile controller;
// the controller's result, or 0 with nothing written when the tree cannot be made or would hold no
// setting (such a profile names no endpoint: its item is never shown, so nothing asks before a later
// save of its name replaces it).
int SaveProfile(const std::u16string& path, IDriverInstance& driver);
// The item template's path in the profile folder (which ends in "\"), built "%s/%s" as the panel
// has always built it: the file layer reads the doubled separator as one.
std::u16string ProfileTemplatePath(const std::u16string& profileFolder);
// Writes a new profile's item file: the template whose root gets "Name" = the name and "Tooltip" and
// "Tooltip.Check" = the description (the name when it is empty). 1, or 0 when the template cannot be
// read or the file cannot be written.
int SaveProfileItem(const std::u16string& profileFolder, const std::u16string& itemPath, const std::u16string& name,
                    const std::u16string& description);
