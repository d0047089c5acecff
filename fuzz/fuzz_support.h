// Shared pieces of the fuzz targets: a private working directory, a host
// table whose endings can be caught, short reads on demand, a count of open
// descriptors, and the line-reading rules written out byte by byte.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "errors/fatal.h"
#include "files/data_reader.h"
#include "files/file_table.h"
#include "files/line_reader.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/text_writer.h"
#include "host/env.h"

namespace zv::fuzz {

// What the test host's EndProcess throws, so an ending returns to the target.
struct Ending {
  int Status;
};

// Fails the run with a message libFuzzer keeps next to the crashing input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Each system read and positioned read delivers at most this many bytes
// (0: as many as asked), so that the refill paths see every boundary.
inline size_t g_readLimit = 0;
inline int g_openDescriptors = 0;

inline size_t Limited(size_t size) {
  return g_readLimit != 0 && size > g_readLimit ? g_readLimit : size;
}

inline int CountedOpenForReading(const char* path, FileIdentity* identity) {
  int fd = PosixEnv().OpenForReading(path, identity);
  if (fd >= 0) ++g_openDescriptors;
  return fd;
}

inline int CountedOpenForWriting(const char* path) {
  int fd = PosixEnv().OpenForWriting(path);
  if (fd >= 0) ++g_openDescriptors;
  return fd;
}

// A lock on the listing is kept by a descriptor of its own.
inline int CountedLock(int fd, int* keeper) {
  int result = PosixEnv().LockIfRegular(fd, keeper);
  if (*keeper >= 0) ++g_openDescriptors;
  return result;
}

// So is the lock on its name.
inline int CountedLockName(const std::string& name, int* keeper) {
  int result = PosixEnv().LockName(name, keeper);
  if (*keeper >= 0) ++g_openDescriptors;
  return result;
}

inline int CountedClose(int fd) {
  --g_openDescriptors;
  return PosixEnv().Close(fd);
}

inline long ShortRead(int fd, void* buffer, size_t size) {
  return PosixEnv().Read(fd, buffer, Limited(size));
}

inline long ShortReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  return PosixEnv().ReadAt(fd, buffer, Limited(size), offset);
}

inline void DiscardConsole(const char*, size_t) {}
inline bool Never() { return false; }
inline void NoRestore(const char*, size_t) {}
inline void EndByThrowing(int status) { throw Ending{status}; }

// Made once per process: a fresh directory as the current directory, the
// test host installed and the console in plain mode.
class Workplace {
 public:
  Workplace() {
    const char* base = std::getenv("TMPDIR");
    dir_ = std::string(base && *base ? base : "/tmp") + "/zorvane-fuzz-XXXXXX";
    if (!mkdtemp(dir_.data())) Fail("cannot make a temporary directory");
    if (chdir(dir_.c_str()) != 0) Fail("cannot enter the temporary directory");
    Env env = PosixEnv();
    env.OpenForReading = CountedOpenForReading;
    env.OpenForWriting = CountedOpenForWriting;
    env.Close = CountedClose;
    env.LockIfRegular = CountedLock;
    env.LockName = CountedLockName;
    env.Read = ShortRead;
    env.ReadAt = ShortReadAt;
    env.StdoutIsTerminal = Never;
    env.StdinIsTerminal = Never;
    env.WriteConsole = DiscardConsole;
    env.SetSignalRestore = NoRestore;
    env.WriteDiagnostic = DiscardConsole;
    env.EndProcess = EndByThrowing;
    InstallEnv(env);
    StartConsole();
    Path() = dir_;  // before atexit, so the path outlives the removal
    std::atexit(RemoveDirectory);
  }

  // Writes a whole file in the working directory.
  static void WriteFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f) Fail("cannot create a file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) Fail("cannot write a file");
    if (std::fclose(f) != 0) Fail("cannot close a file");
  }

  static std::string ReadFile(const char* name) {
    std::string bytes;
    FILE* f = std::fopen(name, "rb");
    if (!f) Fail("cannot open a file");
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
  }

  // Between inputs: nothing left open, no exit armed.
  static void Reset() {
    AbandonAllFiles();
    ForgetFilesRead();
    ArmExit(FatalExit::None);
    g_readLimit = 0;
    Check(g_openDescriptors == 0, "a descriptor outlived its file");
  }

 private:
  static std::string& Path() {
    static std::string path;
    return path;
  }

  static void RemoveDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Path(), ignored);
  }

  std::string dir_;
};

// The line-reading rules, one byte at a time: the file ends at its first
// Ctrl-Z; CR ends a line and takes a following LF with it, unless it comes
// right after a line feed that is part of the line; zero bytes vanish, also
// between a CR and the LF it takes.
inline std::vector<std::string> ExpectedLines(std::string_view bytes) {
  size_t end = bytes.find('\x1a');
  if (end == std::string_view::npos) end = bytes.size();
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < end) {
    std::string line;
    while (at < end) {
      char c = bytes[at++];
      if (c == '\r' && !(!line.empty() && line.back() == '\n')) {
        size_t next = at;
        while (next < end && bytes[next] == '\0') ++next;
        if (next < end && bytes[next] == '\n') at = next + 1;
        break;
      }
      if (c != '\0') line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zv::fuzz
