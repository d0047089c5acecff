// The least work that gives Zorvane's listing and its plain-mode standard
// output for a board whose file lists hold clean lines (each ended by CR LF,
// no zero byte, no Ctrl-Z, no CR after a lone line feed). bench/run times it
// beside Zorvane as the floor of that work on this disk: the same files read
// and written, the same bytes, nothing else. Anything it does not handle
// ends it with status 3, so a changed board cannot make it wrong silently.
//
// It runs in the board directory, like the program, and, when COMSPEC is
// set, starts the same archive command through it and waits. With
// --listing-only it writes the listing alone, nothing on standard output: the
// least work of a run on a terminal, where the program writes no count rows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/uio.h>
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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Read and write buffers start on a cache line: the system's copy into one
// that does not can take several times as long.
char* NewBuffer(size_t size) {
  return static_cast<char*>(::operator new (size, std::align_val_t{64}));
}

// An output file gathered in a buffer. Each write but the last ends on a
// 64 KiB boundary of the file, which the file system takes for less; a large
// text goes out where it stands, behind what waits, in one gathered write.
struct Output {
  static constexpr size_t kBoundary = 64 * 1024;
  static constexpr size_t kFlush = 2 * kBoundary;
  int Fd;
  bool Off = false;  // nothing is written
  char* Bytes = NewBuffer(kFlush + kBoundary);
  size_t Length = 0;
  uint64_t Written = 0;
  explicit Output(int fd) : Fd(fd) {}
  ~Output() { ::operator delete (Bytes, std::align_val_t{64}); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Room for `size` more bytes, which must be less than kBoundary.
  char* Room(size_t size) {
    if (Length + size > kFlush + kBoundary) WriteWhole();
    return Bytes + Length;
  }
  void Add(std::string_view text) {
    if (Off) return;
    if (text.size() >= kBoundary) return AddLarge(text);
    std::memcpy(Room(text.size()), text.data(), text.size());
    Length += text.size();
    if (Length >= kFlush) WriteWhole();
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
  // What waits up to the last boundary; the rest moves to the front.
  void WriteWhole() {
    size_t keep = (Written + Length) % kBoundary;
    if (keep == Length) return;
    WriteAll(Fd, Bytes, Length - keep);
    Written += Length - keep;
    std::memmove(Bytes, Bytes + Length - keep, keep);
    Length = keep;
  }
  void AddLarge(std::string_view text) {
    size_t keep = (Written + Length + text.size()) % kBoundary;
    struct iovec pieces[2] = {{Bytes, Length},
                              {const_cast<char*>(text.data()), text.size() - keep}};
    size_t total = pieces[0].iov_len + pieces[1].iov_len;
    for (size_t done = 0; done < total;) {
      ssize_t n = writev(Fd, pieces, 2);
      if (n <= 0) Refuse("write failed");
      done += static_cast<size_t>(n);
      for (struct iovec& piece : pieces) {
        size_t used = std::min(piece.iov_len, static_cast<size_t>(n));
        piece.iov_base = static_cast<char*>(piece.iov_base) + used;
        piece.iov_len -= used;
        n -= static_cast<ssize_t>(used);
      }
    }
    Written += total;
    std::memcpy(Bytes, text.data() + text.size() - keep, keep);
    Length = keep;
  }
  void Flush() {
    WriteAll(Fd, Bytes, Length);
    Written += Length;
    Length = 0;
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

// The running "Total files:" rows (texts::kTotalFiles, whose length places
// the digits): ten rows prepared at a time, those of one decade of the
// count, so that the rows of a run of entries are one copy.
struct CountRows {
  static_assert(zv::texts::kTotalFiles.size() == 12);
  static constexpr size_t kFirstDigit = 13;  // after "Total files: "
  static constexpr size_t kRowCopy = 32;     // a row of a count up to 16 digits
  // kRowCopy bytes in two moves (a memcpy of them here stays a call).
  static void CopyRow(char* to, const char* from) {
#ifdef __SSE2__
    auto* out = reinterpret_cast<__m128i*>(to);
    auto* in = reinterpret_cast<const __m128i*>(from);
    _mm_storeu_si128(out, _mm_loadu_si128(in));
    _mm_storeu_si128(out + 1, _mm_loadu_si128(in + 1));
#else
    std::memcpy(to, from, kRowCopy);
#endif
  }
  char Rows[10 * 48 + kRowCopy] = {};
  char Line[48] = "Total files: 0 \r\n";  // the decade's first row
  size_t RowSize = 17;
  int64_t Count = 0;
  int Next = 1;  // the row of the decade that the next entry takes
  CountRows() { Prepare(); }
  void Prepare() {
    for (int i = 0; i < 10; ++i) {
      char* row = Rows + static_cast<size_t>(i) * RowSize;
      if (RowSize <= kRowCopy) {
        CopyRow(row, Line);
      } else {
        std::memcpy(row, Line, RowSize);
      }
      row[RowSize - 4] = static_cast<char>('0' + i);
    }
  }
  // The next decade: the digits before the last raised, as an odometer
  // turns, and set in each row; all the rows anew when the count grows wider.
  void NextDecade() {
    Next = 0;
    for (size_t i = RowSize - 5;; --i) {
      if (i < kFirstDigit) {  // all nines: one digit more
        std::memmove(Line + kFirstDigit + 1, Line + kFirstDigit, RowSize - kFirstDigit);
        Line[kFirstDigit] = '1';
        ++RowSize;
        Prepare();
        return;
      }
      if (Line[i] != '9') {
        ++Line[i];
        if (i + 5 != RowSize) return Prepare();  // more than the tens digit turned
        for (size_t row = 0; row < 10; ++row) Rows[row * RowSize + i] = Line[i];
        return;
      }
      Line[i] = '0';
    }
  }
  void Add(int64_t entries, Output& screen) {
    Count += entries;
    if (screen.Off) return;
    while (entries > 0) {
      if (Next == 10) NextDecade();
      int64_t rows = std::min<int64_t>(entries, 10 - Next);
      size_t size = static_cast<size_t>(rows) * RowSize;
      // Copies of fixed size, which need no call; the room past each row is
      // written over by the next.
      const char* from = Rows + static_cast<size_t>(Next) * RowSize;
      char* to = screen.Room(size + kRowCopy);
      if (RowSize <= kRowCopy) {
        for (int64_t row = 0; row < rows; ++row) {
          CopyRow(to + static_cast<size_t>(row) * RowSize,
                  from + static_cast<size_t>(row) * RowSize);
        }
      } else {
        std::memcpy(to, from, size);
      }
      screen.Length += size;
      Next += static_cast<int>(rows);
      entries -= rows;
      // Written out as soon as they fill the buffer, so that little of them
      // waits past the boundary and moves to the front.
      if (screen.Length >= Output::kFlush) screen.WriteWhole();
    }
  }
};

// The 64 bytes at p, as a bit for each byte that is a CR, an LF, a space, or
// one this copier refuses (a zero byte or a Ctrl-Z).
struct Chunk {
  uint64_t Cr = 0, Lf = 0, Space = 0, Odd = 0;
};
constexpr size_t kChunk = 64;

Chunk ChunkAt(const char* p) {
  Chunk c;
#ifdef __SSE2__
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto bits = [&](char byte) {
      auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(byte))));
      return uint64_t{mask} << (16 * i);
    };
    c.Cr |= bits('\r');
    c.Lf |= bits('\n');
    c.Space |= bits(' ');
    c.Odd |= bits('\0') | bits('\x1a');
  }
#else
  for (size_t i = 0; i < kChunk; ++i) {
    c.Cr |= uint64_t{p[i] == '\r'} << i;
    c.Lf |= uint64_t{p[i] == '\n'} << i;
    c.Space |= uint64_t{p[i] == ' '} << i;
    c.Odd |= uint64_t{p[i] == '\0' || p[i] == '\x1a'} << i;
  }
#endif
  return c;
}

// In place: without a popcount instruction in the target the builtin is a call.
int Count(uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}
unsigned First(uint64_t bits) { return static_cast<unsigned>(__builtin_ctzll(bits)); }

// The whole lines of [at, end), which ends with an LF: each must end with
// CR LF. LONG mode copies them all; SHORT mode the entry lines, in runs
// between the continuation lines. Returns the entry lines.
int64_t CopyLines(const char* at, const char* end, bool longMode, Output& listing,
                  const std::string& path) {
  int64_t lines = 0, continuations = 0;
  const char* lineStart = at;  // of the first line whose end is not yet seen
  const char* run = at;        // SHORT mode: entry lines not yet written, or nullptr
  uint64_t crBefore = 0, startBefore = 1;
  for (const char* p = at; p < end; p += kChunk) {
    Chunk c = ChunkAt(p);
    size_t n = std::min(kChunk, static_cast<size_t>(end - p));
    uint64_t valid = n == kChunk ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    uint64_t cr = c.Cr & valid, lf = c.Lf & valid, space = c.Space & valid;
    if ((c.Odd & valid) != 0) Refuse("a zero byte or a Ctrl-Z in", path);
    if (lf != (((cr << 1) | crBefore) & valid)) Refuse("a line not ended by CR LF in", path);
    // A line start after each LF; a continuation line starts with two spaces.
    uint64_t starts = ((lf << 1) | startBefore) & valid;
    uint64_t twoSpaces = space & ((space >> 1) | (uint64_t{p[kChunk] == ' '} << 63));
    crBefore = cr >> 63;
    startBefore = lf >> 63;
    if (lf != 0) {
      if (static_cast<size_t>(p + First(lf) - 1 - lineStart) > kMaxLine)
        Refuse("a line too long in", path);
      lineStart = p + kChunk - __builtin_clzll(lf);
    } else if (static_cast<size_t>(p + n - lineStart) > kMaxLine + 1) {
      Refuse("a line too long in", path);
    }
    lines += Count(lf);
    uint64_t continuing = starts & twoSpaces;
    continuations += Count(continuing);
    if (longMode) continue;
    // Each continuation line after an entry line ends a run, each entry line
    // after a continuation line starts one.
    uint64_t entering = starts & ~twoSpaces;
    for (;;) {
      if (run) {
        if (continuing == 0) break;
        unsigned bit = First(continuing);
        listing.Add({run, static_cast<size_t>(p + bit - run)});
        run = nullptr;
        entering &= ~uint64_t{0} << bit;
      } else {
        if (entering == 0) break;
        unsigned bit = First(entering);
        run = p + bit;
        continuing &= ~uint64_t{0} << bit;
      }
    }
  }
  if (longMode) {
    listing.Add({at, static_cast<size_t>(end - at)});
  } else if (run) {
    listing.Add({run, static_cast<size_t>(end - run)});
  }
  return lines - continuations;
}

struct AlignedBuffer {
  char* Bytes;
  explicit AlignedBuffer(size_t size) : Bytes(NewBuffer(size)) {}
  ~AlignedBuffer() { ::operator delete (Bytes, std::align_val_t{64}); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  char* data() { return Bytes; }
};

// Copies one file list; every line must end with CR LF except the last.
void CopyList(const std::string& path, bool longMode, Output& listing, Output& screen,
              CountRows& count, char* buffer) {
  int fd = OpenForReading(path);
  size_t kept = 0;  // an unfinished line moved to the front of the buffer
  for (bool atEnd = false; !atEnd;) {
    size_t got = ReadFull(fd, buffer + kept, kBlock - kept);
    atEnd = got < kBlock - kept;  // ReadFull stops short only at the end
    size_t size = kept + got;
    auto* lastLf = static_cast<const char*>(memrchr(buffer, '\n', size));
    const char* whole = lastLf ? lastLf + 1 : buffer;
    count.Add(CopyLines(buffer, whole, longMode, listing, path), screen);
    kept = static_cast<size_t>(buffer + size - whole);
    if (kept == kBlock) Refuse("a line too long in", path);
    std::memmove(buffer, whole, kept);
  }
  close(fd);
  if (kept > 0) {  // the last line, without its line end
    std::string_view line(buffer, kept);
    if (line.find_first_of(std::string_view("\r\n\0\x1a", 4)) != std::string_view::npos ||
        line.size() > kMaxLine) {
      Refuse("an unusual last line in", path);
    }
    bool entry = !(line.size() >= 2 && line[0] == ' ' && line[1] == ' ');
    if (longMode || entry) {
      listing.Add(line);
      listing.Add("\r\n");
    }
    if (entry) count.Add(1, screen);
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

int main(int argc, char* argv[]) {
  std::vector<std::string> config = ConfigLines();
  const std::string& boardName = config[1];
  const std::string& boardInfo = config[3];
  bool kindOne = Upper(config[6]) == "YES";
  std::string mode = Upper(config[8]);
  if (mode != "LONG" && mode != "SHORT") Refuse("zorvane.cfg: no LONG or SHORT");
  bool longMode = mode == "LONG";

  Output screen(STDOUT_FILENO);
  screen.Off = argc > 1 && std::string_view(argv[1]) == "--listing-only";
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
  AlignedBuffer records(100 * kRecordSize);
  // The line scan reads up to a chunk past the bytes it looks at.
  AlignedBuffer buffer(kBlock + kChunk);
  std::string hostPath;
  CountRows count;
  int64_t areasProcessed = 0;
  for (;;) {
    size_t got = ReadFull(areas, records.data(), 100 * kRecordSize);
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
      CopyList(hostPath, longMode, listing, screen, count, buffer.data());
      ++areasProcessed;
    }
    if (got < 100 * kRecordSize) break;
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
