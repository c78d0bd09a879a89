// Which device class a headset gets, from its protocol and product string.

#include "adapter/DeviceClasses.h"

#include "usb/usbaudio.h"

namespace {

// Maps a headset to its device class: the protocol decides first, and only Class 1 devices are
// told apart by product string, by prefix and then by sub-model.
constexpr UCHAR kProtocolClass1 = 0x00;
constexpr UCHAR kProtocolClass2 = 0x20;
constexpr char16_t kVariantAPrefix[] = {0x000B, 0x0005, 0x0050, 0};
constexpr UCHAR kVariantDSubModels[] = {5, 6};

struct PrefixRow {
  const char16_t* prefix;
  DeviceClass deviceClass;
};
constexpr PrefixRow kPrefixes[] = {
    {kVariantAPrefix, DeviceClass::kVariantA},
    {u"2947", DeviceClass::kVariantB},
    {u"2961", DeviceClass::kVariantC},
};

bool IsVariantD(const ProductString& product) {
  const UCHAR subModel = ProductSubModel(product);
  for (UCHAR code : kVariantDSubModels)
    if (subModel == code) return true;
  return false;
}

}  // namespace

DeviceClass ChooseDeviceClass(UCHAR protocol, const ProductString* product) {
  if (protocol == kProtocolClass2) return DeviceClass::kClass2;
  if (protocol != kProtocolClass1) return DeviceClass::kRefused;
  // Without a product string a Class 1 device cannot be told apart, so it is generic rather than
  // refused.
  if (product == nullptr) return DeviceClass::kGeneric;
  // The first matching row wins, and a prefix match takes precedence over the sub-model codes 5
  // and 6.
  for (const PrefixRow& row : kPrefixes)
    if (ProductStartsWith(*product, row.prefix)) return row.deviceClass;
  return IsVariantD(*product) ? DeviceClass::kVariantD : DeviceClass::kGeneric;
}
