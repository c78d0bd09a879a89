// The settings tree: the walk every reader shares, the endpoint rows' lookups, the applicability test
// and the writer.

#include <algorithm>

#include "framework/DriverInstance.h"
#include "xml/ProfileParser.h"
#include "panel/Format.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileFiles.h"

namespace {

// Reads, tests and writes the XML tree of a profile, in which Endpoint elements hold ApoEffect
// elements and these hold Property elements. Readers get the tree through a depth-first walk that
// carries the endpoint's attributes down to each property in one shared state. The applicability
// test is a separate recursion that asks the driver about endpoints and features. Saving goes the
// other way: the catalogue rows are read from the driver, built into a new tree and handed to the
// controller, and the root is released here afterwards.
constexpr std::u16string_view kEndpoint = u"Endpoint";
constexpr std::u16string_view kApoEffect = u"ApoEffect";
constexpr std::u16string_view kProperty = u"Property";
constexpr std::u16string_view kRootName = u"Profile";
constexpr std::u16string_view kRootProfileName = u"UserDefine";

// Volumes, mutes and balances are not kept in profiles.
constexpr std::array<std::u16string_view, 9> kUnsavedKeys = {u"VolumeControl", u"AAVolumeControl", u"MuteControl",
                                                             u"AAMuteControl", u"__Balance",       u"__FrontBalance",
                                                             u"__RearBalance", u"__CWBalance",     u"__SideBalance"};

template <std::size_t N>
int IndexOf(const std::array<std::u16string_view, N>& names, const std::u16string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Trees made by the profile parser are at most kMaxTreeDepth deep (IXmlObject::AddChild refuses a
// deeper child), so the recursion below is bounded by that depth; a deeper tree of another maker is
// not walked past it.
void Visit(IXmlObject* node, ProfileWalkState& state, IProfileTreeVisitor& visitor, int depth) {
  if (depth > kMaxTreeDepth) return;
  for (int i = 0; i < node->GetChildCount(); ++i) {
    IXmlObject* child = node->GetChild(i);
    const std::u16string name = child->GetName();
    visitor.OnElement(name);
    const bool endpoint = name == kEndpoint;
    const bool property = name == kProperty;
    if (endpoint) {
      // The state is shared by the whole walk, so an attribute this endpoint lacks would otherwise
      // keep the value of the endpoint before it. Nothing restores the state on the way out: it
      // holds until the next Endpoint element.
      state.endpoint.fill(u"");
      state.property.fill(u"");
    }
    const int count = child->GetAttributeCount();
    for (int a = 0; a < count; ++a) {
      std::u16string attribute, value;
      child->GetAttribute(&attribute, &value, a);
      if (endpoint) {
        if (const int slot = IndexOf(ProfileEndpointAttributes, attribute); slot >= 0) state.endpoint[slot] = value;
        // Called in the middle of the attribute loop, so attributes that follow the name are not
        // in the state yet.
        if (attribute == ProfileEndpointAttributes[0]) visitor.OnEndpointName(value);
      } else if (property) {
        if (const int slot = IndexOf(ProfilePropertyAttributes, attribute); slot >= 0) state.property[slot] = value;
      }
    }
    // Reported only after the loop, so the order of the attributes in the file doesn't matter to
    // the visitor. A Property without attributes is not reported.
    if (property && count > 0) visitor.OnProperty(state);
    state.property.fill(u"");
    if (child->GetChildCount() > 0) Visit(child, state, visitor, depth + 1);
  }
}

// Returns 0 as soon as one unsupported feature is found at any depth, else 1.
int Applicable(IXmlObject* node, const std::u16string& key, IDriverInstance& driver, int depth) {
  if (depth > kMaxTreeDepth) return 1;  // bounded as the walk above
  for (int i = 0; i < node->GetChildCount(); ++i) {
    IXmlObject* child = node->GetChild(i);
    const std::u16string name = child->GetName();
    std::u16string endpointName, dataFlow;
    if (name == kEndpoint && child->FindAttribute(std::u16string(ProfileEndpointAttributes[0]), &endpointName) != 0 &&
        child->FindAttribute(std::u16string(ProfileEndpointAttributes[1]), &dataFlow) != 0) {
      const std::int32_t kind = ExactProfileEndpointKind(endpointName, dataFlow, -1);
      // The whole subtree of an inactive endpoint is skipped, so its effects can't rule the
      // profile out. A profile whose endpoints are all inactive therefore counts as applicable.
      if (driver.GetEndpointState(EndpointKindName(kind)) != quenlink::kStateActive) continue;
    }
    // An empty key turns the feature test off, and the result is then 1 for every tree.
    if (name == kApoEffect && !key.empty()) {
      for (int a = 0; a < child->GetAttributeCount(); ++a) {
        std::u16string attribute, feature;
        child->GetAttribute(&attribute, &feature, a);
        // Each attribute value of the effect is taken as a feature name, whatever the attribute is
        // called. Another attribute on ApoEffect would be looked up as a feature too.
        if (driver.IsFeatureSupported(feature) == 0) return 0;
      }
    }
    if (Applicable(child, key, driver, depth + 1) == 0) return 0;
  }
  return 1;
}

// A new element under `parent`; null when it cannot be made.
IXmlObject* AddElement(IProfileController& controller, IXmlObject* parent, std::u16string_view name) {
  IXmlObject* element = controller.CreateObject();
  if (element == nullptr) return nullptr;
  element->Init(std::u16string(name), parent);
  if (parent->AddChild(element) != 0) return element;
  // The parent did not take the element, so the reference from CreateObject is given back here. On
  // success the callers use the pointer without releasing it.
  element->Release();
  return nullptr;
}

// Lets catalogue rows with the same feature share one ApoEffect element instead of adding one for
// each row.
IXmlObject* FindEffect(IXmlObject* endpoint, const std::u16string& feature) {
  for (int i = 0; i < endpoint->GetChildCount(); ++i) {
    IXmlObject* child = endpoint->GetChild(i);
    std::u16string name;
    if (child->GetName() == kApoEffect && child->FindAttribute(u"Name", &name) != 0 && name == feature) return child;
  }
  return nullptr;
}

// The "Value" text of the key's current value on the endpoint; false when it cannot be read.
bool ReadValueText(IDriverInstance& driver, std::int32_t kind, const ProfilePropertyInfo& info, std::u16string* text) {
  const std::u16string key(info.key);
  if (info.valueType == kProfileValueFloat) {
    float level = 0;
    void* pointer = &level;
    std::int32_t channel = 0;
    void* args = &channel;
    // Here 0 means success, unlike the int results of this file's own functions. The float is read
    // for channel 0, passed through args.
    if (driver.GetPropertyOfKind(kind, key, &pointer, kPropertyFloat, 0, &args, kPropertyInt, 0, 1, 0) != 0)
      return false;
    // Stored with six decimals, so 0.5 becomes "0.500000"; comparisons with the device need a
    // tolerance.
    FormatString(*text, u"%f", static_cast<double>(level));
    return true;
  }
  std::int32_t number = 0;
  void* pointer = &number;
  if (driver.GetPropertyOfKind(kind, key, &pointer, kPropertyInt0, 0, nullptr, 0, 0, 1, 0) != 0) return false;
  FormatString(*text, u"%ld", number);
  return true;
}

// The endpoint's effects and values; false when an element could not be made. `written` counts the values.
bool WriteEndpoint(IXmlObject* endpoint, std::int32_t kind, IProfileController& controller, IDriverInstance& driver,
                   int* written) {
  const std::int32_t bit = ProfileBitOfKind(kind);
  const std::u16string kindName = EndpointKindName(kind);
  for (const ProfilePropertyInfo& info : ProfilePropertyCatalogue) {
    const std::u16string feature = kindName + std::u16string(info.feature);
    if ((info.endpointMask & bit) == 0 || driver.IsFeatureSupported(feature) == 0) continue;
    IXmlObject* effect = FindEffect(endpoint, feature);
    if (effect == nullptr) {
      effect = AddElement(controller, endpoint, kApoEffect);
      if (effect == nullptr) return false;
      effect->SetAttribute(u"Name", feature);
    }
    // Tested after the effect was added, so a feature with only unsaved keys still leaves its
    // ApoEffect in the file, and IsProfileApplicable will ask for that feature later.
    if (std::find(kUnsavedKeys.begin(), kUnsavedKeys.end(), info.key) != kUnsavedKeys.end()) continue;
    std::u16string value;
    // A value that can't be read is left out and the save goes on; only an element that can't be
    // made ends it.
    if (!ReadValueText(driver, kind, info, &value)) continue;
    IXmlObject* property = AddElement(controller, effect, kProperty);
    if (property == nullptr) return false;
    const bool named = (info.flags & kProfileFlagNamed) != 0;
    const std::u16string key(info.key);
    const std::u16string args = named && info.valueType == kProfileValueFloat ? u"0" : u"";
    // The order must follow ProfilePropertyAttributes. A named float at 0.5 gives its key,
    // "0.500000", "", "", "0", ""; an unnamed integer at 1 gives "", "1", its key, "", "", "".
    const std::array<std::u16string, 6> values = {named ? key : u"", value, named ? u"" : key, u"", args, u""};
    for (std::size_t a = 0; a < values.size(); ++a)
      property->SetAttribute(std::u16string(ProfilePropertyAttributes[a]), values[a]);
    ++*written;
  }
  return true;
}

}  // namespace

// Only the descendants of node are visited, not node itself. A null node makes no callbacks.
void VisitProfileTree(IXmlObject* node, ProfileWalkState& state, IProfileTreeVisitor& visitor) {
  if (node != nullptr) Visit(node, state, visitor, 0);
}

std::int32_t ExactProfileEndpointKind(std::u16string_view name, std::u16string_view dataFlow, std::int32_t none) {
  for (const ProfileEndpointInfo& row : ProfileEndpointTable)
    if (row.Name == name && row.DataFlow == dataFlow) return row.kind;
  return none;
}

std::int32_t ProfileEndpointBitsOfName(std::u16string_view value) {
  for (const ProfileEndpointInfo& row : ProfileEndpointTable)
    if (value.find(row.Name) != std::u16string_view::npos) return ProfileBitOfKind(row.kind);
  return 0;
}

int IsProfileApplicable(IXmlObject* node, const std::u16string& key, IDriverInstance& driver) {
  // A record without a tree counts as applicable.
  return node == nullptr ? 1 : Applicable(node, key, driver, 0);
}

// AddProfile asks this before its dialog and WriteProfileTree asks it again for each endpoint, so
// both go by the same rule.
bool CanSaveProfileOf(IDriverInstance& driver, const std::u16string& endpoint) {
  return driver.GetEndpointState(endpoint) == quenlink::kStateActive;
}

// Fills a root the caller owns and must release, also after a 0, when the tree may be half built.
int WriteProfileTree(IXmlObject* root, IProfileController& controller, IDriverInstance& driver) {
  root->Init(std::u16string(kRootName), nullptr);
  root->SetAttribute(u"Name", std::u16string(kRootProfileName));
  int written = 0;
  for (const std::int32_t kind : driver.AppendDefaultRenderKind({})) {
    const auto row = std::find_if(ProfileEndpointTable.begin(), ProfileEndpointTable.end(),
                                  [&](const ProfileEndpointInfo& info) { return info.kind == kind; });
    // An endpoint that is unknown to the table or not active is passed over, not treated as a
    // failure.
    if (row == ProfileEndpointTable.end() || !CanSaveProfileOf(driver, EndpointKindName(kind))) continue;
    IXmlObject* endpoint = AddElement(controller, root, kEndpoint);
    if (endpoint == nullptr) return 0;
    endpoint->SetAttribute(std::u16string(ProfileEndpointAttributes[0]), std::u16string(row->Name));
    endpoint->SetAttribute(std::u16string(ProfileEndpointAttributes[1]), std::u16string(row->DataFlow));
    if (!WriteEndpoint(endpoint, kind, controller, driver, &written)) return 0;
  }
  // Effects alone don't count: a tree without a single value is refused, so SaveProfile writes no
  // empty profile.
  return written > 0 ? 1 : 0;
}

int SaveProfile(const std::u16string& path, IDriverInstance& driver) {
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return 0;
  IXmlObject* root = controller->CreateObject();
  if (root == nullptr) return 0;
  // Save is reached only with a complete tree, so a failed build doesn't touch the file at path.
  const int saved = WriteProfileTree(root, *controller, driver) != 0 ? controller->Save(path, root) : 0;
  root->Release();
  return saved;
}

std::u16string ProfileTemplatePath(const std::u16string& profileFolder) {
  std::u16string path;
  // The slash is added here, so profileFolder is expected without one at its end.
  return FormatString(path, u"%s/%s", profileFolder, std::u16string(kProfileTemplateName));
}

int SaveProfileItem(const std::u16string& profileFolder, const std::u16string& itemPath, const std::u16string& name,
                    const std::u16string& description) {
  // Load hands over its result through this listener. After an error root stays null, which ends
  // the save with 0.
  struct Template : IProfileControllerListener {
    void OnLoaded(IXmlObject* loaded) override { root = loaded; }
    void OnError(const std::u16string&) override {}
    IXmlObject* root = nullptr;
  } item;
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return 0;
  controller->SetListener(&item);
  controller->Load(ProfileTemplatePath(profileFolder));
  // The listener lives on this stack frame, so it must be taken off before the function returns,
  // and thus ahead of the null check.
  controller->SetListener(nullptr);
  if (item.root == nullptr) return 0;
  // With an empty description the name serves as the tooltip.
  const std::u16string& tooltip = description.empty() ? name : description;
  item.root->SetAttribute(u"Name", name);
  item.root->SetAttribute(u"Text", name);  // written under the tile, so that two saved profiles differ
  item.root->SetAttribute(u"Tooltip", tooltip);
  item.root->SetAttribute(u"Tooltip.Check", tooltip);
  const int saved = controller->Save(itemPath, item.root);
  // The loaded root belongs to this function once OnLoaded has stored it, and is released whether
  // or not the save worked.
  item.root->Release();
  return saved;
}
