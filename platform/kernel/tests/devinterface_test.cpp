/*
 * Exercises device interfaces from registration through enabling, lookup and removal with their
 * device, then stack attachment and the references it hands out. Each test gets a fresh driver
 * with a physical and a function device, of which only the physical one is bound to an instance
 * path. The fixture leaves the two unattached, so a test that needs a stack attaches them itself
 * and detaches them before teardown deletes them.
 */
#include <gtest/gtest.h>

#include "kernel/kernel.h"

namespace {

constexpr GUID kClass = {0x74B11BD5, 0x264A, 0x451E, {0xAA, 0x19, 0xAE, 0x71, 0x8F, 0xF9, 0x67, 0xCB}};
constexpr GUID kOtherClass = {0x2BE1A21E, 0x6A56, 0x40C2, {0xA5, 0x3F, 0x81, 0xEA, 0x68, 0x2F, 0xED, 0xFB}};

class Stack : public testing::Test {
 protected:
  void SetUp() override {
    driver = kdevice::CreateDriverObject(u"\\Driver\\Test");
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo), STATUS_SUCCESS);
    ASSERT_EQ(kregistry::BindDevice(pdo, u"USB\\VID_E5C3&PID_4C00\\7&2B1F&0&2", {u"USB\\VID_E5C3&PID_4C00"}),
              STATUS_SUCCESS);
  }
  void TearDown() override {
    // A test that deletes a device itself sets the member to null, which prevents a second
    // deletion here. The checks also cover a SetUp that stopped part way, since gtest still runs
    // TearDown then. The driver object goes last because the devices belong to it.
    if (fdo != nullptr) IoDeleteDevice(fdo);
    if (pdo != nullptr) IoDeleteDevice(pdo);
    kdevice::DeleteDriverObject(driver);
  }
  // Registers on the physical device and checks the status. On success the caller owns the
  // returned link's buffer and must release it with RtlFreeUnicodeString. A null reference
  // registers the interface without a reference string.
  UNICODE_STRING Register(const GUID& guid, const WCHAR* reference, NTSTATUS expected = STATUS_SUCCESS) {
    UNICODE_STRING ref;
    RtlInitUnicodeString(&ref, reference);
    UNICODE_STRING link{};
    EXPECT_EQ(IoRegisterDeviceInterface(pdo, &guid, reference != nullptr ? &ref : nullptr, &link), expected);
    return link;
  }
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
};

TEST_F(Stack, InterfacesAreListedOnlyWhileEnabled) {
  UNICODE_STRING link = Register(kClass, u"DVASIOPrivateInterface");
  // Length counts bytes, not characters, hence the division.
  const std::u16string text(link.Buffer, link.Length / sizeof(WCHAR));
  // The link is the instance path with its backslashes turned into '#', then the class GUID in
  // lower case, then the reference string after a backslash.
  EXPECT_EQ(text, u"\\??\\USB#VID_E5C3&PID_4C00#7&2B1F&0&2#{74b11bd5-264a-451e-aa19-ae718ff967cb}\\DVASIOPrivateInterface");
  EXPECT_TRUE(kdevinterface::Enumerate(kClass).empty()) << "registered interfaces start disabled";

  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(kdevinterface::Enumerate(kClass), std::vector<std::u16string>{text});
  EXPECT_TRUE(kdevinterface::Enumerate(kOtherClass).empty());
  // Asking for the state the interface already has is reported with this status in both
  // directions, and changes nothing.
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_OBJECT_NAME_EXISTS);
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, FALSE), STATUS_OBJECT_NAME_EXISTS);
  EXPECT_TRUE(kdevinterface::Enumerate(kClass).empty());

  // The same class and reference string give the same interface; lookups ignore case.
  UNICODE_STRING again = Register(kClass, u"DVASIOPrivateInterface");
  // Both links name one interface, but each has its own buffer, so both are freed at the end.
  EXPECT_TRUE(RtlEqualUnicodeString(&link, &again, FALSE));
  EXPECT_EQ(kdevinterface::Registered(pdo).size(), 1u);
  kdevinterface::Interface found;
  std::u16string lower = text;
  // Lowers only ASCII letters: 'A' is 65, and 65 + 32 is 97, 'a'.
  for (auto& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  ASSERT_TRUE(kdevinterface::Find(lower, &found));
  EXPECT_EQ(found.physicalDevice, pdo);
  EXPECT_EQ(found.referenceString, u"DVASIOPrivateInterface");
  RtlFreeUnicodeString(&again);
  RtlFreeUnicodeString(&link);
}

TEST_F(Stack, InterfaceStateChangesNeedAKnownLink) {
  UNICODE_STRING link = Register(kOtherClass, nullptr);
  ASSERT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_SUCCESS);
  std::u16string unknown(link.Buffer, link.Length / sizeof(WCHAR));
  // One extra character is enough to make the link match no registration.
  unknown += u"X";
  UNICODE_STRING other;
  RtlInitUnicodeString(&other, unknown.c_str());
  EXPECT_EQ(IoSetDeviceInterfaceState(&other, TRUE), STATUS_OBJECT_NAME_NOT_FOUND);
  // Deleting the physical device takes its interfaces with it.
  IoDeleteDevice(fdo);
  // Keeps TearDown from deleting the device again.
  fdo = nullptr;
  IoDeleteDevice(pdo);
  pdo = nullptr;
  EXPECT_TRUE(kdevinterface::Enumerate(kOtherClass).empty());
  // The link string belongs to the test and outlives the interface it named, so it can still be
  // passed in and must still be freed.
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, FALSE), STATUS_OBJECT_NAME_NOT_FOUND);
  RtlFreeUnicodeString(&link);
}

TEST_F(Stack, RegistrationNeedsThePhysicalDeviceAndCanBeMadeToFail) {
  IoAttachDeviceToDeviceStack(fdo, pdo);
  UNICODE_STRING link{};
  // Being attached on top of the physical device is not enough: the function device itself is not
  // accepted.
  EXPECT_EQ(IoRegisterDeviceInterface(fdo, &kClass, nullptr, &link), STATUS_INVALID_DEVICE_REQUEST);
  kio::FailNext(kio::Call::RegisterInterface, STATUS_INSUFFICIENT_RESOURCES);
  Register(kClass, nullptr, STATUS_INSUFFICIENT_RESOURCES);
  // A failed registration must leave no entry behind.
  EXPECT_TRUE(kdevinterface::Registered(pdo).empty());
  link = Register(kClass, nullptr);
  kio::FailNext(kio::Call::SetInterfaceState, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(IoSetDeviceInterfaceState(&link, TRUE), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_TRUE(kdevinterface::Enumerate(kClass).empty());
  kpool::FailNthAllocation(1);  // the link's copy
  UNICODE_STRING refused{};
  EXPECT_EQ(IoRegisterDeviceInterface(pdo, &kClass, nullptr, &refused), STATUS_INSUFFICIENT_RESOURCES);
  RtlFreeUnicodeString(&link);
  IoDetachDevice(pdo);
}

TEST_F(Stack, TheAttachedDeviceIsTheTopOfTheStackReferenced) {
  EXPECT_EQ(IoGetAttachedDevice(pdo), pdo);
  kio::FailNext(kio::Call::AttachDevice, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(IoAttachDeviceToDeviceStack(fdo, pdo), nullptr);
  EXPECT_EQ(pdo->AttachedDevice, nullptr);
  EXPECT_EQ(IoAttachDeviceToDeviceStack(fdo, pdo), pdo);
  // Taken after attaching, so that only the two lookups below are counted.
  const LONG before = ObGetReferenceCount(fdo);
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
  EXPECT_EQ(top, fdo);
  // The top device is its own answer and gains a reference too. That makes two on the same object,
  // so top is dereferenced twice.
  EXPECT_EQ(IoGetAttachedDeviceReference(fdo), fdo);
  EXPECT_EQ(ObGetReferenceCount(fdo), before + 2);
  ObDereferenceObject(top);
  ObDereferenceObject(top);
  IoDetachDevice(pdo);
  kio::FailNext(kio::Call::CreateDevice, STATUS_INSUFFICIENT_RESOURCES);
  PDEVICE_OBJECT refused = nullptr;
  EXPECT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &refused), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(refused, nullptr);
}

}  // namespace
