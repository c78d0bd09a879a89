/*
 * Decides whether profile data may be used, both for a settings tree already loaded in memory and
 * for an item markup file read from disk. The tree check walks the tree with a visitor that
 * gathers a property count and the first bad key or value, so its verdict counts only once the
 * walk has ended. The item check loads the file itself, accepts a single childless element and
 * stops at the first attribute it cannot accept. Each check gives a readable reason on refusal and
 * leaves the reason empty on success.
 */
#include "profiles/ProfileChecks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "markup/SkinNames.h"
#include "xml/XmlReader.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlParser.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileFiles.h"

namespace {

constexpr std::u16string_view kDefaultDeviceKey = u"DefaultDeviceControl";
constexpr std::u16string_view kItemTag = u"RadioButton";
constexpr std::u16string_view kStyle = u"Style";
constexpr std::uint32_t kRootRecord = 1;

// The whole text as the narrow text the conversions below read: ASCII only, and one leading "+"
// dropped (the panel's readers take it, the conversions do not) unless another sign follows it.
bool NarrowNumberText(std::u16string_view text, std::string* narrow) {
  if (!text.empty() && text.front() == u'+') {
    // "+5" goes on as "5". Without the sign test "+-5" would go on as "-5" and be taken for a
    // number.
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) return false;
  }
  if (text.empty()) return false;
  narrow->clear();
  for (const char16_t c : text) {
    // The cast below keeps just the low byte, so U+0135 would otherwise turn into the digit "5".
    if (c >= 0x80) return false;
    narrow->push_back(static_cast<char>(c));
  }
  return true;
}

// A 32-bit integer in decimal digits with an optional sign, and nothing else.
bool IsInt32Text(std::u16string_view text) {
  std::string narrow;
  if (!NarrowNumberText(text, &narrow)) return false;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // from_chars stops at the first character it cannot use and still reports success, so "12abc" is
  // caught by the end test. "2147483648" is caught by the error code.
  return error == std::errc() && end == narrow.data() + narrow.size();
}

// A decimal real (digits, fraction, exponent) and nothing else, finite as a 32-bit float.
bool IsFiniteFloatText(std::u16string_view text) {
  std::string narrow;
  if (!NarrowNumberText(text, &narrow)) return false;
  double value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // Parsing as double and then narrowing catches "1e39", which fits a double but not a float. The
  // finite test also refuses "inf" and "nan", which from_chars accepts.
  return error == std::errc() && end == narrow.data() + narrow.size() && std::isfinite(static_cast<float>(value));
}

// Its count and reason build up over one walk and are not reset, so each tree needs a fresh
// checker.
class TreeChecker : public IProfileTreeVisitor {
 public:
  void OnElement(const std::u16string& name) override {
    if (name == u"Property") ++properties_;
  }

  void OnProperty(const ProfileWalkState& state) override {
    // Later properties are skipped after a refusal, so the reason names the first bad one.
    // Counting in OnElement goes on regardless.
    if (!reason_.empty()) return;
    const std::u16string& key = state.Key();
    // The default device key passes by name, without a catalogue lookup, but its value still has
    // to pass a number test below. Any type other than float is held to the integer rule.
    if (key != kDefaultDeviceKey && !IsCatalogueKey(key)) {
      FormatString(reason_, u"unknown property key \"%s\"", key);
    } else if (GetCatalogueValueType(key) == kProfileValueFloat) {
      if (!IsFiniteFloatText(state.Value()))
        FormatString(reason_, u"value \"%s\" of \"%s\" is not a finite number", state.Value(), key);
    } else if (!IsInt32Text(state.Value())) {
      FormatString(reason_, u"value \"%s\" of \"%s\" is not a 32-bit integer", state.Value(), key);
    }
  }

  bool Verdict(std::u16string* reason) const {
    // Exactly kMaxProfileProperties is still accepted. An excess takes precedence over a bad key
    // or value found during the walk.
    if (properties_ > kMaxProfileProperties) {
      FormatString(*reason, u"more than %zu properties", kMaxProfileProperties);
      return false;
    }
    *reason = reason_;
    return reason_.empty();
  }

 private:
  std::size_t properties_ = 0;
  std::u16string reason_;  // the first refusal
};

bool IsImageAttribute(const std::vector<ZmlAttributeInfo>& known, const std::u16string& name) {
  return std::any_of(known.begin(), known.end(),
                     [&](const ZmlAttributeInfo& info) { return info.name == name && info.value == ZmlValue::Image; });
}

// A style is a key of the skin's dictionaries: one plain name, never a path.
bool IsPlainName(const std::u16string& name) {
  return IsSkinRelativeName(name) && name.find_first_of(u"\\/") == std::u16string::npos;
}

}  // namespace

bool CheckProfileTree(IXmlObject* root, std::u16string* reason) {
  TreeChecker checker;
  ProfileWalkState state;
  VisitProfileTree(root, state, checker);
  return checker.Verdict(reason);
}

bool CheckProfileItemFile(const std::u16string& path, const std::u16string& skinFolder, std::u16string* reason) {
  CXmlReader reader;
  if (!LoadMarkupFile(reader, path, reason)) return false;
  const XmlElementRecord& root = reader.GetElements()[kRootRecord];
  const std::u16string tag = reader.StringAt(root.name);
  if (tag != kItemTag) {
    FormatString(*reason, u"the root element is <%s>, not <RadioButton>", tag);
    return false;
  }
  if (root.firstChild != 0) {
    *reason = u"the item holds child elements";
    return false;
  }
  const std::vector<ZmlAttributeInfo> known = ZmlAttributesOf(tag);
  XmlAttributeList attributes;
  attributes.Fill(reader, static_cast<std::int32_t>(kRootRecord));
  // Only the last branch continues the loop. Every refusal writes its reason and falls through to
  // the shared return false, so a new test belongs before the final else.
  for (std::int32_t i = 0; i < attributes.count; ++i) {
    const std::u16string name = attributes.Name(i);
    const std::u16string value = attributes.Value(i);
    // Style is accepted by name here, whether or not the element's attribute table lists it.
    const bool knownName = name == kStyle || std::any_of(known.begin(), known.end(), [&](const ZmlAttributeInfo& info) {
                             return info.name == name;
                           });
    if (!knownName) {
      FormatString(*reason, u"<RadioButton> knows no attribute %s", name);
    } else if (name == kStyle && !IsPlainName(value)) {
      FormatString(*reason, u"style \"%s\" is not a name of the skin", value);
    } else if (IsImageAttribute(known, name) && !IsSkinFileName(value, skinFolder)) {
      FormatString(*reason, u"image \"%s\" lies outside the skin folder", value);
    } else {
      continue;
    }
    return false;
  }
  reason->clear();
  return true;
}
