// The least work that gives Zorvane's listing and its plain-mode standard
// output for a board whose file lists hold clean lines (each ended by CR LF,
// no zero byte, no Ctrl-Z, no CR after a lone line feed). bench/run times it
// beside Zorvane as the floor of that work on this disk: the same files read
// and written, the same bytes, nothing else. Anything it does not handle
// ends it with status 3, so a changed board cannot make it wrong silently.
//
// It runs in the board directory, like the program, and, when COMSPEC is
// set, starts the same archive command through it and waits.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_texts.h"

extern char** environ;

namespace {

constexpr size_t kBlock = 128 * 1024;
constexpr size_t kMaxLine = 32767;
constexpr size_t kRecordSize = 1280;
constexpr size_t kPathOffset = 209;
constexpr size_t kRecordUsed = kPathOffset + 81;  // through the list path field

[[noreturn]] void Refuse(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "floor_copy: %s%s%.*s\n", what, detail.empty() ? "" : ": ",
               static_cast<int>(detail.size()), detail.data());
  std::exit(3);
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n <= 0) Refuse("write failed");
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// An output file gathered in blocks. Each write but the last ends on a page
// boundary of the file, which the file system takes for less.
struct Output {
  static constexpr size_t kPage = 4096;
  int Fd;
  std::string Bytes;
  size_t Written = 0;
  explicit Output(int fd) : Fd(fd) { Bytes.reserve(2 * kBlock); }
  void Add(std::string_view text) {
    Bytes.append(text);
    WritePagesIfFull();
  }
  // Printed text in plain mode: each CR or LF byte as CR LF.
  void AddPrinted(std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') continue;
      Add(text.substr(from, i - from));
      Add("\r\n");
      from = i + 1;
    }
    Add(text.substr(from));
  }
  void WritePagesIfFull() {
    if (Bytes.size() < kBlock) return;
    size_t whole = Bytes.size() - (Written + Bytes.size()) % kPage;
    WriteAll(Fd, Bytes.data(), whole);
    Written += whole;
    Bytes.erase(0, whole);
  }
  void Flush() {
    WriteAll(Fd, Bytes.data(), Bytes.size());
    Written += Bytes.size();
    Bytes.clear();
  }
};

std::string HostPath(std::string_view dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

int OpenForReading(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Refuse("cannot open", path);
  return fd;
}

// Reads at most `size` bytes, fewer only at the end of the file.
size_t ReadFull(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0) Refuse("read failed");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

std::string NumberText(int64_t n) {
  std::string text(1, n < 0 ? '-' : ' ');
  text += std::to_string(n < 0 ? -n : n);
  text += ' ';
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> ConfigLines() {
  int fd = OpenForReading("zorvane.cfg");
  std::string bytes(4096, '\0');
  bytes.resize(ReadFull(fd, bytes.data(), bytes.size()));
  close(fd);
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < 9) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) Refuse("zorvane.cfg is not nine CR LF lines");
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string HeaderClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm t;
  localtime_r(&now.tv_sec, &t);
  int minute = t.tm_min, hour = t.tm_hour;
  // Seconds rounded by the hundredths carry into the minute and the hour.
  if (t.tm_sec + (now.tv_nsec >= 500000000 ? 1 : 0) == 60 && ++minute == 60) {
    minute = 0;
    ++hour;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", t.tm_mon + 1, t.tm_mday,
                t.tm_year + 1900, hour, minute);
  return text;
}

// The running "Total files:" line (texts::kTotalFiles, whose length places
// the digits), its digits raised in place. The last
// digit is kept apart and set in each copy, so that the line itself changes
// once in ten rows: a copy read right after a byte of it was written waits
// for that byte.
struct CountLine {
  static_assert(zv::texts::kTotalFiles.size() == 12);
  char Text[48] = "Total files: 0 \r\n";
  size_t Size = 17;
  int64_t Count = 0;
  char LastDigit = '0';
  void Raise() {
    ++Count;
    if (LastDigit != '9') {
      ++LastDigit;
      return;
    }
    LastDigit = '0';
    constexpr size_t kFirstDigit = 13;
    Text[Size - 4] = '0';
    for (size_t i = Size - 5;; --i) {
      if (i < kFirstDigit) {  // all nines: one digit more
        std::memmove(Text + kFirstDigit + 1, Text + kFirstDigit, Size - kFirstDigit);
        Text[kFirstDigit] = '1';
        ++Size;
        return;
      }
      if (Text[i] != '9') {
        ++Text[i];
        return;
      }
      Text[i] = '0';
    }
  }
  void AddTo(Output& screen) const {
    screen.Bytes.append(Text, Size);
    screen.Bytes[screen.Bytes.size() - 4] = LastDigit;
    screen.WritePagesIfFull();
  }
};

// Read buffers start on a cache line: the system's copy into one that does
// not can take several times as long.
struct AlignedBuffer {
  char* Bytes;
  size_t Size;
  explicit AlignedBuffer(size_t size)
      : Bytes(static_cast<char*>(::operator new (size, std::align_val_t{64}))), Size(size) {}
  ~AlignedBuffer() { ::operator delete (Bytes, std::align_val_t{64}); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  char* data() { return Bytes; }
  size_t size() const { return Size; }
};

// Copies one file list; every line must end with CR LF except the last.
void CopyList(const std::string& path, bool longMode, Output& listing, Output& screen,
              CountLine& count, AlignedBuffer& buffer) {
  int fd = OpenForReading(path);
  size_t kept = 0;  // an unfinished line moved to the front of the buffer
  for (bool atEnd = false; !atEnd;) {
    size_t got = ReadFull(fd, buffer.data() + kept, buffer.size() - kept);
    atEnd = got < buffer.size() - kept;  // ReadFull stops short only at the end
    size_t size = kept + got;
    const char* data = buffer.data();
    if (std::memchr(data + kept, 0, got) || std::memchr(data + kept, 0x1A, got)) {
      Refuse("a zero byte or a Ctrl-Z in", path);
    }
    const char* at = data;
    const char* end = data + size;
    const char* run = at;  // SHORT mode: entry lines not yet written
    for (;;) {
      auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(end - at)));
      if (!cr || cr + 1 == end) break;
      if (cr[1] != '\n' || (cr > at && cr[-1] == '\n'))
        Refuse("a line not ended by CR LF in", path);
      if (static_cast<size_t>(cr - at) > kMaxLine) Refuse("a line too long in", path);
      bool entry = !(cr - at >= 2 && at[0] == ' ' && at[1] == ' ');
      if (!longMode && !entry) {
        listing.Add({run, static_cast<size_t>(at - run)});
        run = cr + 2;
      }
      if (entry) {
        count.Raise();
        count.AddTo(screen);
      }
      at = cr + 2;
    }
    listing.Add({run, static_cast<size_t>(at - run)});
    kept = static_cast<size_t>(end - at);
    if (kept == buffer.size()) Refuse("a line too long in", path);
    std::memmove(buffer.data(), at, kept);
  }
  close(fd);
  if (kept > 0) {  // the last line, without its line end
    std::string_view line(buffer.data(), kept);
    if (line.find_first_of("\r\n") != std::string_view::npos || line.size() > kMaxLine) {
      Refuse("an unusual last line in", path);
    }
    bool entry = !(line.size() >= 2 && line[0] == ' ' && line[1] == ' ');
    if (longMode || entry) {
      listing.Add(line);
      listing.Add("\r\n");
    }
    if (entry) {
      count.Raise();
      count.AddTo(screen);
    }
  }
}

void RunArchiver(const char* comspec, const std::string& archive, const std::string& listing) {
  auto word = [](const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  std::string command = "pkzip -m -eX " + word(archive) + " " + word(listing);
  char dashC[] = "-c";
  char* argv[] = {const_cast<char*>(comspec), dashC, command.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, comspec, nullptr, nullptr, argv, environ) != 0)
    Refuse("cannot start", comspec);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
}

}  // namespace

int main() {
  std::vector<std::string> config = ConfigLines();
  const std::string& boardName = config[1];
  const std::string& boardInfo = config[3];
  bool kindOne = Upper(config[6]) == "YES";
  std::string mode = Upper(config[8]);
  if (mode != "LONG" && mode != "SHORT") Refuse("zorvane.cfg: no LONG or SHORT");
  bool longMode = mode == "LONG";

  Output screen(STDOUT_FILENO);
  namespace texts = zv::texts;
  const std::string crLf = "\r\n";
  screen.Add(std::string(texts::kBanner) + crLf + std::string(texts::kTagline) + crLf);

  int areas = OpenForReading(HostPath(config[0] + "\\mwork\\farea.dat"));
  int listingFd = open(HostPath(config[4]).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (listingFd < 0) Refuse("cannot open the listing", config[4]);
  Output listing(listingFd);
  const std::string compiledBy = std::string(texts::kCompiledBy) + crLf;
  listing.Add(crLf + std::string(texts::kListingFor) + boardName + " " + boardInfo + crLf +
              std::string(texts::kCurrentAsOf) + HeaderClock() + crLf + crLf + compiledBy);

  const std::string doubleRule(texts::kRuleWidth, '='), singleRule(texts::kRuleWidth, '-');
  const std::string_view modeText = longMode ? texts::kLong : texts::kShort;
  // An area's fixed pieces, each made once.
  const std::string areaHead = crLf + crLf + std::string(texts::kAreaHead);
  const std::string fileAreaRow = std::string(texts::kProcessingFileArea) + crLf;
  const std::string fileListRow = crLf + std::string(texts::kProcessingFileList) + crLf;
  const std::string areasRow =
      "                   \r\n" + std::string(texts::kAreasProcessed) + crLf;
  const std::string fileDescRow = crLf + std::string(texts::kFileDesc) + crLf;
  AlignedBuffer records(100 * kRecordSize), buffer(kBlock);
  std::string hostPath;
  CountLine count;
  int64_t areasProcessed = 0;
  for (;;) {
    size_t got = ReadFull(areas, records.data(), records.size());
    for (size_t start = 0; start + 6 <= got; start += kRecordSize) {
      const char* record = records.data() + start;
      int kind = static_cast<int16_t>(static_cast<unsigned char>(record[4]) |
                                      static_cast<unsigned char>(record[5]) << 8);
      if (kind == 1 && !kindOne) continue;
      if (start + kRecordUsed > got) break;  // a record cut short ends the walk
      char name[41];
      size_t nameLength = strnlen(record + 6, sizeof name);
      std::memcpy(name, record + 6, nameLength);
      std::memset(name + nameLength, ' ', sizeof name - nameLength);
      size_t pathLength = strnlen(record + kPathOffset, 81);
      if (pathLength == 81) Refuse("a list path field without a zero byte");
      std::string_view path(record + kPathOffset, pathLength);

      listing.Add(doubleRule);
      listing.Add(areaHead);
      listing.Add({name, sizeof name});
      listing.Add("\r\n");
      screen.Add(fileAreaRow);
      screen.AddPrinted({name, sizeof name});
      screen.Add(fileListRow);
      screen.AddPrinted(path);
      screen.Add(areasRow);
      screen.Add(NumberText(areasProcessed));
      screen.Add(fileDescRow);
      screen.Add(modeText);
      screen.Add("\r\n");
      listing.Add(singleRule);
      listing.Add("\r\n");
      hostPath.assign(path);
      std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
      CopyList(hostPath, longMode, listing, screen, count, buffer);
      ++areasProcessed;
    }
    if (got < records.size()) break;
  }
  close(areas);
  listing.Add(doubleRule + crLf + std::string(texts::kTotalAreas) + NumberText(areasProcessed) +
              std::string(texts::kFooterTotalFiles) + NumberText(count.Count) + crLf + boardName +
              " * " + boardInfo + crLf + std::string(texts::kFooterStars) + crLf + compiledBy);
  listing.Flush();
  if (close(listingFd) != 0) Refuse("cannot close the listing");

  screen.Flush();
  if (const char* comspec = std::getenv("COMSPEC")) RunArchiver(comspec, config[5], config[4]);
  screen.Add(std::string(texts::kDone) + crLf + std::string(texts::kThankYou) + crLf);
  screen.Flush();
  return 0;
}
