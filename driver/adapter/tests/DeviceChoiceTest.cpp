// The factory's choice of device class, row by row, and the creator table's answers.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "adapter/DeviceClasses.h"

namespace {

// Builds the counted string that the class choice reads: u"2947" gives four units. Longer text is
// cut at kProductStringUnits, and the rest of the array stays zero.
ProductString Product(const std::u16string& text) {
  ProductString product{};
  product.units = static_cast<ULONG>(std::min<size_t>(text.size(), kProductStringUnits));
  // The units are copied as raw memory, which relies on WCHAR and char16_t having the same size.
  std::memcpy(product.text, text.data(), product.units * sizeof(WCHAR));
  return product;
}

// One row of the choice table. A missing product and an empty one are different inputs: the first
// reaches the chooser as a null pointer, the second as a string of zero units.
struct ChoiceCase {
  const char* what;
  UCHAR protocol;
  std::optional<std::u16string> product;  // nullopt: neither string could be read
  DeviceClass expected;
};

// Found by the test framework through argument lookup, so a failing row is reported by its
// description instead of its raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class DeviceChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DeviceChoice, ProtocolAndProductStringPickTheClass) {
  const ChoiceCase& c = GetParam();
  // Holds the string for the length of the call, because the chooser is given a pointer into it.
  std::optional<ProductString> product;
  if (c.product) product = Product(*c.product);
  EXPECT_EQ(ChooseDeviceClass(c.protocol, product ? &*product : nullptr), c.expected) << c.what;
}

// The arrays end in 0 because std::u16string is built from them as terminated text. The short one
// stops after two units, too few to match.
const char16_t kVariantA[] = {0x000B, 0x0005, 0x0050, u'X', 0};
const char16_t kVariantAShort[] = {0x000B, 0x0005, 0};

// The protocol is judged first: u"2947" is Class 2 under 0x20 and refused under 0x10. Under 0x00
// the beginning of the string decides, so "2947 Headset" is variant B, while "296" falls short of
// "2961" and is generic. Variant D also needs its sub-model: 5 and 6 match, 4 does not.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceChoice,
    testing::Values(
        ChoiceCase{"Class 2 never reads the string", 0x20, std::u16string(u"2947"), DeviceClass::kClass2},
        ChoiceCase{"Class 2 without strings", 0x20, std::nullopt, DeviceClass::kClass2},
        ChoiceCase{"another protocol is refused", 0x10, std::u16string(u"2947"), DeviceClass::kRefused},
        ChoiceCase{"no product string", 0x00, std::nullopt, DeviceClass::kGeneric},
        ChoiceCase{"an empty string", 0x00, std::u16string(), DeviceClass::kGeneric},
        ChoiceCase{"variant A code units", 0x00, std::u16string(kVariantA), DeviceClass::kVariantA},
        ChoiceCase{"variant A cut short", 0x00, std::u16string(kVariantAShort), DeviceClass::kGeneric},
        ChoiceCase{"variant B", 0x00, std::u16string(u"2947 Headset"), DeviceClass::kVariantB},
        ChoiceCase{"variant C", 0x00, std::u16string(u"2961"), DeviceClass::kVariantC},
        ChoiceCase{"a prefix cut short", 0x00, std::u16string(u"296"), DeviceClass::kGeneric},
        ChoiceCase{"variant D, sub-model 5", 0x00, std::u16string(u"DVR8455 Pro"), DeviceClass::kVariantD},
        ChoiceCase{"variant D, sub-model 6", 0x00, std::u16string(u"DVR8456"), DeviceClass::kVariantD},
        ChoiceCase{"variant D prefix, sub-model 4", 0x00, std::u16string(u"DVR8454"), DeviceClass::kGeneric},
        ChoiceCase{"variant D prefix, no sub-model", 0x00, std::u16string(u"DVR845"), DeviceClass::kGeneric},
        ChoiceCase{"a Class 1 chip string stays generic", 0x00, std::u16string(u"DVR843"), DeviceClass::kGeneric},
        ChoiceCase{"any other string", 0x00, std::u16string(u"Corvane Test Headset"), DeviceClass::kGeneric}));

// In "DVR8455" the prefix is "DVR845" and the last 5 is the sub-model. The digit is reported even
// where the class table has no row for it, as with 9. Zero stands for no digit, a string that ends
// too early, or a prefix that is not at the very start.
TEST(SubModel, IsTheDigitAfterTheVariantDPrefix) {
  EXPECT_EQ(ProductSubModel(Product(u"DVR8455")), 5);
  EXPECT_EQ(ProductSubModel(Product(u"DVR8459x")), 9);
  EXPECT_EQ(ProductSubModel(Product(u"DVR845A")), 0);
  EXPECT_EQ(ProductSubModel(Product(u"DVR84")), 0);
  EXPECT_EQ(ProductSubModel(Product(u"XDVR8455")), 0);
}

TEST(CreatorTable, ClassesNotBuiltAnswerNotImplemented) {
  for (DeviceClass c : {DeviceClass::kVariantA, DeviceClass::kVariantB, DeviceClass::kVariantC}) {
    // A marker that is not null, so the null found after the call proves that the creator cleared
    // the output. The pointer is never followed.
    PUNKNOWN unknown = reinterpret_cast<PUNKNOWN>(1);
    EXPECT_EQ(CreateDeviceOfClass(c, &unknown, nullptr, 0, 0), STATUS_NOT_IMPLEMENTED) << DeviceClassName(c);
    EXPECT_EQ(unknown, nullptr);
  }
  PUNKNOWN unknown = nullptr;
  // A refused device answers with another status than a class that is known but not built.
  EXPECT_EQ(CreateDeviceOfClass(DeviceClass::kRefused, &unknown, nullptr, 0, 0), STATUS_UNSUCCESSFUL);
  EXPECT_STREQ(DeviceClassName(DeviceClass::kGeneric), "generic Class 1");
  // Only the presence of a creator is checked here; calling it would need a device.
  for (DeviceClass built : {DeviceClass::kGeneric, DeviceClass::kVariantD})
    EXPECT_NE(FindDeviceClass(built)->creator, nullptr) << DeviceClassName(built);
}

}  // namespace
