/*
 * Checks the descriptor searches and the select-configuration builder against a small audio
 * configuration held in a byte vector. Each test builds its own copy of those bytes, so the one
 * that damages a length cannot affect the others. The searches are tried on good and malformed
 * data, and their results then feed the request builder, whose record layout is checked by address
 * and size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

// Configuration: AudioControl interface 0; AudioStreaming interface 1 with alternate settings 0 (no
// endpoint) and 1 (a class-specific descriptor and one 9-byte isochronous endpoint).
std::vector<UCHAR> Configuration() {
  // The descriptors start at offsets 0, 9, 18, 27, 36 and 43, and the total is 52 bytes; the tests
  // below rely on these positions.
  std::vector<UCHAR> d = {
      9, 2, 0, 0, 2, 1, 0, 0x80, 50,              // configuration, wTotalLength patched below
      9, 4, 0, 0, 0, 1, 1, 0, 0,                  // interface 0 alt 0, audio control
      9, 4, 1, 0, 0, 1, 2, 0, 0,                  // interface 1 alt 0, streaming, zero bandwidth
      9, 4, 1, 1, 1, 1, 2, 0, 0,                  // interface 1 alt 1
      7, 0x24, 1, 1, 1, 1, 0,                     // AS_GENERAL
      9, 5, 0x01, 0x09, 0xC4, 0x00, 1, 0, 0,      // OUT isochronous endpoint, 196 bytes
  };
  // Fills the low byte of wTotalLength alone, which is enough while the total stays below 256.
  d[2] = static_cast<UCHAR>(d.size());
  return d;
}

// A view into the vector, valid as long as the vector lives and is not resized.
PUSB_CONFIGURATION_DESCRIPTOR AsConfig(std::vector<UCHAR>& bytes) {
  return reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(bytes.data());
}

TEST(ConfigurationWalk, FindsInterfacesByAnyCombinationOfFields) {
  auto bytes = Configuration();
  auto* config = AsConfig(bytes);
  auto* streaming = USBD_ParseConfigurationDescriptorEx(config, config, 1, 1, USB_CLASS_AUDIO,
                                                        AUDIO_SUBCLASS_STREAMING, USBD_ANY);
  ASSERT_NE(streaming, nullptr);
  // Three 9-byte descriptors come first: the configuration, interface 0 and interface 1 with
  // alternate setting 0.
  EXPECT_EQ(reinterpret_cast<UCHAR*>(streaming) - bytes.data(), 27);
  EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(config, config, USBD_ANY, USBD_ANY, USB_CLASS_AUDIO,
                                                AUDIO_SUBCLASS_CONTROL, USBD_ANY)->bInterfaceNumber, 0);
  // Interface 1 has no alternate setting 2, so the search runs to the end of the configuration.
  EXPECT_EQ(USBD_ParseConfigurationDescriptorEx(config, config, 1, 2, USBD_ANY, USBD_ANY, USBD_ANY), nullptr);
  // Searching on from after the first alternate setting of interface 1 finds the second.
  auto* first = USBD_ParseConfigurationDescriptorEx(config, config, 1, USBD_ANY, USBD_ANY, USBD_ANY, USBD_ANY);
  // The start position is inclusive: without adding bLength, the search would return `first`
  // again. Here it goes from offset 18 to 27.
  auto* second = USBD_ParseConfigurationDescriptorEx(config, reinterpret_cast<UCHAR*>(first) + first->bLength, 1,
                                                     USBD_ANY, USBD_ANY, USBD_ANY, USBD_ANY);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->bAlternateSetting, 1);

  // Starting at offset 27, the walk passes the interface and the class-specific descriptor before
  // it reaches the endpoint at 43.
  auto* endpoint = reinterpret_cast<PUSB_ENDPOINT_DESCRIPTOR>(
      USBD_ParseDescriptors(config, config->wTotalLength, streaming, USB_ENDPOINT_DESCRIPTOR_TYPE));
  ASSERT_NE(endpoint, nullptr);
  const USHORT maxPacket = endpoint->wMaxPacketSize;  // a packed field: compare a copy
  EXPECT_EQ(maxPacket, 196);
}

// The endpoint at offset 43 stays intact in every case, so a null result shows that the walk
// stopped at the damaged descriptor before it instead of guessing a way past.
TEST(ConfigurationWalk, StopsAtDescriptorsThatAreTooShortOrRunPastTheEnd) {
  constexpr size_t kClassDescriptor = 36;  // the AS_GENERAL descriptor before the endpoint
  struct Case {
    const char* what;
    UCHAR bLength;
  };
  const Case cases[] = {
      {"bLength 0", 0},
      {"bLength 1", 1},
      {"a length that runs past wTotalLength", 200},
  };
  for (const Case& c : cases) {
    auto bytes = Configuration();
    // Offset 36 is that descriptor's first byte, its bLength.
    bytes[kClassDescriptor] = c.bLength;
    auto* config = AsConfig(bytes);
    EXPECT_EQ(USBD_ParseDescriptors(config, config->wTotalLength, config, USB_ENDPOINT_DESCRIPTOR_TYPE), nullptr)
        << c.what;
  }
}

TEST(ConfigurationRequest, LaysOutOneInterfaceRecordPerListedInterface) {
  auto bytes = Configuration();
  auto* config = AsConfig(bytes);
  // Three entries for two interfaces: the zeroed third has a null InterfaceDescriptor, which ends
  // the list.
  USBD_INTERFACE_LIST_ENTRY list[3] = {};
  list[0].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(config, config, 0, 0, -1, -1, -1);
  list[1].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(config, config, 1, 1, -1, -1, -1);
  PURB urb = USBD_CreateConfigurationRequestEx(config, list);
  ASSERT_NE(urb, nullptr);
  EXPECT_EQ(urb->UrbHeader.Function, URB_FUNCTION_SELECT_CONFIGURATION);
  // The fixed part without its built-in record, plus one record without pipes and one with a
  // single pipe.
  EXPECT_EQ(urb->UrbHeader.Length, sizeof(URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION) +
                                       GET_USBD_INTERFACE_SIZE(0) + GET_USBD_INTERFACE_SIZE(1));
  EXPECT_EQ(list[0].Interface, &urb->UrbSelectConfiguration.Interface);
  // Records lie back to back, so the second starts where the first, which has no pipes, ends.
  EXPECT_EQ(reinterpret_cast<UCHAR*>(list[1].Interface) - reinterpret_cast<UCHAR*>(list[0].Interface),
            GET_USBD_INTERFACE_SIZE(0));
  EXPECT_EQ(list[1].Interface->AlternateSetting, 1);
  EXPECT_EQ(list[1].Interface->NumberOfPipes, 1u);
  EXPECT_EQ(list[1].Interface->Pipes[0].MaximumTransferSize, USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE);
  // The builder hands over ownership of the block, so the test frees it.
  ExFreePool(urb);
}

}  // namespace
