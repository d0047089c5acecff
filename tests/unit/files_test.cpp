// The file layer on real files in a scratch directory: the text line reader,
// the text writer and the positioned data reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "../support/unit_support.h"
#include "base/run_error.h"
#include "base/text.h"
#include "files/data_reader.h"
#include "files/file_table.h"
#include "files/line_reader.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/paths.h"
#include "files/text_writer.h"
#include "host/env.h"

namespace zv {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

void PutFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each test runs in a fresh directory of its own, which is the current one.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEnv(PosixEnv());
    ForgetDirectories();
    ForgetFilesRead();
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-unit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    AbandonAllFiles();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Every line up to the end; then the file must stay at its end and refuse
  // another line with "Input past end of file".
  static Lines ReadAllLines(const std::string& name) {
    File& file = OpenTextForReading(name, kFileListRole);
    Lines lines;
    std::string line;
    while (!AtEnd(file)) {
      ReadLine(file, line);
      lines.push_back(line);
    }
    EXPECT_TRUE(AtEnd(file));
    EXPECT_EQ(ErrorOf([&] { ReadLine(file, line); }), kInputPastEnd);
    EXPECT_TRUE(AtEnd(file));
    CloseFile(file);
    return lines;
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

size_t OpenDescriptors() {
  auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Complete CR LF lines of exactly `size` bytes (size >= 2), and those lines.
std::string Filler(size_t size, Lines* lines) {
  std::string bytes;
  while (size > 0) {
    size_t length = size > 1002 ? 1000 : size - 2;
    if (size > 1002 && size - 1002 < 2) length = 999;  // never leave a single byte
    std::string line(length, static_cast<char>('a' + lines->size() % 26));
    lines->push_back(line);
    bytes += line + "\r\n";
    size -= length + 2;
  }
  return bytes;
}

TEST_F(FilesTest, LineReaderSplitsLinesByTheLineEndRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF stays in the line", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF-only file is one line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"CR after lone LF stays too", "one\n\rtwo\r\nthree", {"one\n\rtwo", "three"}},
      {"second CR after LF CR ends", "a\n\r\r\nb", {"a\n\r", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF after the line end begins the next", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"NUL dropped", "o\0n\0e\r\n\0\0\r\n"s, {"one", ""}},
      {"a NUL alone is an empty line", "\0"s, {""}},
      {"NULs after the last line end are a line", "ab\r\n\0\0"s, {"ab", ""}},
      {"NULs before a Ctrl-Z are a line", "ab\r\n\0\x1a"s, {"ab", ""}},
      {"NULs ending the last line are not", "ab\0"s, {"ab"}},
      {"CR NUL LF is one line end", "ab\r\0\ncd"s, {"ab", "cd"}},
      {"LF NUL CR stays in the line", "a\n\0\rb\r\n"s, {"a\n\rb"}},
      {"Ctrl-Z ends line and file",
       "ab\x1a"
       "cd\r\nef\r\n",
       {"ab"}},
      {"Ctrl-Z after CR is not a LF", "ab\r\x1a\n", {"ab"}},
      {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
      {"empty file", "", {}},
      {"starts with Ctrl-Z",
       "\x1a"
       "abc\r\n",
       {}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"tabs and high bytes kept", "\t\x80\xff \r\n", {"\t\x80\xff "}},
  };
  for (const Case& c : cases) {
    PutFile("list.txt", c.bytes);
    EXPECT_EQ(ReadAllLines("list.txt"), c.lines) << c.name;
  }
}

TEST_F(FilesTest, LongLinesUpToTheTextLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;  // the first line, when it is read
    int error;
  } cases[] = {
      {"300 bytes", std::string(300, 'x') + "\r\n", std::string(300, 'x'), 0},
      {"32767 bytes", std::string(32767, 'x') + "\r\n", std::string(32767, 'x'), 0},
      {"32767 bytes at the physical end", std::string(32767, 'x'), std::string(32767, 'x'), 0},
      {"32767 bytes and NULs", "\0"s + std::string(32767, 'x') + "\0\0\r\n"s,
       std::string(32767, 'x'), 0},
      {"32768 bytes", std::string(32768, 'x') + "\r\n", "", kIllegalFunctionCall},
      {"32768 bytes ending LF CR", std::string(32766, 'x') + "\n\r\r\n", "", kIllegalFunctionCall},
      {"a far longer line", std::string(300000, 'x'), "", kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    PutFile("long.txt", c.bytes);
    File& file = OpenTextForReading("long.txt", kFileListRole);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { ReadLine(file, line); }), c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(line, c.line) << c.name;
    }
    CloseFile(file);
  }
}

// Each system read delivers at most this many bytes.
size_t g_readLimit = 0;

long LimitedRead(int fd, void* buffer, size_t size) {
  return PosixEnv().Read(fd, buffer, size < g_readLimit ? size : g_readLimit);
}

// The line end, a NUL or a Ctrl-Z split over two reads of the file: where
// the reader's own block ends, and where a host that delivers less ends a read.
TEST_F(FilesTest, LinesStraddlingTheReadBlock) {
  struct Case {
    const char* name;
    std::string tail;  // the last bytes of the first read
    std::string next;  // the bytes after it
    Lines lines;
  } cases[] = {
      {"CR | LF", "ab\r", "\ncd\r\n", {"ab", "cd"}},
      {"CR | other byte", "ab\r", "cd\r\n", {"ab", "cd"}},
      {"CR LF | line", "ab\r\n", "cd\r\n", {"ab", "cd"}},
      {"CR | CR LF", "ab\r", "\r\ncd", {"ab", "", "cd"}},
      {"LF | CR", "ab\n", "\rcd\r\n", {"ab\n\rcd"}},
      {"NUL | line", "ab\0"s, "cd\r\n", {"abcd"}},
      {"line | NUL", "ab", "\0cd\r\n"s, {"abcd"}},
      {"line | Ctrl-Z",
       "ab",
       "\x1a"
       "cd\r\n",
       {"ab"}},
      {"CR | Ctrl-Z", "ab\r", "\x1a\n", {"ab"}},
      {"CR | NUL LF", "ab\r", "\0\ncd\r\n"s, {"ab", "cd"}},
      {"line end | blocks of NULs | line",
       "ab\r\n",
       std::string(300000, '\0') + "cd",
       {"ab", "cd"}},
      {"line end | blocks of NULs", "ab\r\n", std::string(300000, '\0'), {"ab", ""}},
      {"line | blocks of NULs", "ab", std::string(300000, '\0'), {"ab"}},
      {"CR | physical end", "ab\r", "", {"ab"}},
      {"line | physical end", "ab", "", {"ab"}},
      {"32767 bytes over the edge",
       std::string(20000, 'l'),
       std::string(12767, 'l') + "\r\nz",
       {std::string(32767, 'l'), "z"}},
  };
  for (size_t readSize : {kTextReadBlock, size_t{24 * 1024}}) {
    Env env = PosixEnv();
    if (readSize < kTextReadBlock) env.Read = LimitedRead;
    g_readLimit = readSize;
    InstallEnv(env);
    for (const Case& c : cases) {
      Lines lines;
      std::string bytes = Filler(readSize - c.tail.size(), &lines) + c.tail + c.next;
      ASSERT_EQ(bytes.size(), readSize + c.next.size());
      lines.insert(lines.end(), c.lines.begin(), c.lines.end());
      PutFile("edge.txt", bytes);
      EXPECT_EQ(ReadAllLines("edge.txt"), lines) << c.name << ", reads of " << readSize;
    }
  }
}

// The notes a reader gathers when asked: what a text holds that its lines
// do not show. The lines themselves are those of a reader not asked.
TEST_F(FilesTest, ReadingNotesCountWhatTheLinesHide) {
  Lines filler;
  struct Case {
    const char* name;
    std::string bytes;
    ReadingNotes notes;  // Wanted and ReadBefore are not compared
  } cases[] = {
      {"clean CR LF lines", "a\r\nb\r\n", {}},
      {"LF-only lines joined", "a\nb\nc\n", {.LineFeedsInLines = 3, .LinesWithLineFeeds = 1}},
      {"LF inside two lines",
       "a\nb\r\nc\nd\r\ne\r\n",
       {.LineFeedsInLines = 2, .LinesWithLineFeeds = 2}},
      {"LF LF CR in a line", "a\n\n\rb\r\n", {.LineFeedsInLines = 2, .LinesWithLineFeeds = 1}},
      {"zero bytes dropped", "a\0b\r\n\0\0\r\n"s, {.ZeroBytesDropped = 3}},
      {"CR CR LF ends", "a\r\r\nb\r\r\nc", {.CrCrLfEnds = 2}},
      {"CR alone is no CR CR LF", "a\rb\r\r", {}},
      {"Ctrl-Z inside",
       "ab\r\ncd\x1a"
       "ef\r\n",
       {.EndedAtCtrlZ = true, .CtrlZOffset = 6, .BytesAfterCtrlZ = 4}},
      {"Ctrl-Z as the last byte", "ab\r\n\x1a", {.EndedAtCtrlZ = true, .CtrlZOffset = 4}},
      {"Ctrl-Z beyond the first block",
       Filler(200000, &filler) + "\x1a" + "rest",
       {.EndedAtCtrlZ = true, .CtrlZOffset = 200000, .BytesAfterCtrlZ = 4}},
      {"Ctrl-Z first, a whole file after it",
       "\x1a" + std::string(300000, 'y'),
       {.EndedAtCtrlZ = true, .BytesAfterCtrlZ = 300000}},
  };
  for (const Case& c : cases) {
    PutFile("list.txt", c.bytes);
    Lines plain = ReadAllLines("list.txt");
    File& file = OpenTextForReading("list.txt", kFileListRole);
    file.Notes.Wanted = true;
    Lines lines;
    std::string line;
    while (!AtEnd(file)) {
      ReadLine(file, line);
      lines.push_back(line);
    }
    ReadingNotes got = file.Notes;
    CloseFile(file);
    EXPECT_EQ(lines, plain) << c.name;
    const ReadingNotes& want = c.notes;
    auto counts = [](const ReadingNotes& n) {
      return std::tuple(n.LineFeedsInLines, n.LinesWithLineFeeds, n.ZeroBytesDropped, n.CrCrLfEnds,
                        n.EndedAtCtrlZ, n.CtrlZOffset, n.BytesAfterCtrlZ);
    };
    EXPECT_EQ(counts(got), counts(want)) << c.name;
    // The same notes when the copy's fast path takes the clean lines.
    File& again = OpenTextForReading("list.txt", kFileListRole);
    again.Notes.Wanted = true;
    LineBlock block;
    while (!AtEnd(again)) {
      if (!TakeLines(again, false, block)) ReadLine(again, line);
    }
    EXPECT_EQ(counts(again.Notes), counts(want)) << c.name << ", lines taken in blocks";
    CloseFile(again);
  }
}

TEST_F(FilesTest, OpeningForReadingWhatIsNoRegularFile) {
  std::filesystem::create_directory("folder");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  PutFile("plain", "x\r\n");
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {"folder", kFileNotFound},
      {"pipe", kFileNotFound},  // must not wait for a writer
      {"/dev/null", kFileNotFound},
      {"missing.txt", kFileNotFound},
      {"folder\\missing.txt", kFileNotFound},
      {"nowhere/list.txt", kPathNotFound},
      {"nowhere\\deeper\\list.txt", kPathNotFound},
      {"plain/list.txt", kPathNotFound},
      {"", kBadFileName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { OpenTextForReading(c.path, kFileListRole); }), c.error)
        << "text: " << c.path;
    EXPECT_EQ(ErrorOf([&] { OpenDataForReading(c.path); }), c.error) << "data: " << c.path;
  }
  // None of the failed opens took a place in the table of open files, and
  // an open refused for want of a place leaves no descriptor behind.
  for (int i = 0; i < kMaxOpenFiles; ++i) OpenTextForReading("plain", kFileListRole);
  size_t descriptors = OpenDescriptors();
  EXPECT_EQ(ErrorOf([] { OpenTextForReading("plain", kFileListRole); }), kTooManyFiles);
  EXPECT_EQ(ErrorOf([] { OpenDataForReading("plain"); }), kTooManyFiles);
  EXPECT_EQ(ErrorOf([] { OpenTextForWriting("new.txt"); }), kTooManyFiles);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_FALSE(std::filesystem::exists("new.txt"));
  CloseAllFiles();
}

TEST_F(FilesTest, WriterEndsLinesWithCrLfAndAddsNoEndMarker) {
  File& file = OpenTextForWriting("out.txt");
  WriteText(file, "Area 1");
  WriteLineEnd(file);
  WriteText(file, "");
  WriteText(file, "\x1a\0\t\xff"s);
  WriteLineEnd(file);
  WriteLineEnd(file);
  WriteText(file, std::string(300, 'w'));
  WriteLineEnd(file);
  CloseFile(file);
  EXPECT_EQ(FileBytes("out.txt"),
            "Area 1\r\n\x1a\0\t\xff\r\n\r\n"s + std::string(300, 'w') + "\r\n");
  CloseFile(file);  // a closed file is passed over
}

TEST_F(FilesTest, WriterWithNothingWrittenLeavesAnEmptyFile) {
  PutFile("old.txt", "an old listing\r\n");
  CloseFile(OpenTextForWriting("new.txt"));
  CloseFile(OpenTextForWriting("old.txt"));
  EXPECT_TRUE(std::filesystem::exists("new.txt"));
  EXPECT_EQ(std::filesystem::file_size("new.txt"), 0u);
  EXPECT_EQ(std::filesystem::file_size("old.txt"), 0u);

  // Emptied too when it is left to the close of all files.
  PutFile("old.txt", "an old listing\r\n");
  OpenTextForWriting("old.txt");
  CloseAllFiles();
  EXPECT_EQ(std::filesystem::file_size("old.txt"), 0u);
}

TEST_F(FilesTest, WriterOutputLargerThanItsBufferArrivesComplete) {
  // Pieces of many sizes, one far larger than any buffer, others that cross
  // the point where the buffer fills.
  const size_t sizes[] = {1, 511, 512, 513, 1000, 70000, 131071, 131072, 131073, 500000, 3, 7};
  std::string expected;
  File& file = OpenTextForWriting("big.txt");
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      std::string piece(size, static_cast<char>('A' + expected.size() % 26));
      WriteText(file, piece);
      WriteLineEnd(file);
      expected += piece + "\r\n";
    }
  }
  CloseAllFiles();
  std::string written = FileBytes("big.txt");
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

// The file's offset after each write of the listing, for the test below.
std::vector<off_t> g_writeEnds;

// Every write but the last ends on a page boundary of the file, which the
// file system takes for less than a page cut in two.
TEST_F(FilesTest, WriterWritesWholePagesUntilTheClose) {
  Env env = PosixEnv();
  env.Write = [](int fd, const void* buffer, size_t size) {
    long n = PosixEnv().Write(fd, buffer, size);
    g_writeEnds.push_back(lseek(fd, 0, SEEK_CUR));
    return n;
  };
  env.WritePair = [](int fd, const void* first, size_t firstSize, const void* second,
                     size_t secondSize) {
    long n = PosixEnv().WritePair(fd, first, firstSize, second, secondSize);
    g_writeEnds.push_back(lseek(fd, 0, SEEK_CUR));
    return n;
  };
  InstallEnv(env);
  g_writeEnds.clear();
  std::string expected;
  File& file = OpenTextForWriting("pages.txt");
  std::vector<size_t> sizes = {77, 122001, 5, 70001, 300003};
  sizes.insert(sizes.end(), 20, 30011);  // buffered, written as the buffer fills
  sizes.push_back(9);
  for (size_t size : sizes) {
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    WriteLine(file, piece);
    expected += piece + "\r\n";
  }
  CloseFile(file);
  EXPECT_TRUE(FileBytes("pages.txt") == expected);
  ASSERT_GT(g_writeEnds.size(), 5u);
  for (size_t i = 0; i + 1 < g_writeEnds.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(g_writeEnds[i]) % kWriteBoundary, 0u) << i;
  }
}

TEST_F(FilesTest, OpeningForWriting) {
  std::filesystem::create_directory("folder");
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {"new.txt", 0},
      {"folder\\new.txt", 0},
      {"/dev/null", 0},  // any writable file will do
      {"nowhere\\allfiles.txt", kPathNotFound},
      {"folder", kPathFileAccessError},
      {"", kBadFileName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                File& file = OpenTextForWriting(c.path);
                WriteText(file, "text");
                WriteLineEnd(file);
                CloseFile(file);
              }),
              c.error)
        << c.path;
    EXPECT_EQ(ErrorOf(CloseAllFiles), 0) << c.path;
  }
  EXPECT_EQ(FileBytes("folder/new.txt"), "text\r\n");
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// Writes the host accepts only in part are continued; a write that takes
// nothing is a full disk.
TEST_F(FilesTest, WriterContinuesShortWrites) {
  Env env = PosixEnv();
  env.Write = [](int fd, const void* buffer, size_t size) {
    return PosixEnv().Write(fd, buffer, size < 777 ? size : 777);
  };
  // A write of two pieces stops after 777 bytes too, in either piece.
  env.WritePair = [](int fd, const void* first, size_t firstSize, const void* second,
                     size_t secondSize) {
    size_t fromFirst = std::min<size_t>(firstSize, 777);
    size_t fromSecond = std::min<size_t>(secondSize, 777 - fromFirst);
    return PosixEnv().WritePair(fd, first, fromFirst, second, fromSecond);
  };
  InstallEnv(env);
  std::string expected;
  File& file = OpenTextForWriting("short.txt");
  for (size_t size : {size_t{5}, size_t{300000}, size_t{1000}, size_t{70000}}) {
    WriteText(file, std::string(size, static_cast<char>('a' + size % 26)));
    WriteLineEnd(file);
    expected += std::string(size, static_cast<char>('a' + size % 26)) + "\r\n";
  }
  CloseFile(file);
  EXPECT_TRUE(FileBytes("short.txt") == expected);

  env.Write = [](int, const void*, size_t) { return 0L; };
  InstallEnv(env);
  File& full = OpenTextForWriting("full.txt");
  WriteText(full, "x");
  EXPECT_EQ(ErrorOf([&] { CloseFile(full); }), kDiskFull);
  EXPECT_EQ(ErrorOf(CloseAllFiles), 0);
}

// What another run's archiver does to the listing between this run's open
// and its lock, the times left to do it, and how many locks were asked.
enum class Meddling { Remove, Replace };
Meddling g_meddling;
int g_meddleTimes = 0;
int g_locksAsked = 0;

int MeddlingLock(int fd, int* keeper) {
  ++g_locksAsked;
  if (g_meddleTimes > 0) {
    --g_meddleTimes;
    std::filesystem::remove("race.txt");
    if (g_meddling == Meddling::Replace) PutFile("race.txt", "a third run's listing\r\n");
  }
  return PosixEnv().LockIfRegular(fd, keeper);
}

// The lock is on the file the path names once it is granted: a file removed
// or replaced in between is let go and the path opened again, so the
// listing is never written into a file nobody will read.
TEST_F(FilesTest, ListingRemovedOrReplacedBeforeItsLockIsOpenedAgain) {
  Env env = PosixEnv();
  env.LockIfRegular = MeddlingLock;
  InstallEnv(env);
  for (Meddling meddling : {Meddling::Remove, Meddling::Replace}) {
    PutFile("race.txt", "the listing an archiver is reading\r\n");
    g_meddling = meddling;
    g_meddleTimes = 2;
    g_locksAsked = 0;
    File& file = OpenTextForWriting("race.txt");
    WriteLine(file, "this run's listing");
    CloseFile(file);
    EXPECT_EQ(g_locksAsked, 3);
    EXPECT_EQ(FileBytes("race.txt"), "this run's listing\r\n");
    ReleaseWriteLocks();
  }
  // A path that never holds still: given up, and nothing written.
  g_meddling = Meddling::Remove;
  g_meddleTimes = 1000;
  EXPECT_EQ(ErrorOf([] { OpenTextForWriting("race.txt"); }), kPermissionDenied);
  EXPECT_FALSE(std::filesystem::exists("race.txt"));
}

// The lock on the listing's name as another process holds it: refused the
// name the first `refusals` times, then given it; who holds it meanwhile.
int g_nameRefusals = 0;
NameHolder g_nameHolder;

int RefusedName(const std::string& name, int* keeper) {
  if (g_nameRefusals > 0) {
    --g_nameRefusals;
    *keeper = -1;
    errno = EWOULDBLOCK;
    return -1;
  }
  return PosixEnv().LockName(name, keeper);
}

// Only a holder of this user or root keeps the listing from being written:
// a stranger's is not honoured (the run takes no lock on the name), and a
// holder gone by the time it is looked at is asked for once more.
TEST_F(FilesTest, ListingNameHeldByAStrangerIsNotHonoured) {
  Env env = PosixEnv();
  env.LockName = RefusedName;
  env.HolderOfName = [](const std::string&) { return g_nameHolder; };
  InstallEnv(env);
  struct Case {
    NameHolder holder;
    int refusals;
    int error;     // what opening the listing raises
    size_t locks;  // descriptors that keep the run's locks afterwards
  } cases[] = {
      {{.Held = true, .Stranger = false, .Pid = 42}, 1, kPermissionDenied, 0},
      {{.Held = true, .Stranger = true, .Pid = 42}, 1, 0, 1},
      {{.Held = false}, 1, 0, 2},
      {{.Held = false}, 2, 0, 1},
  };
  for (const Case& c : cases) {
    PutFile("named.txt", "the listing before\r\n");
    g_nameHolder = c.holder;
    g_nameRefusals = c.refusals;
    int error = ErrorOf([] {
      File& file = OpenTextForWriting("named.txt");
      WriteLine(file, "this run's listing");
      CloseFile(file);
    });
    EXPECT_EQ(error, c.error) << c.refusals;
    EXPECT_EQ(LockKeepers().size(), c.locks) << c.refusals;
    EXPECT_EQ(FileBytes("named.txt"),
              error == 0 ? "this run's listing\r\n" : "the listing before\r\n");
    ReleaseWriteLocks();
  }
}

TEST_F(FilesTest, DiskFullRaisesAndLeavesTheFileClosed) {
  // Small output fails when it is written out at the close; large output as
  // soon as it is written.
  for (size_t size : {size_t{10}, size_t{1} << 20}) {
    File& file = OpenTextForWriting("/dev/full");
    int error = ErrorOf([&] {
      WriteText(file, std::string(size, 'x'));
      WriteLineEnd(file);
      CloseFile(file);
    });
    EXPECT_EQ(error, kDiskFull) << size;
    EXPECT_EQ(file.Mode, FileMode::Closed) << size;
    EXPECT_EQ(ErrorOf(CloseAllFiles), 0) << size;
  }
}

TEST_F(FilesTest, OpeningForWritingAFileThatIsOpenRaisesBeforeCutting) {
  const std::string content = "board data\r\n";
  std::filesystem::create_directory("sub");
  struct Case {
    const char* held;     // opened first
    FileMode heldAs;      // how it was opened
    const char* written;  // then opened for writing
  } cases[] = {
      {"farea.dat", FileMode::DataInput, "farea.dat"},
      {"farea.dat", FileMode::DataInput, "./farea.dat"},
      {"farea.dat", FileMode::DataInput, "sub/../farea.dat"},
      {"farea.dat", FileMode::DataInput, "FAREA.DAT"},
      {"farea.dat", FileMode::DataInput, "link.dat"},
      {"farea.dat", FileMode::DataInput, "hard.dat"},
      {"files.lst", FileMode::TextInput, ".\\files.lst"},
      {"allfiles.txt", FileMode::TextOutput, "./allfiles.txt"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"farea.dat", "files.lst", "allfiles.txt"}) PutFile(name, content);
    std::filesystem::remove("link.dat");
    std::filesystem::remove("hard.dat");
    std::filesystem::create_symlink("farea.dat", "link.dat");
    std::filesystem::create_hard_link("farea.dat", "hard.dat");

    File* held = nullptr;
    if (c.heldAs == FileMode::DataInput) held = &OpenDataForReading(c.held);
    if (c.heldAs == FileMode::TextInput) held = &OpenTextForReading(c.held, kFileListRole);
    if (c.heldAs == FileMode::TextOutput) {
      held = &OpenTextForWriting(c.held);
      WriteText(*held, content);
    }
    EXPECT_EQ(ErrorOf([&] { OpenTextForWriting(c.written); }), kFileAlreadyOpen) << c.written;
    if (c.heldAs != FileMode::TextOutput) {
      EXPECT_EQ(FileBytes(c.held), content) << c.written;
    }
    EXPECT_EQ(held->Mode, c.heldAs) << c.written;
    CloseAllFiles();
    EXPECT_EQ(FileBytes(c.held), content) << c.written;
  }
}

TEST_F(FilesTest, ReadingTheFileBeingWrittenRaisesAlreadyOpen) {
  PutFile("allfiles.txt", "last night's listing\r\n");
  File& listing = OpenTextForWriting("allfiles.txt");
  WriteText(listing, "header");
  EXPECT_EQ(ErrorOf([] { OpenTextForReading("./allfiles.txt", kFileListRole); }), kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([] { OpenTextForReading("ALLFILES.TXT", kFileListRole); }), kFileAlreadyOpen);
  CloseFile(listing);
  EXPECT_EQ(FileBytes("allfiles.txt"), "header");
}

// The bytes BytesAt gives, copied into `field`; how many the file holds.
size_t ReadAt(File& data, uint64_t offset, char* field, size_t width) {
  size_t got = 0;
  const char* bytes = BytesAt(data, offset, width, field, got);
  if (bytes != field) std::memcpy(field, bytes, width);
  return got;
}

TEST_F(FilesTest, DataReaderTellsWhereTheFileEndsInEachRead) {
  PutFile("empty.dat", "");
  File& empty = OpenDataForReading("empty.dat");
  char field[4] = {1, 2, 3, 4};
  EXPECT_EQ(ReadAt(empty, 0, field, sizeof field), 0u);
  EXPECT_EQ(std::string(field, 4), "\0\0\0\0"s);

  PutFile("ten.dat", "0123456789");
  File& data = OpenDataForReading("ten.dat");
  struct Step {
    uint64_t offset;
    std::string bytes;  // what the read of four bytes delivers
    bool endOfFile;     // it came short
  } steps[] = {
      {0, "0123", false},      {6, "6789", false},
      {8, "89\0\0"s, true},    {2, "2345", false},
      {10, "\0\0\0\0"s, true}, {9, "9\0\0\0"s, true},
      {1, "1234", false},      {1ull << 33, "\0\0\0\0"s, true},
  };
  for (const Step& step : steps) {
    std::memset(field, 0x55, sizeof field);
    size_t got = 0;
    EXPECT_EQ(ErrorOf([&] { got = ReadAt(data, step.offset, field, sizeof field); }), 0)
        << step.offset;
    EXPECT_EQ(std::string(field, 4), step.bytes) << step.offset;
    EXPECT_EQ(got < sizeof field, step.endOfFile) << step.offset;
  }
  CloseAllFiles();
}

// Records read in file order, as the walk reads them, from a file larger
// than any buffer: every field holds the file's bytes, wherever it falls.
TEST_F(FilesTest, DataReaderDeliversTheBytesAtEveryOffset) {
  std::string bytes(299620, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  PutFile("areas.dat", bytes);
  File& data = OpenDataForReading("areas.dat");
  char field[290];
  for (uint64_t offset = 0; offset < bytes.size() + 1280; offset += 1280) {
    size_t got = ReadAt(data, offset, field, sizeof field);
    size_t held = offset < bytes.size() ? std::min(sizeof field, bytes.size() - offset) : 0;
    ASSERT_EQ(got, held) << offset;
    std::string expected = bytes.substr(std::min<size_t>(offset, bytes.size()), held);
    expected.resize(sizeof field, '\0');
    ASSERT_EQ(std::string(field, sizeof field), expected) << offset;
  }
  CloseAllFiles();
}

}  // namespace
}  // namespace zv
