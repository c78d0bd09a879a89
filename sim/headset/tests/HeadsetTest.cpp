/*
 * Exercises the simulated headset the way a driver would, sending IRPs that carry URBs to its
 * device object and checking statuses, timing and the records the headset keeps. Transfer and
 * InterruptTransfer own reusable IRPs for asynchronous traffic, while the fixture's Sync carries
 * requests that are waited for. Except in the real-time test, the clock is manual: frames pass
 * when a test calls RunFrames, and KeFlushQueuedDpcs lets queued completions run without moving
 * time. HeadsetTest covers streaming and the bus, and HeadsetControl adds a topology with units to
 * cover class requests, vendor requests and the status endpoint.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "headset/Descriptors.h"
#include "headset/Headset.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

using sim::AltSetting;
using sim::DescriptorBuilder;
using sim::Headset;

// Bit 7 marks an IN endpoint, so render goes out on 1, while capture and feedback come in on 2 and
// 3.
constexpr UCHAR kOut = 0x01;
constexpr UCHAR kIn = 0x82;
constexpr UCHAR kFeedback = 0x83;

// One isochronous transfer as a driver would send it: its IRP, URB and buffer, and what its
// completion saw.
struct Transfer {
  Transfer(PDEVICE_OBJECT device, ULONG packets, ULONG bytesPerPacket)
      : irp(IoAllocateIrp(static_cast<CHAR>(device->StackSize + 1), FALSE)),
        urb(GET_ISO_URB_SIZE(packets)),
        buffer(packets * bytesPerPacket),
        device(device) {
    // The vectors start zeroed, so only the fields that differ from zero are set. Packets lie back
    // to back in the buffer: with 192 bytes each, packet 3 starts at offset 576.
    auto& iso = Urb()->UrbIsochronousTransfer;
    iso.Hdr.Length = GET_ISO_URB_SIZE(packets);
    iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    iso.NumberOfPackets = packets;
    iso.TransferBuffer = buffer.data();
    iso.TransferBufferLength = static_cast<ULONG>(buffer.size());
    for (ULONG i = 0; i < packets; ++i) {
      iso.IsoPacket[i].Offset = i * bytesPerPacket;
      iso.IsoPacket[i].Length = bytesPerPacket;
    }
  }
  // A transfer has to have completed by now. The test body's transfers are destroyed before
  // TearDown deletes the headset, which would otherwise still hold a freed IRP.
  ~Transfer() { IoFreeIrp(irp); }

  PURB Urb() { return reinterpret_cast<PURB>(urb.data()); }
  URB_ISOCH_TRANSFER& Iso() { return Urb()->UrbIsochronousTransfer; }

  // Can be called again once the previous completion has run. The start frame is written each time
  // because the headset replaces it when the ASAP flag is set.
  NTSTATUS Submit(USBD_PIPE_HANDLE pipe, ULONG flags, ULONG startFrame) {
    Iso().PipeHandle = pipe;
    Iso().TransferFlags = flags;
    Iso().StartFrame = startFrame;
    // Returns the IRP to its initial state for the next round; the stack location and completion
    // routine have to be set again after it.
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = Urb();
    IoSetCompletionRoutine(irp, OnComplete, this, TRUE, TRUE, TRUE);
    // Raised just around the call, so the completion routine can tell whether it ran before
    // IoCallDriver returned.
    inCall = true;
    const NTSTATUS status = IoCallDriver(device, irp);
    inCall = false;
    return status;
  }

  static NTSTATUS OnComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* t = static_cast<Transfer*>(context);
    t->status = irp->IoStatus.Status;
    t->completedInsideCall = t->inCall.load();
    t->irql = KeGetCurrentIrql();
    // Last on purpose: the counter is atomic and the fields above are not, so a test that sees the
    // new count also sees the values stored before it.
    ++t->completions;
    // Stops the I/O manager from completing the IRP further, which keeps it in the hands of the
    // Transfer for reuse and for IoFreeIrp.
    return STATUS_MORE_PROCESSING_REQUIRED;
  }

  PIRP irp;
  std::vector<UCHAR> urb;
  std::vector<UCHAR> buffer;
  PDEVICE_OBJECT device;
  std::atomic<bool> inCall{false};
  std::atomic<int> completions{0};
  bool completedInsideCall = false;
  NTSTATUS status = STATUS_PENDING;
  KIRQL irql = PASSIVE_LEVEL;
};

class HeadsetTest : public testing::Test {
 protected:
  void SetUp() override { kclock::SetMode(kclock::Mode::Manual); }

  // Gives interface 1 two render settings, 1 without and 2 with a feedback endpoint, and interface
  // 2 one capture setting. A second call in the same test replaces the headset, so pipe handles
  // and transfers of the old one must not be used afterwards.
  void Make(bool highSpeed, UCHAR protocol = AUDIO_PROTOCOL_CLASS_1) {
    DescriptorBuilder builder(protocol, highSpeed);
    AltSetting render;
    render.endpoint = kOut;
    render.format.rates = {44100, 48000};
    AltSetting capture;
    capture.endpoint = kIn;
    capture.format.rates = {44100};
    AltSetting feedbackRender = render;
    feedbackRender.feedbackEndpoint = kFeedback;
    // Read as a USB interval exponent, 4 means 2^3 = 8 microframes on a high-speed bus and 1 means
    // one frame at full speed, so both are a millisecond.
    feedbackRender.feedbackInterval = highSpeed ? 4 : 1;
    builder.AddStreamingInterface({render, feedbackRender});
    builder.AddStreamingInterface({capture});
    sim::HeadsetConfig config;
    config.deviceDescriptor = builder.DeviceDescriptor();
    config.configuration = builder.Configuration();
    config.highSpeed = highSpeed;
    config.strings[2] = u"Sim Headset";
    headset = std::make_unique<Headset>(config);
  }

  // Sends a URB and waits for it. The result is taken from the status block because a pending call
  // returns only STATUS_PENDING. The I/O manager frees an IRP built this way, so it is not touched
  // after the call.
  NTSTATUS Sync(PURB urb) {
    KEVENT event;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_SUBMIT_URB, headset->DeviceObject(), nullptr, 0,
                                             nullptr, 0, TRUE, &event, &iosb);
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
    if (IoCallDriver(headset->DeviceObject(), irp) == STATUS_PENDING)
      KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    return iosb.Status;
  }

  // Does not wait, unlike Sync, so it is meant for requests that the headset completes before
  // IoCallDriver returns: both the event and the status block live on this stack frame.
  NTSTATUS PortRequest(ULONG code, ULONG* portStatus = nullptr) {
    KEVENT event;
    IO_STATUS_BLOCK iosb{};
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    PIRP irp = IoBuildDeviceIoControlRequest(code, headset->DeviceObject(), nullptr, 0, nullptr, 0, TRUE, &event, &iosb);
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = portStatus;
    IoCallDriver(headset->DeviceObject(), irp);
    return iosb.Status;
  }

  // Selects an alternate setting; returns the pipe handles in endpoint order.
  std::vector<USBD_PIPE_HANDLE> Select(UCHAR interfaceNumber, UCHAR alternate, ULONG pipes) {
    // The URB ends in an array of pipe entries, so its size depends on how many endpoints the
    // setting has: 1 for a plain stream, 2 with feedback.
    std::vector<UCHAR> bytes(GET_SELECT_INTERFACE_REQUEST_SIZE(pipes));
    auto* urb = reinterpret_cast<PURB>(bytes.data());
    urb->UrbHeader.Length = static_cast<USHORT>(bytes.size());
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
    urb->UrbSelectInterface.Interface.Length = GET_USBD_INTERFACE_SIZE(pipes);
    urb->UrbSelectInterface.Interface.InterfaceNumber = interfaceNumber;
    urb->UrbSelectInterface.Interface.AlternateSetting = alternate;
    EXPECT_EQ(Sync(urb), STATUS_SUCCESS);
    std::vector<USBD_PIPE_HANDLE> handles;
    for (ULONG p = 0; p < urb->UrbSelectInterface.Interface.NumberOfPipes; ++p)
      handles.push_back(urb->UrbSelectInterface.Interface.Pipes[p].PipeHandle);
    return handles;
  }

  // Uses data in both directions and then resizes it to the length the headset reported, so the
  // size of an IN reply can be checked as well as its bytes. A caller that reuses the vector has
  // to restore its size first.
  NTSTATUS ClassRequest(USHORT function, bool in, UCHAR request, USHORT value, USHORT index, std::vector<UCHAR>& data) {
    URB urb{};
    UsbBuildVendorRequest(&urb, function, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                          in ? USBD_TRANSFER_DIRECTION_IN : USBD_TRANSFER_DIRECTION_OUT, 0, request, value, index,
                          data.data(), nullptr, static_cast<ULONG>(data.size()), nullptr);
    const NTSTATUS status = Sync(&urb);
    data.resize(urb.UrbControlVendorClassRequest.TransferBufferLength);
    return status;
  }

  void TearDown() override { headset.reset(); }

  std::unique_ptr<Headset> headset;
};

TEST_F(HeadsetTest, OutTransfersCompleteFromTheDpcAfterTheirLastFrameWithEveryPacketRecorded) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  ASSERT_EQ(pipes.size(), 1u);
  // 192 bytes are one millisecond of 48 kHz 16-bit stereo: 48 x 2 x 2.
  Transfer a(headset->DeviceObject(), 5, 192), b(headset->DeviceObject(), 5, 192);
  for (size_t i = 0; i < a.buffer.size(); ++i) a.buffer[i] = static_cast<UCHAR>(i);
  const ULONG start = headset->CurrentFrame() + 2;
  EXPECT_EQ(a.Submit(pipes[0], 0, start), STATUS_PENDING);
  EXPECT_EQ(b.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0), STATUS_PENDING);
  EXPECT_EQ(b.Iso().StartFrame, start + 5) << "ASAP follows the transfer before it";
  // The first transfer covers frames now + 2 to now + 6. Six frames bring the clock to now + 6,
  // still inside the last one; the next step ends it.
  Headset::RunFrames(6);
  EXPECT_EQ(a.completions, 0) << "its last frame is still running";
  Headset::RunFrames(1);
  EXPECT_EQ(a.completions, 1);
  EXPECT_FALSE(a.completedInsideCall);
  EXPECT_EQ(a.irql, DISPATCH_LEVEL);
  EXPECT_EQ(a.status, STATUS_SUCCESS);
  // The second transfer covers now + 7 to now + 11, so it ends when the clock reaches now + 12,
  // after 6 + 1 + 5 frames.
  Headset::RunFrames(5);
  EXPECT_EQ(b.completions, 1);
  const auto packets = headset->OutPackets(kOut);
  ASSERT_EQ(packets.size(), 10u);
  EXPECT_EQ(packets[0].frame, start);
  EXPECT_EQ(packets[9].frame, start + 9);
  EXPECT_EQ(packets[1].length, 192u);
  // Packet 1 is compared rather than packet 0 because its contents start at byte 192, which also
  // proves that the packet offsets were used.
  EXPECT_EQ(std::memcmp(packets[1].data, a.buffer.data() + 192, 192), 0);
  EXPECT_EQ(headset->OutBytes(kOut), 1920u);
  EXPECT_EQ(headset->MissedFrames(kOut), 0u);
}

TEST_F(HeadsetTest, StartFramesInThePastOrOverlappingAreRefusedFromTheDpc) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer a(headset->DeviceObject(), 5, 192), past(headset->DeviceObject(), 5, 192),
      overlap(headset->DeviceObject(), 5, 192);
  const ULONG now = headset->CurrentFrame();
  a.Submit(pipes[0], 0, now + 1);
  // The current frame already counts as past, so now + 1 is the earliest start. The third transfer
  // begins at now + 3, inside the first one's now + 1 to now + 5.
  EXPECT_EQ(past.Submit(pipes[0], 0, now), STATUS_PENDING);
  EXPECT_EQ(overlap.Submit(pipes[0], 0, now + 3), STATUS_PENDING);
  // No frame passes here, so the refusals come from queued DPCs alone and the accepted transfer
  // stays pending.
  KeFlushQueuedDpcs();
  EXPECT_FALSE(past.completedInsideCall);
  EXPECT_EQ(past.Iso().Hdr.Status, USBD_STATUS_BAD_START_FRAME);
  EXPECT_EQ(overlap.Iso().Hdr.Status, USBD_STATUS_BAD_START_FRAME);
  EXPECT_EQ(a.completions, 0);
  Headset::RunFrames(6);
  EXPECT_EQ(a.status, STATUS_SUCCESS);
}

TEST_F(HeadsetTest, InPacketsCarryThePatternAtTheRatesFractionAndEmptyPacketsOnRequest) {
  Make(false);
  auto pipes = Select(2, 1, 1);
  EXPECT_EQ(headset->SelectedAlternate(2), 1);
  // Each packet has room for 46 stereo frames of 4 bytes, more than the 45 that a 44.1 kHz stream
  // needs at its largest.
  Transfer t(headset->DeviceObject(), 10, 46 * 4);
  headset->SendEmptyInPackets(kIn, 1);
  t.Submit(pipes[0], USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP, 0);
  Headset::RunFrames(11);
  ASSERT_EQ(t.completions, 1);
  EXPECT_EQ(t.Iso().IsoPacket[0].Length, 0u);
  ULONG samples = 0;
  for (ULONG i = 1; i < 10; ++i) samples += t.Iso().IsoPacket[i].Length / 4;
  // Packet 0 is the empty one, so the nine after it are the first nine with data: 9 x 44 = 396
  // samples. The tenth would carry 45 to make up the fraction.
  EXPECT_EQ(samples, 44u * 9 + 0) << "44.1 kHz: 44 samples a frame until the tenth";
  // The pattern starts in packet 1, since the empty packet used up none of it. Samples are
  // interleaved, so index 3 is frame 1, channel 1.
  const auto* first = reinterpret_cast<const int16_t*>(t.buffer.data() + t.Iso().IsoPacket[1].Offset);
  EXPECT_EQ(static_cast<uint16_t>(first[0]), static_cast<uint16_t>(Headset::PatternSample(0, 0)));
  EXPECT_EQ(static_cast<uint16_t>(first[3]), static_cast<uint16_t>(Headset::PatternSample(1, 1)));
}

TEST_F(HeadsetTest, FeedbackReportsTheDeviceRateInTheBusSpeedsFormat) {
  struct Case {
    bool highSpeed;
    ULONG rate;
    ULONG bytes;
    ULONG expected;
  };
  const Case cases[] = {
      {false, 44100, 3, (44100u << 14) / 1000},
      {true, 48000, 4, 0x00060000},  // 6.0 samples per microframe
  };
  // Full speed reports samples per frame with 14 fraction bits in 3 bytes: 44.1 x 16384 is 722534,
  // or 0x0B0666. High speed reports samples per microframe with 16 fraction bits in 4 bytes: 48000
  // / 8000 = 6, or 0x00060000.
  for (const Case& c : cases) {
    Make(c.highSpeed, AUDIO_PROTOCOL_CLASS_2);
    // Setting 2 has the data endpoint first and the feedback endpoint second, hence pipes[1]
    // below.
    auto pipes = Select(1, 2, 2);
    ASSERT_EQ(pipes.size(), 2u);
    headset->SetDeviceRate(kOut, c.rate);
    Transfer t(headset->DeviceObject(), 2, c.bytes);
    t.Submit(pipes[1], USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP, 0);
    Headset::RunFrames(3);
    ASSERT_EQ(t.completions, 1);
    // Zeroed before each copy because the full-speed value fills three of the four bytes.
    ULONG value = 0;
    std::memcpy(&value, t.buffer.data() + c.bytes, c.bytes);
    EXPECT_EQ(t.Iso().IsoPacket[1].Length, c.bytes);
    EXPECT_EQ(value, c.expected);
    // A fixed value takes the place of the one computed from the device rate, and is returned as
    // given in either format.
    headset->SetFeedbackValue(kFeedback, 0x0B0666);
    t.Submit(pipes[1], USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP, 0);
    Headset::RunFrames(3);
    value = 0;
    std::memcpy(&value, t.buffer.data(), c.bytes);
    EXPECT_EQ(value, 0x0B0666u);
  }
}

TEST_F(HeadsetTest, InjectedFaultsShowInTheStatusesTheDriverReads) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer t(headset->DeviceObject(), 5, 192);
  // Five packets starting at the next frame end with frame now + 5, so six steps complete the
  // transfer.
  auto run = [&] {
    t.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0);
    Headset::RunFrames(6);
  };
  headset->FailPacket(kOut, 3, USBD_STATUS_ISOCH_REQUEST_FAILED);
  run();
  // An isochronous transfer succeeds as a whole even if a packet fails; the error shows in that
  // packet's own status.
  EXPECT_EQ(t.status, STATUS_SUCCESS);
  EXPECT_EQ(t.Iso().IsoPacket[3].Status, USBD_STATUS_ISOCH_REQUEST_FAILED);
  EXPECT_EQ(t.Iso().IsoPacket[2].Status, USBD_STATUS_SUCCESS);
  run();
  EXPECT_EQ(t.Iso().ErrorCount, 0u) << "a packet fault happens once";

  headset->FailTransfers(kOut, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING);
  run();
  EXPECT_EQ(t.status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(t.Iso().Hdr.Status, USBD_STATUS_DEV_NOT_RESPONDING);

  headset->Stall(kOut);
  // Two runs separate a stall from the faults above, which are used up by one transfer.
  run();
  run();
  EXPECT_EQ(t.Iso().Hdr.Status, USBD_STATUS_STALL_PID) << "a stall lasts until the pipe is reset";
  URB reset{};
  reset.UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
  reset.UrbHeader.Function = URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL;
  // The same handle stays valid across the reset, so the last run needs no new Select.
  reset.UrbPipeRequest.PipeHandle = pipes[0];
  EXPECT_EQ(Sync(&reset), STATUS_SUCCESS);
  run();
  EXPECT_EQ(t.status, STATUS_SUCCESS);
}

TEST_F(HeadsetTest, UnpluggingFailsPendingAndLaterRequestsAndTheCallerSeesThePortEmpty) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer pending(headset->DeviceObject(), 5, 192), later(headset->DeviceObject(), 5, 192);
  pending.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0);
  ULONG port = 0;
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port), STATUS_SUCCESS);
  EXPECT_EQ(port, USBD_PORT_ENABLED | USBD_PORT_CONNECTED);
  headset->Unplug();
  KeFlushQueuedDpcs();
  EXPECT_EQ(pending.status, STATUS_DEVICE_NOT_CONNECTED);
  // A request sent after the unplugging is still accepted as pending and fails later from the DPC,
  // the same path a driver meets for other failures.
  EXPECT_EQ(later.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0), STATUS_PENDING);
  KeFlushQueuedDpcs();
  EXPECT_FALSE(later.completedInsideCall);
  EXPECT_EQ(later.status, STATUS_DEVICE_NOT_CONNECTED);
  // The port belongs to the hub, so the query itself still succeeds and reports neither enabled
  // nor connected.
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port), STATUS_SUCCESS);
  EXPECT_EQ(port, 0u);
  std::vector<UCHAR> data(3);
  EXPECT_EQ(ClassRequest(URB_FUNCTION_CLASS_ENDPOINT, false, AUDIO_REQUEST_SET_CUR, AUDIO_EP_SAMPLING_FREQ_CONTROL,
                         kOut, data),
            STATUS_DEVICE_NOT_CONNECTED);
}

TEST_F(HeadsetTest, AbortCancelsThePipesTransfersBeforeItCompletes) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer a(headset->DeviceObject(), 5, 192), b(headset->DeviceObject(), 5, 192);
  a.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0);
  b.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0);
  URB abort{};
  abort.UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
  abort.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
  abort.UrbPipeRequest.PipeHandle = pipes[0];
  // Nothing runs frames or flushes DPCs between this and the status checks, so both transfers have
  // to be cancelled by the time the abort itself returns.
  EXPECT_EQ(Sync(&abort), STATUS_SUCCESS);
  EXPECT_EQ(a.status, STATUS_CANCELLED);
  EXPECT_EQ(b.status, STATUS_CANCELLED);
  EXPECT_EQ(headset->PendingTransfers(kOut), 0u);
}

TEST_F(HeadsetTest, CompletingInsideTheCallIsAnInjectableFault) {
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer t(headset->DeviceObject(), 5, 192);
  // Applies to one transfer. The second submission shows that the headset then goes back to
  // pending and completing from the DPC.
  headset->CompleteInsideCall(1);
  EXPECT_EQ(t.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0), STATUS_SUCCESS);
  EXPECT_TRUE(t.completedInsideCall);
  EXPECT_EQ(t.irql, DISPATCH_LEVEL);
  EXPECT_EQ(t.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0), STATUS_PENDING);
  // Five frames for the first transfer, five for this one and one more to end the last: 11.
  Headset::RunFrames(11);  // it follows the five frames the first one took
  EXPECT_FALSE(t.completedInsideCall);
}

TEST_F(HeadsetTest, AnswersTheStreamingClassRequestsAndStallsOthers) {
  Make(false, AUDIO_PROTOCOL_CLASS_2);
  // 44100 is 0x00AC44, sent low byte first in three bytes.
  std::vector<UCHAR> rate = {0x44, 0xAC, 0x00};
  EXPECT_EQ(ClassRequest(URB_FUNCTION_CLASS_ENDPOINT, false, AUDIO_REQUEST_SET_CUR, AUDIO_EP_SAMPLING_FREQ_CONTROL,
                         kOut, rate),
            STATUS_SUCCESS);
  EXPECT_EQ(headset->EndpointRate(kOut), 44100u);
  std::vector<UCHAR> valid(5);
  EXPECT_EQ(ClassRequest(URB_FUNCTION_CLASS_INTERFACE, true, AUDIO2_REQUEST_CUR, AUDIO2_AS_VAL_ALT_SETTINGS_CONTROL, 1,
                         valid),
            STATUS_SUCCESS);
  // The first byte is the size of the bit map and the second the map itself, where bit n stands
  // for alternate setting n. Five bytes were asked for and two came back.
  EXPECT_EQ(valid, (std::vector<UCHAR>{1, 0x07})) << "alternate settings 0, 1 and 2";
  headset->SetValidAlternates(1, 0x05);
  // The previous reply shrank the vector to two bytes, so it is given its full size again.
  valid.assign(5, 0);
  ClassRequest(URB_FUNCTION_CLASS_INTERFACE, true, AUDIO2_REQUEST_CUR, AUDIO2_AS_VAL_ALT_SETTINGS_CONTROL, 1, valid);
  EXPECT_EQ(valid[1], 0x05);
  std::vector<UCHAR> other(2);
  EXPECT_EQ(ClassRequest(URB_FUNCTION_VENDOR_DEVICE, false, 0x42, 0, 0, other), STATUS_UNSUCCESSFUL);
  // The refused vendor request is logged like the three that were answered.
  EXPECT_EQ(headset->ControlRequests().size(), 4u);
}

TEST_F(HeadsetTest, DescriptorsBusInterfaceAndPortRequests) {
  Make(true);
  // Nine bytes are the configuration descriptor alone, enough to learn the total length, as a
  // driver does before it reads the whole.
  std::vector<UCHAR> buffer(9);
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0,
                               buffer.data(), nullptr, 9, nullptr);
  EXPECT_EQ(Sync(&urb), STATUS_SUCCESS);
  const USHORT total = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(buffer.data())->wTotalLength;
  EXPECT_EQ(total, headset->Configuration().size());
  buffer.assign(64, 0);
  UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, 2, 0x0409,
                               buffer.data(), nullptr, 64, nullptr);
  EXPECT_EQ(Sync(&urb), STATUS_SUCCESS);
  // A string descriptor has two header bytes and two bytes per UTF-16 character; "Sim Headset" has
  // 11, giving 24.
  EXPECT_EQ(buffer[0], 2 + 2 * 11);
  EXPECT_EQ(buffer[2], 'S');
  EXPECT_EQ(headset->DescriptorRequests().size(), 2u);
  headset->ClearRecords();
  EXPECT_TRUE(headset->DescriptorRequests().empty()) << "emptied with the other records";

  USB_BUS_INTERFACE_USBDI_V1 bus{};
  KEVENT event;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  PIRP irp = IoAllocateIrp(1, FALSE);
  irp->BuiltForCaller = TRUE;
  irp->UserEvent = &event;
  irp->UserIosb = &iosb;
  // A PnP request has to start out as not supported, so that a status left untouched means that
  // nobody handled it.
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = IRP_MN_QUERY_INTERFACE;
  next->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
  next->Parameters.QueryInterface.Size = sizeof(bus);
  next->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
  next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&bus);
  EXPECT_EQ(IoCallDriver(headset->DeviceObject(), irp), STATUS_SUCCESS);
  // The functions in the returned table take the table's own context as first argument.
  EXPECT_TRUE(bus.IsDeviceHighSpeed(bus.BusContext));
  Headset::RunFrames(3);
  ULONG frame = 0;
  EXPECT_EQ(bus.QueryBusTime(bus.BusContext, &frame), STATUS_SUCCESS);
  // A new headset's frame counter stands at 0x1000 here, and the manual clock has added the three
  // frames just run.
  EXPECT_EQ(frame, 0x1000u + 3);

  headset->FailPortStatus(1, STATUS_NO_SUCH_DEVICE);
  ULONG port = 0;
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port), STATUS_SUCCESS);
  // Moves interface 1 away from setting 0, so the check after the port cycle can tell that the
  // selection was lost.
  Select(1, 1, 1);
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_RESET_PORT), STATUS_SUCCESS);
  EXPECT_EQ(PortRequest(IOCTL_INTERNAL_USB_CYCLE_PORT), STATUS_SUCCESS);
  EXPECT_EQ(headset->PortResets(), 1u);
  EXPECT_EQ(headset->PortCycles(), 1u);
  EXPECT_EQ(headset->SelectedAlternate(1), 0) << "a cycled device comes back at zero bandwidth";
}

TEST_F(HeadsetTest, InRealTimeTheFrameClockRunsOnItsOwn) {
  // SetUp chose the manual clock, so this has to come before the headset is made.
  kclock::SetMode(kclock::Mode::Real);
  Make(false);
  auto pipes = Select(1, 1, 1);
  Transfer t(headset->DeviceObject(), 5, 192);
  const ULONG before = headset->CurrentFrame();
  EXPECT_EQ(t.Submit(pipes[0], USBD_START_ISO_TRANSFER_ASAP, 0), STATUS_PENDING);
  // Polls for about five seconds at least before giving up, and leaves as soon as the transfer is
  // done.
  for (int i = 0; i < 5000 && t.completions == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(t.completions, 1);
  EXPECT_EQ(t.status, STATUS_SUCCESS);
  // The transfer can start at before + 1 at the earliest and then fills five frames, so it cannot
  // end until before + 6.
  EXPECT_GE(headset->CurrentFrame(), before + 6);
}

}  // namespace

// ---- the control side ------------------------------------------------------------------------------------

namespace {

constexpr UCHAR kStatus = 0x87;
// In wIndex the high byte is the unit or terminal id and the low byte the interface number, which
// is 0 for these three.
constexpr USHORT kFeature = 0x0200;   // wIndex of feature unit 2 on interface 0
constexpr USHORT kSelector = 0x0900;  // selector 9
constexpr USHORT kMicrophone = 0x0400;

// An interrupt IN transfer as the driver's status thread sends it.
struct InterruptTransfer {
  explicit InterruptTransfer(PDEVICE_OBJECT device)
      : irp(IoAllocateIrp(static_cast<CHAR>(device->StackSize + 1), FALSE)), device(device) {}
  ~InterruptTransfer() { IoFreeIrp(irp); }

  // The URB is cleared and rebuilt each time because the length in it is overwritten with the
  // number of bytes received. The object may not be submitted again while a transfer is out, as
  // the URB and data are shared.
  NTSTATUS Submit(USBD_PIPE_HANDLE pipe) {
    urb = {};
    UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipe, data, nullptr,
                                           sizeof data, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = &urb;
    IoSetCompletionRoutine(irp, OnComplete, this, TRUE, TRUE, TRUE);
    return IoCallDriver(device, irp);
  }
  static NTSTATUS OnComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* t = static_cast<InterruptTransfer*>(context);
    t->status = irp->IoStatus.Status;
    t->irql = KeGetCurrentIrql();
    ++t->completions;
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
  // Gives the bytes of the latest completed transfer, cut to the length the headset stored in the
  // URB.
  std::vector<UCHAR> Received() const {
    return std::vector<UCHAR>(data, data + urb.UrbBulkOrInterruptTransfer.TransferBufferLength);
  }

  PIRP irp;
  PDEVICE_OBJECT device;
  URB urb{};
  // One status word: a type byte and the id of the unit or terminal that changed.
  UCHAR data[2] = {};
  std::atomic<int> completions{0};
  NTSTATUS status = STATUS_PENDING;
  KIRQL irql = PASSIVE_LEVEL;
};

class HeadsetControl : public HeadsetTest {
 protected:
  // Stream (1) -> feature unit 2 (mute and volume on the master, volume on channel 1) -> speaker (3);
  // microphone (4) and stream (1) -> selector 9 -> stream (6); the status endpoint; a HID interface.
  void MakeControl() {
    // Device is not called, so these tests run with the builder's default vendor and product ids.
    DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
    b.InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
        .FeatureUnit(2, 1, {0x0003, 0x0002})
        .OutputTerminal(3, AUDIO_TERMINAL_SPEAKER, 2)
        .InputTerminal(4, AUDIO_TERMINAL_MICROPHONE, 1)
        .SelectorUnit(9, {4, 1})
        .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 9)
        .StatusEndpoint(kStatus);
    AltSetting render;
    render.terminalLink = 1;
    b.AddStreamingInterface({render});
    b.AddInterface(0x03, 0, 0, {{0x83, USB_ENDPOINT_TYPE_INTERRUPT, 8, 10}});
    sim::HeadsetConfig config;
    config.deviceDescriptor = b.DeviceDescriptor();
    config.configuration = b.Configuration();
    headset = std::make_unique<Headset>(config);
  }
  // Fills the buffer with 0xEE beforehand, so a byte the headset did not write stands out in the
  // comparison instead of passing as zero.
  NTSTATUS In(USHORT function, UCHAR request, USHORT value, USHORT index, ULONG length, std::vector<UCHAR>* reply) {
    reply->assign(length, 0xEE);
    return ClassRequest(function, true, request, value, index, *reply);
  }
  // Takes data by value because ClassRequest resizes the vector it is given.
  NTSTATUS Out(USHORT function, UCHAR request, USHORT value, USHORT index, std::vector<UCHAR> data) {
    return ClassRequest(function, false, request, value, index, data);
  }
};

TEST_F(HeadsetControl, TheBuilderWritesTheClassHeaderAndTheStatusEndpoint) {
  MakeControl();
  const std::vector<UCHAR>& c = headset->Configuration();
  // The configuration descriptor takes the first 9 bytes, so the interface descriptor begins at
  // offset 9 and the class header at 18.
  const size_t control = 9;  // the AudioControl interface descriptor
  EXPECT_EQ(c[control + 4], 1) << "one endpoint";
  const size_t header = control + 9;
  // A Class 1 header has 8 bytes and one more per streaming interface, whose number is stored at
  // offset 8.
  EXPECT_EQ(c[header], 9) << "one streaming interface in the collection";
  EXPECT_EQ(c[header + 8], 1);
  size_t end = header;
  while (c[end + 1] == CS_INTERFACE) end += c[end];
  // The loop above walks from one length byte to the next until the descriptor type changes, so
  // end - header is the size of the class part that this field has to state.
  EXPECT_EQ(c[header + 5] | (c[header + 6] << 8), static_cast<int>(end - header)) << "wTotalLength";
  EXPECT_EQ(c[end], 9) << "the status endpoint in the audio layout";
  EXPECT_EQ(c[end + 2], kStatus);
  EXPECT_EQ(c[end + 4], 2) << "status words";
  EXPECT_EQ(headset->StatusEndpoint(), kStatus);
}

TEST_F(HeadsetControl, AnswersTheControlsItsDescriptorsDeclareAndStallsTheRest) {
  MakeControl();
  std::vector<UCHAR> reply;
  const USHORT C = URB_FUNCTION_CLASS_INTERFACE;
  // The high byte of wValue is the control and the low byte the channel: 0x0201 is volume on
  // channel 1.
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_MIN, 0x0201, kFeature, 2, &reply), STATUS_SUCCESS);
  // Volume is a signed 16-bit number in 1/256 dB: -60 x 256 = -15360, or 0xC400, low byte first.
  EXPECT_EQ(reply, (std::vector<UCHAR>{0x00, 0xC4})) << "-60 dB";
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_CUR, 0x0100, kFeature, 1, &reply), STATUS_SUCCESS);
  EXPECT_EQ(Out(C, AUDIO_REQUEST_SET_CUR, 0x0201, kFeature, {0x00, 0xF6}), STATUS_SUCCESS);
  // The bytes 00 F6 are 0xF600, which is -2560 or -10 dB.
  EXPECT_EQ(headset->Control(2, AUDIO_FU_VOLUME, 1), -0x0A00);
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_CUR, 0x0101, kFeature, 1, &reply), STATUS_UNSUCCESSFUL) << "no mute on channel 1";
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_CUR, 0x0300, kFeature, 1, &reply), STATUS_UNSUCCESSFUL) << "no bass";
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_CUR, 0x0100, kFeature | 1, 1, &reply), STATUS_UNSUCCESSFUL) << "another interface";
  // Selector positions count from 1. This one has two inputs, so 1 and 2 are accepted and 3 is
  // refused.
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_CUR, 0, kSelector, 1, &reply), STATUS_SUCCESS);
  EXPECT_EQ(reply, std::vector<UCHAR>{1});
  EXPECT_EQ(Out(C, AUDIO_REQUEST_SET_CUR, 0, kSelector, {2}), STATUS_SUCCESS);
  EXPECT_EQ(headset->SelectorInput(9), 2u);
  EXPECT_EQ(Out(C, AUDIO_REQUEST_SET_CUR, 0, kSelector, {3}), STATUS_UNSUCCESSFUL);
  const auto log = headset->ControlRequests();
  // Every request above is in the log, the four refused ones included, in the order sent.
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[0].data, (std::vector<UCHAR>{0x00, 0xC4})) << "an IN request is logged with its reply";
  EXPECT_EQ(log[0].length, 2u);
  EXPECT_EQ(log[2].data, (std::vector<UCHAR>{0x00, 0xF6}));
}

TEST_F(HeadsetControl, TheChipAnswersOnlyWithTheVendorDataItWasGiven) {
  MakeControl();
  const USHORT V = URB_FUNCTION_VENDOR_INTERFACE;
  std::vector<UCHAR> reply;
  // These come before the setters on purpose: the same requests succeed further down once the data
  // is there.
  EXPECT_EQ(In(V, 0x81, 0x02FF, kMicrophone, 9, &reply), STATUS_UNSUCCESSFUL) << "a standard headset has no jacks";
  EXPECT_EQ(In(V, 0x86, 0x0800, 0x0300, 2, &reply), STATUS_UNSUCCESSFUL) << "nor an output-type list";
  EXPECT_EQ(In(URB_FUNCTION_VENDOR_OTHER, 2, 0x51, 0, 1, &reply), STATUS_UNSUCCESSFUL) << "nor registers";
  headset->SetJacks(4, {{0x4, 0x12015000}, {0x1, 0x100}});
  headset->SetChipRegister(2, 0x51, 0x1F);
  headset->SetOutputTypes(3, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
  EXPECT_EQ(In(V, 0x81, 0x02FF, kMicrophone, 17, &reply), STATUS_SUCCESS);
  // A count byte, then 8 bytes per jack: the mask and the configuration word, both low byte first.
  // Two jacks give 1 + 2 x 8 = 17 bytes, and 0x12015000 appears as 00 50 01 12.
  EXPECT_EQ(reply, (std::vector<UCHAR>{2, 4, 0, 0, 0, 0x00, 0x50, 0x01, 0x12, 1, 0, 0, 0, 0x00, 0x01, 0, 0}));
  headset->PlugJacks(4, 0x4);
  EXPECT_EQ(In(V, 0x81, 0x0200, kMicrophone, 6, &reply), STATUS_SUCCESS);
  EXPECT_EQ(reply, (std::vector<UCHAR>{2, 4, 0, 0, 0, 0}));
  EXPECT_EQ(In(V, 0x86, 0x0800, 0x0300, 14, &reply), STATUS_SUCCESS);
  // A two-byte count, then 6 bytes per type: the terminal type, low byte first, and four zero
  // bytes. Two types give 2 + 2 x 6 = 14.
  EXPECT_EQ(reply, (std::vector<UCHAR>{2, 0, 0x01, 0x03, 0, 0, 0, 0, 0x02, 0x03, 0, 0, 0, 0}));
  EXPECT_EQ(Out(V, 0x01, 0x0800, 0x0300, {0x02, 0x03}), STATUS_SUCCESS);
  // The bytes 02 03 written above are 0x0302, the headphones type.
  EXPECT_EQ(headset->OutputType(3), AUDIO_TERMINAL_HEADPHONES);
  EXPECT_EQ(Out(V, 0x01, 0x0800, 0x0300, {0x05, 0x06}), STATUS_UNSUCCESSFUL) << "a type not on the list";
  // Request 2 and value 0x51 are the first two arguments that SetChipRegister was given.
  EXPECT_EQ(In(URB_FUNCTION_VENDOR_OTHER, 2, 0x51, 0, 1, &reply), STATUS_SUCCESS);
  EXPECT_EQ(reply, std::vector<UCHAR>{0x1F});
}

TEST_F(HeadsetControl, RequestFaultsStallShortenAndReplace) {
  MakeControl();
  const USHORT C = URB_FUNCTION_CLASS_INTERFACE;
  std::vector<UCHAR> reply;
  // The filter names a function and a request and leaves value and index open, so it catches the
  // volume request below.
  headset->FailRequests({C, AUDIO_REQUEST_GET_MAX}, 1);
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_MAX, 0x0201, kFeature, 2, &reply), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_MAX, 0x0201, kFeature, 2, &reply), STATUS_SUCCESS) << "the fault was used up";
  headset->ShortenReplies({C, AUDIO_REQUEST_GET_MIN, Headset::kAny, kFeature}, 1);
  EXPECT_EQ(In(C, AUDIO_REQUEST_GET_MIN, 0x0201, kFeature, 2, &reply), STATUS_SUCCESS);
  // The status stays successful, so a caller notices the cut only by the length: the second byte,
  // 0xC4, is missing.
  EXPECT_EQ(reply, std::vector<UCHAR>{0x00});
  // Stays in force until the faults are cleared, after which the request is refused as it was
  // before.
  headset->ReplaceReplies({URB_FUNCTION_VENDOR_INTERFACE, 0x81, 0x02FF}, {255, 1, 2});
  EXPECT_EQ(In(URB_FUNCTION_VENDOR_INTERFACE, 0x81, 0x02FF, kMicrophone, 9, &reply), STATUS_SUCCESS)
      << "replaces even what the device would stall";
  EXPECT_EQ(reply, (std::vector<UCHAR>{255, 1, 2}));
  headset->ClearRequestFaults();
  EXPECT_EQ(In(URB_FUNCTION_VENDOR_INTERFACE, 0x81, 0x02FF, kMicrophone, 9, &reply), STATUS_UNSUCCESSFUL);
}

TEST_F(HeadsetControl, InterruptTransfersWaitForTheDeviceAndCompleteFromTheDpc) {
  MakeControl();
  // The status endpoint belongs to the audio control interface, which has setting 0 and no other
  // here.
  const auto pipes = Select(0, 0, 1);
  ASSERT_EQ(pipes.size(), 1u);
  InterruptTransfer t(headset->DeviceObject());
  EXPECT_EQ(t.Submit(pipes[0]), STATUS_PENDING);
  // Passing time alone must not complete an interrupt transfer, however many frames go by.
  Headset::RunFrames(100);
  EXPECT_EQ(t.completions, 0) << "held while the device has nothing to say";
  EXPECT_EQ(headset->PendingTransfers(kStatus), 1u);
  headset->ChangeControl(2, AUDIO_FU_MUTE, 0, 1);
  KeFlushQueuedDpcs();
  ASSERT_EQ(t.completions, 1);
  EXPECT_EQ(t.status, STATUS_SUCCESS);
  EXPECT_EQ(t.irql, DISPATCH_LEVEL);
  // The second byte is the id of the feature unit whose mute changed.
  EXPECT_EQ(t.Received(), (std::vector<UCHAR>{AUDIO_STATUS_INTERRUPT_PENDING, 2}));
  // A word posted while no transfer is out waits for the next one.
  headset->SwitchOutputType(3, AUDIO_TERMINAL_SPEAKER);
  // A word is already waiting, yet the call still returns pending and the completion comes from
  // the DPC.
  EXPECT_EQ(t.Submit(pipes[0]), STATUS_PENDING);
  KeFlushQueuedDpcs();
  EXPECT_EQ(t.completions, 2);
  EXPECT_EQ(t.Received(), (std::vector<UCHAR>{AUDIO_STATUS_INTERRUPT_PENDING, 3}));
  // Cancelled, failed, and failed by the device leaving.
  t.Submit(pipes[0]);
  // The status is checked without a flush, so cancelling has to complete the transfer before
  // IoCancelIrp returns.
  IoCancelIrp(t.irp);
  EXPECT_EQ(t.status, STATUS_CANCELLED);
  t.Submit(pipes[0]);
  // The transfer is already out when the fault is set, so this also ends one that is waiting.
  headset->FailTransfers(kStatus, 1, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID);
  KeFlushQueuedDpcs();
  EXPECT_EQ(t.status, STATUS_UNSUCCESSFUL);
  t.Submit(pipes[0]);
  headset->Unplug();
  KeFlushQueuedDpcs();
  EXPECT_EQ(t.status, STATUS_DEVICE_NOT_CONNECTED);
  // Two with data, then one each cancelled, failed and ended by the unplugging: each submission
  // completed exactly once.
  EXPECT_EQ(t.completions, 5);
  EXPECT_EQ(headset->PendingTransfers(kStatus), 0u);
}

}  // namespace
