/*
 * Tests opening and reading files under \SystemRoot, which the fixture maps to a temporary host
 * folder holding an Inf directory and one small file. Open and Read wrap the Zw calls, so the
 * tests deal only with statuses, handles and byte counts. They cover name matching, reads around
 * the end of the file, refused names and injected failures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/kernel.h"

namespace {

class SystemFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    root = std::filesystem::path(testing::TempDir()) / ("sysroot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Inf");
    // Binary mode keeps the line ending as written, giving exactly 11 bytes: nine for "[VERSION]"
    // and two for CR LF. The offsets in the read test depend on this.
    std::ofstream(root / "Corvane.INI", std::ios::binary) << "[VERSION]\r\n";
    kfile::SetSystemRoot(root.string());
  }
  void TearDown() override {
    kfile::SetSystemRoot("");
    std::filesystem::remove_all(root);
  }

  NTSTATUS Open(const WCHAR* path, HANDLE* file) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    return ZwCreateFile(file, GENERIC_READ, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
                        FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
  }

  NTSTATUS Read(HANDLE file, LONGLONG offset, char* buffer, ULONG length, ULONG_PTR* got) {
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER at;
    at.QuadPart = offset;
    const NTSTATUS status = ZwReadFile(file, nullptr, nullptr, nullptr, &io, buffer, length, &at, nullptr);
    *got = io.Information;
    // The file is opened for synchronous I/O, so the status block is final on return and must
    // agree with the returned status.
    EXPECT_EQ(io.Status, status);
    return status;
  }

  std::filesystem::path root;
};

TEST_F(SystemFolder, OpensCaseInsensitivelyAndReadsAtOffsets) {
  HANDLE file = nullptr;
  ASSERT_EQ(Open(u"\\SystemRoot\\corvane.ini", &file), STATUS_SUCCESS);
  char buffer[16] = {};
  ULONG_PTR got = 0;
  EXPECT_EQ(Read(file, 1, buffer, 7, &got), STATUS_SUCCESS);
  EXPECT_EQ(std::string(buffer, got), "VERSION");
  // Offset 9 is just past the ']', so only 2 of the 16 bytes asked for exist and the read still
  // succeeds. Starting at 11, the file's size, is end of file instead.
  EXPECT_EQ(Read(file, 9, buffer, 16, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 2u) << "a short read at the end";
  EXPECT_EQ(Read(file, 11, buffer, 1, &got), STATUS_END_OF_FILE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(ZwClose(file), STATUS_SUCCESS);
}

TEST_F(SystemFolder, NamesOutsideTheFolderAreRefused) {
  // Dot segments and forward slashes are refused for their form, even where the path would resolve
  // to the existing file, as Inf\.. does. A missing file and a missing directory give different
  // statuses.
  const struct {
    const WCHAR* path;
    NTSTATUS status;
  } cases[] = {
      {u"\\SystemRoot\\..\\Corvane.INI", STATUS_OBJECT_NAME_INVALID},
      {u"\\SystemRoot\\Inf\\..\\Corvane.INI", STATUS_OBJECT_NAME_INVALID},
      {u"\\SystemRoot\\.\\Corvane.INI", STATUS_OBJECT_NAME_INVALID},
      {u"\\SystemRoot\\Inf/../Corvane.INI", STATUS_OBJECT_NAME_INVALID},
      {u"\\SystemRoot\\", STATUS_OBJECT_NAME_INVALID},
      {u"\\??\\C:\\Corvane.INI", STATUS_OBJECT_NAME_INVALID},
      {u"\\SystemRoot\\Missing.INI", STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\SystemRoot\\Nowhere\\Corvane.INI", STATUS_OBJECT_PATH_NOT_FOUND},
      {u"\\SystemRoot\\INF", STATUS_FILE_IS_A_DIRECTORY},
  };
  for (const auto& c : cases) {
    HANDLE file = nullptr;
    EXPECT_EQ(Open(c.path, &file), c.status) << kdbg::ToUtf8(c.path, std::u16string(c.path).size());
    EXPECT_EQ(file, nullptr);
  }
}

TEST_F(SystemFolder, OpenAndReadFailuresCanBeInjected) {
  HANDLE file = nullptr;
  kfile::FailOpen(u"CORVANE.INI", STATUS_ACCESS_DENIED);
  EXPECT_EQ(Open(u"\\SystemRoot\\Corvane.INI", &file), STATUS_ACCESS_DENIED);
  // The injected open failure is used up by one open, so this one succeeds.
  ASSERT_EQ(Open(u"\\SystemRoot\\Corvane.INI", &file), STATUS_SUCCESS);
  kfile::FailReadsFrom(4, STATUS_IO_DEVICE_ERROR);
  char buffer[8];
  ULONG_PTR got = 0;
  EXPECT_EQ(Read(file, 0, buffer, 4, &got), STATUS_SUCCESS);
  // Bytes 3 and 4 are wanted, and 4 is the first failing offset; the read before it stopped at
  // byte 3.
  EXPECT_EQ(Read(file, 3, buffer, 2, &got), STATUS_IO_DEVICE_ERROR);
  kfile::ClearFailures();
  EXPECT_EQ(Read(file, 3, buffer, 2, &got), STATUS_SUCCESS);
  ZwClose(file);
}

}  // namespace
