#pragma once
// Checks of profile files before the panel trusts them. User profiles sit in a folder every local user
// can write, their settings are applied to the device and their item files become controls of the
// panel, so a file either passes whole or is not used at all.

#include <cstddef>
#include <string>

class IXmlObject;

inline constexpr std::size_t kMaxProfileProperties = 4096;

// A settings tree is accepted when every "Property" the readers act on names ("Name", else "UIName")
// a catalogue key or "DefaultDeviceControl", its "Value" is a number of that key's kind (for a
// float-typed key a decimal real, finite as a 32-bit float; for any other key a 32-bit integer in
// decimal digits; an optional sign, nothing before or after), and the tree holds at most
// kMaxProfileProperties "Property" elements. Unknown element and attribute names and empty
// "ValueType"/"ArgsType" stay accepted. False with the reason otherwise.
bool CheckProfileTree(IXmlObject* root, std::u16string* reason);

// An item file is accepted when its root is a "RadioButton" without child elements whose attributes
// are ones that element knows ("Style" included), with image names and style names inside the skin
// folder. False with the reason otherwise (also when the file cannot be read).
bool CheckProfileItemFile(const std::u16string& path, const std::u16string& skinFolder, std::u16string* reason);
