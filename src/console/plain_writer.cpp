#include "console/plain_writer.h"

#include <cstdint>
#include <cstring>

#include "files/text_writer.h"
#include "host/env.h"

namespace zv {
namespace {

constexpr size_t kPlainFlushSize = size_t{64} * 1024;

// A buffer of fixed room: the room beyond the flush size takes what one
// print adds; bytes that would not fit send what waits first.
struct PlainOutput {
  char Bytes[2 * kPlainFlushSize] = {};
  size_t Length = 0;
  uint64_t Written = 0;  // bytes written so far
};
constinit PlainOutput g_plain;

// Kept apart from AppendPlainBytes, which is then small enough to inline.
[[gnu::noinline]] void AppendAfterWriting(const char* bytes, size_t n) {
  WritePlain();
  if (n > sizeof g_plain.Bytes) {
    TheEnv().WriteConsole(bytes, n);
    g_plain.Written += n;
    return;
  }
  std::memcpy(g_plain.Bytes, bytes, n);
  g_plain.Length = n;
}

// Every CR and every LF as CR LF.
void AppendWithLineEnds(std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      AppendPlainBytes(text.data() + start, i - start);
      AppendPlainBytes("\r\n", 2);
      start = i + 1;
    }
  }
  AppendPlainBytes(text.data() + start, text.size() - start);
}

bool HasLineBreak(std::string_view text) {
  return std::memchr(text.data(), '\r', text.size()) || std::memchr(text.data(), '\n', text.size());
}

}  // namespace

void ResetPlainOutput() {
  g_plain.Length = 0;
  g_plain.Written = 0;
}

void AppendPlainBytes(const char* bytes, size_t n) {
  if (n > sizeof g_plain.Bytes - g_plain.Length) {
    AppendAfterWriting(bytes, n);
    return;
  }
  std::memcpy(g_plain.Bytes + g_plain.Length, bytes, n);
  g_plain.Length += n;
}

char* PlainRoom(size_t size) {
  if (size > sizeof g_plain.Bytes - g_plain.Length) WritePlain();
  return g_plain.Bytes + g_plain.Length;
}

void CommitPlain(size_t size) { g_plain.Length += size; }

void AppendPlainLine(std::string_view text) {
  size_t n = text.size() + 2;
  if (n > sizeof g_plain.Bytes - g_plain.Length) {
    AppendPlainBytes(text.data(), text.size());
    AppendPlainBytes("\r\n", 2);
    return;
  }
  char* out = g_plain.Bytes + g_plain.Length;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\r';
  out[text.size() + 1] = '\n';
  g_plain.Length += n;
}

void AppendPlainItem(std::string_view text, bool lineEnd) {
  if (HasLineBreak(text)) {
    AppendWithLineEnds(text);
  } else {
    AppendPlainBytes(text.data(), text.size());
  }
  if (lineEnd) AppendPlainBytes("\r\n", 2);
}

void WritePlainIfFull() {
  if (g_plain.Length < kPlainFlushSize) return;
  // Up to a write boundary of all the run wrote: when standard output is a
  // new file, that ends each write on a boundary of it.
  size_t keep = PastWriteBoundary(g_plain.Written, g_plain.Length);
  size_t whole = g_plain.Length - keep;
  TheEnv().WriteConsole(g_plain.Bytes, whole);
  g_plain.Written += whole;
  std::memmove(g_plain.Bytes, g_plain.Bytes + whole, keep);
  g_plain.Length = keep;
}

void WritePlain() {
  if (g_plain.Length == 0) return;
  TheEnv().WriteConsole(g_plain.Bytes, g_plain.Length);
  g_plain.Written += g_plain.Length;
  g_plain.Length = 0;
}

}  // namespace zv
