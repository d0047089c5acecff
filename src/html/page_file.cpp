#include "html/page_file.h"

#include <cerrno>
#include <cstring>

#include "base/diagnostics.h"
#include "base/text.h"
#include "errors/ending.h"
#include "files/text_writer.h"
#include "host/env.h"
#include "html/page_markup.h"

namespace zv {
namespace {

// Written out up to a write boundary of the file once this much waits; the buffer
// holds the worst case of a line of the longest text beyond it.
constexpr size_t kPageFlushSize = size_t{128} * 1024;
constexpr size_t kPageBufferSize = kPageFlushSize + PageRoomFor(kMaxTextLength) + kPageBatchRoom;

// The files a run ending now must not leave behind.
PageFile* g_open[2] = {nullptr, nullptr};

void Track(PageFile* file) {
  for (PageFile*& slot : g_open) {
    if (!slot) {
      slot = file;
      return;
    }
  }
}

void Untrack(PageFile* file) {
  for (PageFile*& slot : g_open) {
    if (slot == file) slot = nullptr;
  }
}

void Fail(PageFile& page, std::string_view verb, int err) {
  if (!page.Failure.empty()) return;
  page.Failure = PageDiagnostic(verb, page.Path, std::strerror(err));
  page.Length = 0;
}

void CloseQuietly(PageFile& page) {
  if (page.Fd >= 0) TheEnv().Close(page.Fd);
  page.Fd = -1;
}

void RemoveTemporary(PageFile& page) {
  if (!page.TempPath.empty()) TheEnv().RemoveTempFile(page.TempPath.c_str());
  page.TempPath.clear();
}

void WriteBytes(PageFile& page, const char* bytes, size_t size) {
  while (size > 0 && page.Failure.empty()) {
    long n = TheEnv().Write(page.Fd, bytes, size);
    if (n <= 0) {
      Fail(page, "write", n < 0 ? errno : ENOSPC);
      return;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    page.Written += static_cast<uint64_t>(n);
  }
}

// What waits up to the last write boundary of the file; the rest stays.
void WriteWholePages(PageFile& page) {
  size_t keep = PastWriteBoundary(page.Written, page.Length);
  size_t whole = page.Length - keep;
  WriteBytes(page, page.Buffer.data(), whole);
  if (!page.Failure.empty()) return;
  std::memmove(page.Buffer.data(), page.Buffer.data() + whole, keep);
  page.Length = keep;
}

void WriteAllWaiting(PageFile& page) {
  WriteBytes(page, page.Buffer.data(), page.Length);
  page.Length = 0;
}

// In the directory of the page, so that the rename stays on its disk.
void OpenBeside(PageFile& file) {
  file.Fd = TheEnv().CreateTempFile(file.Path.c_str(), &file.TempPath);
  if (file.Fd < 0) {
    Fail(file, "create", errno);
    return;
  }
  Track(&file);
}

// Only its descriptor is needed: nothing of it can stay behind.
void CreateSpill(PageFile& spill) {
  spill.Path = spill.SpillOf->Path;
  OpenBeside(spill);
  RemoveTemporary(spill);
}

}  // namespace

void CreatePageFile(PageFile& page, std::string_view path) {
  page.Path.assign(path);
  SetEndingCleanup(DiscardOpenPages);
  OpenBeside(page);
}

char* PageRoom(PageFile& page, size_t size) {
  if (page.Buffer.empty()) page.Buffer.resize(kPageBufferSize);
  if (page.Length + size > page.Buffer.size()) page.Buffer.resize(page.Length + size);
  return page.Buffer.data() + page.Length;
}

void PageCommit(PageFile& page, char* end) {
  page.Length = static_cast<size_t>(end - page.Buffer.data());
  if (page.Length < kPageFlushSize) return;
  if (page.Fd < 0 && page.SpillOf && page.Failure.empty()) CreateSpill(page);
  if (!page.Failure.empty()) {
    page.Length = 0;  // a failed page takes nothing more
    return;
  }
  WriteWholePages(page);
}

void PageWrite(PageFile& page, std::string_view text) {
  if (text.empty()) return;  // a buffer never used has no bytes to copy from
  char* out = PageRoom(page, text.size());
  std::memcpy(out, text.data(), text.size());
  PageCommit(page, out + text.size());
}

void PageAppendFile(PageFile& page, PageFile& from) {
  if (!from.Failure.empty() && page.Failure.empty()) page.Failure = from.Failure;
  uint64_t offset = 0;
  while (page.Failure.empty() && offset < from.Written) {
    char* out = PageRoom(page, kPageFlushSize);
    long n = TheEnv().ReadAt(from.Fd, out, kPageFlushSize, offset);
    if (n <= 0) {
      Fail(page, "read back", n < 0 ? errno : EIO);
      break;
    }
    offset += static_cast<uint64_t>(n);
    PageCommit(page, out + n);
  }
  PageWrite(page, {from.Buffer.data(), from.Length});
}

bool PublishPage(PageFile& page) {
  if (page.Failure.empty()) WriteAllWaiting(page);
  // Put in place while it is open: a file with no name is named from its
  // descriptor.
  if (page.Failure.empty() &&
      TheEnv().PublishFile(page.Fd, page.TempPath.c_str(), page.Path.c_str()) != 0) {
    Fail(page, "replace", errno);
  }
  if (page.Failure.empty()) page.TempPath.clear();
  if (page.Fd >= 0 && TheEnv().Close(page.Fd) != 0) Fail(page, "write", errno);
  page.Fd = -1;
  RemoveTemporary(page);
  Untrack(&page);
  return page.Failure.empty();
}

void DiscardPage(PageFile& page) {
  CloseQuietly(page);
  RemoveTemporary(page);
  Untrack(&page);
}

void DiscardOpenPages() {
  for (PageFile* file : g_open) {
    if (file) DiscardPage(*file);
  }
}

}  // namespace zv
