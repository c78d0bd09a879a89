/*
 * Checks the smaller kernel services one by one: spin locks and IRQL, interlocked operations,
 * floating-point state, debug printing, callback objects, wide-string formatting and device
 * creation. The tests share no fixture. Callback tests send notifications through RecordCall,
 * which turns each into a number showing who was called and with what argument. Misuse is tested
 * with EXPECT_DEATH, in a child process, because the expected response ends the process.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kernel/kernel.h"

namespace {

TEST(SpinLock, RaisesToDispatchAndRestoresAndExcludes) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  long counter = 0;
  auto work = [&] {
    // The counter is a plain long, so without mutual exclusion the two threads could lose
    // increments and end below 2 * 20000 = 40000.
    for (int i = 0; i < 20000; ++i) {
      KIRQL old;
      KeAcquireSpinLock(&lock, &old);
      EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
      ++counter;
      KeReleaseSpinLock(&lock, old);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  // This variant keeps the previous IRQL in the handle, so releasing needs only the handle, which
  // must stay in place until then.
  KLOCK_QUEUE_HANDLE handle;
  KeAcquireInStackQueuedSpinLock(&lock, &handle);
  EXPECT_TRUE(KeTestSpinLock(&lock));
  KeReleaseInStackQueuedSpinLock(&handle);
  EXPECT_FALSE(KeTestSpinLock(&lock));
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

using SpinLockDeathTest = testing::Test;

TEST_F(SpinLockDeathTest, MisuseStops) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock;
        KeInitializeSpinLock(&lock);
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        KeAcquireSpinLockAtDpcLevel(&lock);
      },
      "acquired twice");
  // The DPC-level acquire does not raise the IRQL itself, so calling it at PASSIVE_LEVEL breaks
  // its precondition.
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock;
        KeInitializeSpinLock(&lock);
        KeAcquireSpinLockAtDpcLevel(&lock);
      },
      "below DISPATCH_LEVEL");
  // From PASSIVE_LEVEL this would be a raise, which KeLowerIrql refuses.
  EXPECT_DEATH(KeLowerIrql(DISPATCH_LEVEL), "above the current one");
}

TEST(Interlocked, ReturnsNewOrOldValueAsDocumented) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  // Returns the old value 5 and leaves 15, which the exchange on the next line then returns.
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);
  EXPECT_EQ(InterlockedExchange(&v, 1), 15);
  // The arguments are the new value, then the comparand: v is 1, not 2, so nothing is stored and
  // the old 1 comes back. With comparand 1, below, the 9 is stored, yet the result is again 1.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
  EXPECT_EQ(v, 9);
  int target = 0;
  PVOID volatile slot = nullptr;
  EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &target, nullptr), nullptr);
  EXPECT_EQ(InterlockedExchangePointer(&slot, nullptr), &target);
}

TEST(FloatingPoint, SaveRestoresTheSseControlRegister) {
  const ULONG original = KeReadSseControl();
  KFLOATING_SAVE save;
  ASSERT_EQ(KeSaveFloatingPointState(&save), STATUS_SUCCESS);
  EXPECT_EQ(kfpu::OutstandingSaves(), 1);
  // Turns on flush-to-zero and clears the rounding bits, so that the restore has a change to undo.
  KeWriteSseControl((original | SSE_FLUSH_TO_ZERO) & ~SSE_ROUNDING_MASK);
  EXPECT_NE(KeReadSseControl() & SSE_FLUSH_TO_ZERO, 0u);
  KeRestoreFloatingPointState(&save);
  EXPECT_EQ(KeReadSseControl(), original);
  EXPECT_EQ(kfpu::OutstandingSaves(), 0);
}

TEST(FloatingPoint, InjectedFailuresCountDown) {
  kfpu::FailSaves(2);
  KFLOATING_SAVE save;
  EXPECT_EQ(KeSaveFloatingPointState(&save), STATUS_ILLEGAL_FLOAT_CONTEXT);
  EXPECT_EQ(KeSaveFloatingPointState(&save), STATUS_ILLEGAL_FLOAT_CONTEXT);
  // Two failures were requested, so the third save works. It is the only one that needs a restore.
  ASSERT_EQ(KeSaveFloatingPointState(&save), STATUS_SUCCESS);
  KeRestoreFloatingPointState(&save);
}

TEST(DbgPrint, FormatsTheOriginalPlatformsDialect) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"AudioHal");
  const ULONG big = 0xFFFFFFFFu;
  DbgPrint("%s Tag not PCM\n", "CUsbStream::SetFormat");
  // In a narrow format, %ws and %S both take wide text, and %wZ takes a pointer to a
  // UNICODE_STRING.
  DbgPrint("%ws/%S|%wZ", u"Wide", u"Text", &name);
  // 1 << 40 is 1099511627776, too big for 32 bits, so %I64d has to read a full 64-bit argument.
  // %5.2f pads "2.50" to five characters.
  DbgPrint("%lu %ld %I64d %5.2f %x %%", big, static_cast<LONG>(-3), static_cast<LONGLONG>(1) << 40, 2.5, 255u);
  // The three fields pad on the right, pad with zeros, and take their width, 3, from the argument
  // list.
  DbgPrint("[%-4d][%04d][%*d]", 7, 7, 3, 9);
  const std::vector<std::string> log = kdbg::Log();
  // Relies on the log being empty when the test starts; the shared test main clears it before each
  // test.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "CUsbStream::SetFormat Tag not PCM\n");
  EXPECT_EQ(log[1], "Wide/Text|AudioHal");
  EXPECT_EQ(log[2], "4294967295 -3 1099511627776  2.50 ff %");
  EXPECT_EQ(log[3], "[7   ][0007][  9]");
  EXPECT_TRUE(kdbg::Contains("Tag not PCM"));
  kdbg::Clear();
  EXPECT_TRUE(kdbg::Log().empty());
}

struct Recorder {
  std::vector<int>* calls;
  int id;
  PVOID registration = nullptr;
  bool unregisterSelf = false;
};

void RecordCall(PVOID context, PVOID argument1, PVOID) {
  auto* r = static_cast<Recorder*>(context);
  // Packs the recorder's id and the argument into one number: id 2 with argument 7 gives 207.
  // Arguments must stay below 100 to be told apart from ids.
  r->calls->push_back(r->id * 100 + static_cast<int>(reinterpret_cast<intptr_t>(argument1)));
  // Removes the registration while its object is still notifying, which ExNotifyCallback has to
  // cope with.
  if (r->unregisterSelf) ExUnregisterCallback(r->registration);
}

// Drops the status, so failure shows only as a null result. A non-null result carries a reference
// that the caller must release.
PCALLBACK_OBJECT OpenCallback(const WCHAR* text, bool create, bool multiple = true) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, text);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  PCALLBACK_OBJECT object = nullptr;
  ExCreateCallback(&object, &attributes, create, multiple);
  return object;
}

TEST(CallbackObjects, NotifyInRegistrationOrderAndOpenByNameIgnoringCase) {
  EXPECT_EQ(OpenCallback(u"\\Callback\\StreamEngineAddr1", false), nullptr);
  PCALLBACK_OBJECT created = OpenCallback(u"\\Callback\\StreamEngineAddr1", true);
  ASSERT_NE(created, nullptr);
  PCALLBACK_OBJECT opened = OpenCallback(u"\\CALLBACK\\streamengineaddr1", false);
  EXPECT_EQ(opened, created);

  std::vector<int> calls;
  Recorder first{&calls, 1}, second{&calls, 2}, third{&calls, 3};
  first.registration = ExRegisterCallback(created, RecordCall, &first);
  second.registration = ExRegisterCallback(opened, RecordCall, &second);
  third.registration = ExRegisterCallback(created, RecordCall, &third);
  second.unregisterSelf = true;
  EXPECT_EQ(kcallback::RegistrationCount(u"\\Callback\\StreamEngineAddr1"), 3u);

  ExNotifyCallback(created, reinterpret_cast<PVOID>(7), nullptr);
  ExNotifyCallback(created, reinterpret_cast<PVOID>(8), nullptr);
  // The second recorder unregisters itself during the first round. Its own call still counts and
  // the third is not skipped, so only 207 has no counterpart in the second round.
  EXPECT_EQ(calls, (std::vector<int>{107, 207, 307, 108, 308}));
  EXPECT_EQ(kcallback::RegistrationCount(u"\\Callback\\StreamEngineAddr1"), 2u);

  ExUnregisterCallback(first.registration);
  ExUnregisterCallback(third.registration);
  // Opening by name took its own reference to the same object, so both have to be released before
  // the name disappears.
  ObDereferenceObject(opened);
  ObDereferenceObject(created);
  EXPECT_EQ(OpenCallback(u"\\Callback\\StreamEngineAddr1", false), nullptr) << "gone with its last reference";
}

TEST(CallbackObjects, SingleRegistrationObjectRefusesASecond) {
  // The final false allows only one registration at a time, so the second attempt below gets null.
  PCALLBACK_OBJECT object = OpenCallback(u"\\Callback\\Single", true, false);
  std::vector<int> calls;
  Recorder a{&calls, 1}, b{&calls, 2};
  PVOID first = ExRegisterCallback(object, RecordCall, &a);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(ExRegisterCallback(object, RecordCall, &b), nullptr);
  ExUnregisterCallback(first);
  ObDereferenceObject(object);
}

}  // namespace

namespace {

TEST(SafeStrings, WidePrintfTruncatesAndReadsPercentSAsWide) {
  WCHAR buffer[17];
  EXPECT_EQ(RtlStringCchPrintfW(buffer, 16, u"%sOut%02d", u"HP", 3), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"HPOut03");
  EXPECT_EQ(RtlStringCchPrintfW(buffer, 16, u"%S-%d", "narrow", -1), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"narrow--1");
  // The size of 8 includes the terminator, so seven characters are kept and the status reports the
  // cut.
  EXPECT_EQ(RtlStringCchPrintfW(buffer, 8, u"%s", u"0123456789"), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(std::u16string(buffer), u"0123456");
  // %p prints 16 zero-padded upper-case digits, which with the terminator fill all 17 elements.
  EXPECT_EQ(RtlStringCchPrintfW(buffer, 17, u"%p", reinterpret_cast<void*>(0xABC)), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"0000000000000ABC");
  SIZE_T bytes = 0;
  EXPECT_EQ(RtlStringCbLengthW(u"abc", 100, &bytes), STATUS_SUCCESS);
  // Three characters of two bytes each; the terminator is not counted.
  EXPECT_EQ(bytes, 6u);
  // The first three characters hold no terminator, so the string counts as invalid within that
  // limit.
  EXPECT_EQ(RtlStringCchLengthW(u"abcdef", 3, &bytes), STATUS_INVALID_PARAMETER);
}

TEST(Devices, CreateAttachAndDeleteKeepTheDriverListAndStack) {
  PDRIVER_OBJECT driver = kdevice::CreateDriverObject(u"\\Driver\\Corvane");
  PDEVICE_OBJECT lower = nullptr, upper = nullptr;
  ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &lower), STATUS_SUCCESS);
  ASSERT_EQ(IoCreateDevice(driver, 24, nullptr, FILE_DEVICE_KS, 0, FALSE, &upper), STATUS_SUCCESS);
  ASSERT_NE(upper->DeviceExtension, nullptr);
  // Index 23 is the last byte of the 24-byte extension, which starts out zeroed.
  EXPECT_EQ(static_cast<unsigned char*>(upper->DeviceExtension)[23], 0);
  EXPECT_EQ(IoAttachDeviceToDeviceStack(upper, lower), lower);
  // One more than the lower device's own stack size of 1.
  EXPECT_EQ(upper->StackSize, 2);
  // The driver's device list starts with the newest device; deleting it makes the older one the
  // head again.
  EXPECT_EQ(driver->DeviceObject, upper);
  // Takes the lower device, the one attached to, and comes before the upper device is deleted so
  // that no link to it remains.
  IoDetachDevice(lower);
  IoDeleteDevice(upper);
  EXPECT_EQ(driver->DeviceObject, lower);
  IoDeleteDevice(lower);
  kdevice::DeleteDriverObject(driver);
}

}  // namespace
