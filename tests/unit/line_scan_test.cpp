// The block scan of whole lines against its simple form, the lines taken one
// by one: on random bytes rich in CRs, LFs and spaces, at every offset of a
// chunk, and on lines around the text limit.
#include "files/line_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"

namespace zv {
namespace {

// What a scan gives: the lines kept (where the scan leaves them: at the
// start), their entry lines, and the bytes read.
struct Taken {
  std::string Kept;
  int64_t Entries = 0;
  size_t Read = 0;
  bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Taken& taken) {
  return out << "{" << taken.Kept.size() << " bytes kept, entries " << taken.Entries << ", "
             << taken.Read << " read}";
}

// Line by line: each line must end with CR LF before `end`, the CR not
// right after an LF of the line (nor any LF in it, without withLineFeeds),
// and stay within the text limit; dropping, continuation lines are read but
// not kept.
Taken LineByLine(const char* start, const char* end, bool dropContinuations, bool withLineFeeds) {
  Taken taken;
  for (const char* p = start; p < end;) {
    auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    if (!cr || cr + 1 == end || cr[1] != '\n') break;
    if (cr > p && cr[-1] == '\n') break;
    if (!withLineFeeds && std::memchr(p, '\n', static_cast<size_t>(cr - p))) break;
    if (static_cast<size_t>(cr - p) > kMaxTextLength) break;
    bool continuation = cr - p >= 2 && p[0] == ' ' && p[1] == ' ';
    if (!dropContinuations || !continuation) taken.Kept.append(p, cr + 2);
    taken.Entries += !continuation;
    taken.Read += static_cast<size_t>(cr + 2 - p);
    p = cr + 2;
  }
  return taken;
}

// Scans `bytes` from `offset` on, with the slack after them filled with
// bytes that must not count.
void ExpectSameAsLineByLine(const std::string& bytes, size_t offset, const char* what) {
  for (bool drop : {false, true}) {
    for (bool lineFeeds : {false, true}) {
      std::vector<char> buffer(bytes.begin(), bytes.end());
      buffer.resize(bytes.size() + kScanSlack, '\n');
      char* start = buffer.data() + offset;
      const char* end = buffer.data() + bytes.size();
      Taken expected = LineByLine(start, end, drop, lineFeeds);
      ScannedLines found = ScanLines(start, end, drop, lineFeeds);
      Taken got{std::string(start, found.Size), found.Entries, found.Size + found.Skipped};
      EXPECT_EQ(got, expected) << what << ", from " << offset << (drop ? ", dropping" : "")
                               << (lineFeeds ? ", with lone LFs" : "");
    }
  }
}

TEST(LineScanTest, RandomLinesReadAsLineByLine) {
  std::mt19937 random(23);
  const std::string alphabets[] = {"ab \r\n\r\n  x", "a \r\n\r\n\r\n  ", "  \r\n\r\nxxxxxxxxxxxx"};
  for (int round = 0; round < 20000; ++round) {
    const std::string& alphabet = alphabets[round % 3];
    std::string bytes(random() % 400, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    ExpectSameAsLineByLine(bytes, 0, "random");
    if (HasFailure()) return;
  }
}

TEST(LineScanTest, CleanLinesAtEveryOffsetOfAChunk) {
  std::string lines;
  for (int i = 0; i < 40; ++i) {
    lines += i % 3 == 0 ? "  more\r\n" : std::string(static_cast<size_t>(i % 7), 'e') + "\r\n";
  }
  // Lone LFs inside lines, and one right before a CR, at every place of a chunk.
  std::string lineFeeds;
  for (int i = 0; i < 40; ++i) lineFeeds += i % 9 == 8 ? "f\n\r\n" : "\nf\nf\r\n";
  for (size_t offset = 0; offset < 64; ++offset) {
    std::string bytes = std::string(offset, 'x') + lines;
    ExpectSameAsLineByLine(bytes, offset, "clean lines");
    ExpectSameAsLineByLine(std::string(offset, 'x') + lineFeeds, offset, "lone LFs");
    ExpectSameAsLineByLine(bytes + "  cut", offset, "a continuation line cut short");
    ExpectSameAsLineByLine(bytes.substr(0, bytes.size() - 1), offset, "CR without its LF");
  }
}

TEST(LineScanTest, LinesAroundTheTextLimit) {
  for (size_t length : {kMaxTextLength - 1, kMaxTextLength, kMaxTextLength + 1, size_t{70000}}) {
    std::string longLine(length, 'l');
    ExpectSameAsLineByLine("a\r\n" + longLine + "\r\nb\r\n", 0, "a long line");
    ExpectSameAsLineByLine("  a\r\n" + longLine + "\r\n", 0, "a long line after a continuation");
    ExpectSameAsLineByLine(longLine, 0, "a long line without its end");
  }
}

TEST(LineScanTest, DropZeroBytesKeepsTheOthersInOrder) {
  std::mt19937 random(19);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 300, '\0');
    int zeroShare = round % 4;  // none, some, most, all
    for (char& c : bytes) c = static_cast<int>(random() % 4) < zeroShare ? '\0' : 'a';
    std::string expected;
    for (char c : bytes) {
      if (c != '\0') expected += c;
    }
    size_t kept = DropZeroBytes(bytes.data(), bytes.size());
    ASSERT_EQ(bytes.substr(0, kept), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace zv
