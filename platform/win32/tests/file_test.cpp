/*
 * Checks the Win32 file calls and the `wfile` helpers against real files in the host folder that
 * serves as the root. Most tests prepare files through the host side, act through Windows paths,
 * then compare the result, the last error and what the host folder holds. The small helpers turn
 * an open, read or search into one error code or list, so that cases fit in tables. The host file
 * system must tell upper from lower case, since some tests create names that differ in nothing
 * else.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host_files.h"
#include "win32/file.h"
#include "win32/testing.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;

fs::path Host(const std::string& relative) { return fs::path(wfile::Root()) / relative; }

using wtesting::HostRead;
using wtesting::HostWrite;

// Sorted because a directory iterator gives no fixed order; names compare by byte, so capitals
// come before small letters.
std::vector<std::string> HostFolder(const std::string& relative) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host(relative))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opens, reads everything and closes; the error when any step fails.
DWORD ReadAll(const char16_t* path, std::string* bytes) {
  // The limit of 1 << 20 is 1048576 bytes, far above any file these tests read through here.
  return wfile::ReadWholeFile(path, 1 << 20, bytes) ? ERROR_SUCCESS : GetLastError();
}

// Returns the last error of the open even when it succeeded, because CREATE_ALWAYS and OPEN_ALWAYS
// report ERROR_ALREADY_EXISTS together with a valid handle.
DWORD Create(const char16_t* path, DWORD disposition, const std::string& bytes = "") {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // Taken before the write and the close, which may set the last error themselves.
  const DWORD openError = GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_TRUE(CloseHandle(file));
  return openError;
}

// Collects the names in the order the search yields them, which the callers compare exactly. A
// search that cannot start gives an empty list, with its reason in `error`.
std::vector<std::u16string> List(const char16_t* pattern, DWORD* error = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (error != nullptr) *error = find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (find == INVALID_HANDLE_VALUE) return names;
  // The first call has already filled `data`, so the name is stored before the search advances.
  do names.emplace_back(data.cFileName);
  while (FindNextFileW(find, &data));
  // Tells a search that ran to its end from one that broke off.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST(WindowsPaths, WhatMapsAndWhatIsRefused) {
  HostWrite("Data/Setting.ini", "x");
  // With this folder name the last two rows sit on either side of the length limit: 3 + 200 + 1 +
  // 55 = 259 characters are accepted and fail only because the folder is missing, while 260 are
  // refused for their length.
  const std::u16string longName(200, u'n');
  const struct {
    std::u16string path;
    DWORD error;
  } cases[] = {
      {u"C:\\Data\\Setting.ini", ERROR_SUCCESS},
      {u"c:\\DATA\\setting.INI", ERROR_SUCCESS},
      {u"D:/data/setting.ini", ERROR_SUCCESS},      // every drive is the one root
      {u"\\Data\\\\Setting.ini", ERROR_SUCCESS},    // the current drive; repeated separators
      {u"C:\\Data\\Missing.ini", ERROR_FILE_NOT_FOUND},
      {u"C:\\Nowhere\\Setting.ini", ERROR_PATH_NOT_FOUND},
      {u"C:\\Data\\Setting.ini\\x", ERROR_PATH_NOT_FOUND},
      {u"Data\\Setting.ini", ERROR_INVALID_NAME},
      {u"C:Data\\Setting.ini", ERROR_INVALID_NAME},
      {u"\\\\server\\share\\x", ERROR_INVALID_NAME},
      {u"C:\\Data\\..\\Data\\Setting.ini", ERROR_INVALID_NAME},
      {u"C:\\.\\Data\\Setting.ini", ERROR_INVALID_NAME},
      {u"C:\\Data\\con", ERROR_INVALID_NAME},
      {u"C:\\Data\\LPT1.txt", ERROR_INVALID_NAME},
      {u"C:\\Data\\a|b", ERROR_INVALID_NAME},
      {u"C:\\Data\\a:b", ERROR_INVALID_NAME},
      {u"C:\\Data\\*.ini", ERROR_INVALID_NAME},
      {u"C:\\Data\\Setting.ini.", ERROR_INVALID_NAME},
      {u"C:\\Data\\Setting.ini ", ERROR_INVALID_NAME},
      {u"C:\\Data\\a\x01", ERROR_INVALID_NAME},
      {u"C:\\" + longName + u"\\" + std::u16string(55, u'x'), ERROR_PATH_NOT_FOUND},  // 259 characters
      {u"C:\\" + longName + u"\\" + std::u16string(56, u'x'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(ReadAll(c.path.c_str(), &bytes), c.error) << wtext::ToUtf8(c.path);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(bytes, "x");
    }
  }
}

// Windows names ignore case but the host can hold several spellings, so one must win: the first in
// byte order. "ABC" precedes "Abc" because 'B' (0x42) is below 'b' (0x62).
TEST(WindowsPaths, OfNamesDifferingInCaseOnlyTheFirstListedIsReached) {
  for (const char* name : {"Case/abc", "Case/Abc", "Case/ABC"}) HostWrite(name, name);
  // The same rule applies to folders: "Case" precedes "case", so this content must not turn up
  // below.
  HostWrite("case/ABC", "another folder");
  fs::create_directories(Host("Case/sub"));
  std::string bytes;
  EXPECT_EQ(ReadAll(u"C:\\CASE\\aBc", &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "Case/ABC");
  // "sub" exists only in "Case", so finding it shows which folder the path went through.
  EXPECT_EQ(GetFileAttributesW(u"C:\\case\\SUB"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A search still lists all three spellings, although an open reaches only the first.
  EXPECT_EQ(List(u"C:\\case\\abc"), (std::vector<std::u16string>{u"ABC", u"Abc", u"abc"}));
}

TEST(WindowsPaths, EveryChangeOfAFolderIsSeenByTheNextOpen) {
  // A folder last changed long ago, as a program's own files are.
  const auto settle = [] { fs::last_write_time(Host("Old"), fs::file_time_type::clock::now() - std::chrono::hours(1)); };
  // Folds every failure into "missing", which none of the files contains.
  const auto read = [](const char16_t* path) {
    std::string bytes;
    return ReadAll(path, &bytes) == ERROR_SUCCESS ? bytes : std::string("missing");
  };
  HostWrite("Old/abc", "lower");
  settle();
  EXPECT_EQ(read(u"C:\\old\\ABC"), "lower");
  // Repeated on an unchanged folder, so a lookup that remembers names must give the same answer as
  // the first one.
  EXPECT_EQ(read(u"C:\\old\\ABC"), "lower");
  // Sorts before "abc" and so takes over the name, although the earlier file is still there.
  HostWrite("Old/ABC", "upper");
  EXPECT_EQ(read(u"C:\\old\\abc"), "upper");
  settle();
  EXPECT_EQ(read(u"C:\\old\\abc"), "upper");
  // With the winner gone, the name must fall back to the remaining spelling instead of failing.
  fs::remove(Host("Old/ABC"));
  EXPECT_EQ(read(u"C:\\old\\abc"), "lower");
  settle();
  EXPECT_EQ(read(u"C:\\old\\abc"), "lower");
  // The file's bytes stay the same; only the name leads elsewhere, so the old one must stop
  // working and the new one start.
  fs::rename(Host("Old/abc"), Host("Old/New"));
  EXPECT_EQ(read(u"C:\\old\\abc"), "missing");
  EXPECT_EQ(read(u"C:\\old\\new"), "lower");
  settle();
  // Neither the folder's path nor an old time proves that it is the same folder, so names found in
  // the former one must not survive.
  fs::remove_all(Host("Old"));
  fs::create_directories(Host("Old"));
  settle();  // another folder by the same name, with the same time
  EXPECT_EQ(read(u"C:\\old\\new"), "missing");
}

// The existing folder "Data" is reused for "DATA" rather than a second one being made, while the
// new file is stored exactly as spelled.
TEST(WindowsPaths, NewNamesKeepTheirCaseInTheFolderFoundWithout) {
  fs::create_directories(Host("Data"));
  EXPECT_EQ(Create(u"C:\\DATA\\New.Txt", CREATE_NEW, "abc"), ERROR_SUCCESS);
  EXPECT_EQ(HostFolder("Data"), std::vector<std::string>{"New.Txt"});
  EXPECT_EQ(HostRead("Data/New.Txt"), "abc");
  EXPECT_TRUE(wfile::IsValidFileName(u"en-US"));
  for (const char16_t* name : {u"", u".", u"..", u"a\\b", u"a/b", u"*", u"nul", u"x."})
    EXPECT_FALSE(wfile::IsValidFileName(name)) << wtext::ToUtf8(name);
}

// Each row starts from an absent file or one holding "old-content" and writes "new" at the start.
// A kept file therefore ends as "new-content", a truncated one as "new".
TEST(Files, DispositionsFollowWindows) {
  const struct {
    DWORD disposition;
    bool exists;
    DWORD error;           // of the open; ERROR_ALREADY_EXISTS is a success that says it was there
    const char* content;   // afterwards, with "new" written
  } cases[] = {
      {CREATE_NEW, false, ERROR_SUCCESS, "new"},
      {CREATE_NEW, true, ERROR_FILE_EXISTS, "old-content"},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, "new"},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, "new"},
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, ERROR_SUCCESS, "new-content"},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, "new"},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "new-content"},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, "new"},
  };
  for (const auto& c : cases) {
    // Clears what the previous row left, so that `exists` alone decides the starting state.
    fs::remove_all(Host("f.bin"));
    if (c.exists) HostWrite("f.bin", "old-content");
    EXPECT_EQ(Create(u"C:\\f.bin", c.disposition, "new"), c.error) << c.disposition << " " << c.exists;
    // A null `content` means that the failed open must not have created the file.
    EXPECT_EQ(fs::exists(Host("f.bin")), c.content != nullptr);
    if (c.content != nullptr) {
      EXPECT_EQ(HostRead("f.bin"), c.content) << c.disposition;
    }
  }
  fs::create_directories(Host("folder"));
  EXPECT_EQ(Create(u"C:\\folder", OPEN_EXISTING), ERROR_ACCESS_DENIED);
}

TEST(Files, SizeReadWriteDeleteAndFolders) {
  HostWrite("a/b.bin", std::string(70000, 'q'));
  HANDLE file = CreateFileW(u"C:\\A\\B.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts non-zero so that the check below proves the call stored the upper half of the size.
  DWORD high = 9;
  EXPECT_EQ(GetFileSize(file, &high), 70000u);
  EXPECT_EQ(high, 0u);
  std::string bytes(80000, '\0');
  DWORD got = 0;
  // Asking for more than the file holds succeeds with a short count: 70000 of 80000 bytes.
  EXPECT_TRUE(ReadFile(file, bytes.data(), 80000, &got, nullptr));
  EXPECT_EQ(got, 70000u);
  EXPECT_FALSE(WriteFile(file, "x", 1, &got, nullptr));  // opened for reading only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(file));

  EXPECT_TRUE(CreateDirectoryW(u"C:\\a\\New", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\A\\NEW", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last folder of a path is created; the missing parent "x" is an error.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\x\\y", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\new"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(DeleteFileW(u"C:\\a\\new"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\a\\new"));
  EXPECT_TRUE(DeleteFileW(u"C:\\a\\b.bin"));
  EXPECT_FALSE(DeleteFileW(u"C:\\a\\b.bin"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\a\\b.bin"), INVALID_FILE_ATTRIBUTES);
}

// Whatever follows the last backslash counts as a file name and is not created: the second call
// makes "EffectPlugins" but no "file". Existing parents are matched without regard to case.
TEST(Files, MakeSureDirectoryPathExistsCreatesUpToTheLastBackslash) {
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\ProgramData\\Panorel\\Profile\\"));
  EXPECT_TRUE(fs::is_directory(Host("ProgramData/Panorel/Profile")));
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\programdata\\panorel\\EffectPlugins\\file"));
  EXPECT_EQ(HostFolder("ProgramData/Panorel"), (std::vector<std::string>{"EffectPlugins", "Profile"}));
  // A plain file standing where a folder is needed makes the call fail.
  HostWrite("blocker", "");
  EXPECT_FALSE(MakeSureDirectoryPathExists("C:\\blocker\\sub\\"));
}

// A closed handle must stay invalid even while the same file is open again. Were its value handed
// out twice, the stale read and close below would act on the second handle unnoticed.
TEST(Files, HandlesAreNeverReused) {
  HostWrite("f", "1");
  HANDLE first = CreateFileW(u"C:\\f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(wfile::LiveFileHandles(), 1);
  EXPECT_NE(wtesting::LiveReport().find("1 file handle(s)"), std::string::npos);
  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = CreateFileW(u"C:\\f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(first, second);
  char byte;
  DWORD got;
  EXPECT_FALSE(ReadFile(first, &byte, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_EQ(wtesting::LiveReport(), "");
}

// Names are ordered by their upper-cased characters: "A.TXT" precedes "A2.TXT" since '.' (0x2E) is
// below '2' (0x32), and "_X.TXT" comes last since '_' (0x5F) is above every capital letter.
TEST(FileSearch, ListsInUpperCasedOrdinalOrderWithDotsBelowTheRoot) {
  for (const char* name : {"d/b.txt", "d/A.txt", "d/_x.txt", "d/a2.txt", "d/readme"}) HostWrite(name, "");
  fs::create_directories(Host("d/C"));
  EXPECT_EQ(List(u"C:\\D\\*"),
            (std::vector<std::u16string>{u".", u"..", u"A.txt", u"a2.txt", u"b.txt", u"C", u"readme", u"_x.txt"}));
  EXPECT_EQ(List(u"C:\\d\\*.TXT"), (std::vector<std::u16string>{u"A.txt", u"a2.txt", u"b.txt", u"_x.txt"}));
  // '?' stands for one character here, so "a2.txt" is left out, and the expected list leaves out
  // "_x.txt" too.
  EXPECT_EQ(List(u"C:\\d\\?.txt"), (std::vector<std::u16string>{u"A.txt", u"b.txt"}));
  // A trailing ".*" also matches a name without an extension, as "*.*" does for the folder "d"
  // below.
  EXPECT_EQ(List(u"C:\\d\\readme.*"), std::vector<std::u16string>{u"readme"});
  EXPECT_EQ(List(u"C:\\*.*"), std::vector<std::u16string>{u"d"});  // no dots at the root
  DWORD error = 0;
  EXPECT_TRUE(List(u"C:\\d\\*.xaml", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(List(u"C:\\missing\\*", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  // Wildcards are accepted only in the last part of the path.
  EXPECT_TRUE(List(u"C:\\*\\b.txt", &error).empty());
  EXPECT_EQ(error, ERROR_INVALID_NAME);
}

TEST(FileFaults, InjectedByNameCountAndSkip) {
  HostWrite("x.bin", "abc");
  HostWrite("y.bin", "abc");
  // The fault ignores the case of the name, lets one matching read pass and then fails one. The
  // read of "y.bin" must not use up the skip.
  wfile::FailOperation(wfile::Op::Read, ERROR_READ_FAULT, u"X.BIN", 1, 1);
  std::string bytes;
  EXPECT_EQ(ReadAll(u"C:\\y.bin", &bytes), ERROR_SUCCESS);  // another name
  EXPECT_EQ(ReadAll(u"C:\\x.bin", &bytes), ERROR_SUCCESS);  // skipped once
  EXPECT_EQ(ReadAll(u"C:\\x.bin", &bytes), ERROR_READ_FAULT);
  EXPECT_EQ(ReadAll(u"C:\\x.bin", &bytes), ERROR_SUCCESS);  // count used up
  // Without a name the fault hits every file, and a count of -1 keeps it in force until it is
  // cleared.
  wfile::FailOperation(wfile::Op::Open, ERROR_ACCESS_DENIED, nullptr, -1);
  EXPECT_EQ(ReadAll(u"C:\\y.bin", &bytes), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadAll(u"C:\\x.bin", &bytes), ERROR_ACCESS_DENIED);
  wfile::ClearFailures();
  EXPECT_EQ(ReadAll(u"C:\\x.bin", &bytes), ERROR_SUCCESS);
  wfile::FailOperation(wfile::Op::Find, ERROR_ACCESS_DENIED);
  DWORD error = 0;
  List(u"C:\\*", &error);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

// Success replaces the content under the host file's existing spelling; a fault at any of the
// three stages must leave the previous bytes and no extra file in the folder.
TEST(AtomicReplace, NewBytesOrTheOldFileUntouched) {
  HostWrite("Data/setting.ini", "old bytes");
  ASSERT_TRUE(wfile::WriteFileAtomically(u"C:\\data\\SETTING.INI", "new", 3));
  EXPECT_EQ(HostRead("Data/setting.ini"), "new");
  EXPECT_EQ(HostFolder("Data"), std::vector<std::string>{"setting.ini"});
  // Each pass stops the replacement at a later stage, and the caller must see the injected error,
  // not one from the cleanup.
  for (const wfile::Op op : {wfile::Op::Open, wfile::Op::Write, wfile::Op::Rename}) {
    wfile::FailOperation(op, ERROR_DISK_FULL, u"setting.ini");
    EXPECT_FALSE(wfile::WriteFileAtomically(u"C:\\Data\\setting.ini", "other", 5));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(HostRead("Data/setting.ini"), "new");
    EXPECT_EQ(HostFolder("Data"), std::vector<std::string>{"setting.ini"});  // no temporary file left
  }
  // Zero bytes are valid content and still create the file.
  ASSERT_TRUE(wfile::WriteFileAtomically(u"C:\\Data\\fresh.txt", "", 0));
  EXPECT_EQ(HostRead("Data/fresh.txt"), "");
  EXPECT_FALSE(wfile::WriteFileAtomically(u"C:\\Data", "x", 1));
}

// Hidden is the one attribute kept: on the host file, seen by the attributes and by searches, gone
// when new bytes replace the file.
TEST(Attributes, HiddenIsKeptOnTheFile) {
  HostWrite("Data/presets.dat", "x");
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\presets.dat"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\data\\PRESETS.DAT", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\presets.dat"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"C:\\Data\\*.dat", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  FindClose(search);
  // NORMAL clears the hidden mark, yet the file goes on reporting ARCHIVE, as it did before any
  // attribute was set.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\presets.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\presets.dat"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\presets.dat", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(wfile::WriteFileAtomically(u"C:\\Data\\presets.dat", "y", 1));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\presets.dat"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(SetFileAttributesW(u"C:\\Data\\missing.dat", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file of exactly 100 bytes passes a limit of 100 and fails one of 99. On failure the output is
// emptied, although the earlier read had filled it, and the file handle is closed.
TEST(WholeFiles, SizeLimitIsInclusive) {
  HostWrite("big", std::string(100, 'b'));
  std::string bytes;
  EXPECT_TRUE(wfile::ReadWholeFile(u"C:\\big", 100, &bytes));
  EXPECT_FALSE(wfile::ReadWholeFile(u"C:\\big", 99, &bytes));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(wfile::LiveFileHandles(), 0);
}

}  // namespace
