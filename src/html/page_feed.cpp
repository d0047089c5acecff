/*
 * Packs the page's areas and lines as tagged records into a ring of chunks, which a second thread
 * unpacks in the same order and replays as page writer calls. Handed and Taken only grow; their
 * difference, read under the lock, tells each side whether to wait. A chunk belongs to the copy
 * until Handed passes it, then to the page's thread until Taken does. StartPageFeed comes first,
 * then the Feed calls, then FinishPageFeed, which hands over the last, partly filled chunk, or
 * StopPageFeed, which does not.
 */
#include "html/page_feed.h"

#include <algorithm>
#include <cstring>

#include "errors/ending.h"
#include "host/env.h"
#include "html/page_file.h"

namespace zv {
namespace {

// A chunk holds records one after another: the kind, the size of what
// follows, and that many bytes.
enum class Record : char { Area, Lines, Line, AreaEnd };
constexpr size_t kRecordHead = 1 + sizeof(size_t);

// The feed a run ending now must stop before its page is removed.
PageFeed* g_feeding = nullptr;

void StopThenDiscard() {
  if (g_feeding) StopPageFeed(*g_feeding);
  DiscardOpenPages();
}

void TakeChunk(PageWriter& page, const FeedChunk& chunk) {
  const char* p = chunk.Bytes.data();
  const char* end = p + chunk.Length;
  while (p < end) {
    auto kind = static_cast<Record>(*p);
    size_t size;
    std::memcpy(&size, p + 1, sizeof size);
    const char* bytes = p + kRecordHead;
    // Moved past the record before the switch, so that p also serves as the end of the bytes in
    // the Lines case.
    p = bytes + size;
    switch (kind) {
      case Record::Area:
        StartPageArea(page, {bytes, size});
        break;
      case Record::Lines:
        AddPageLines(page, bytes, p);
        break;
      case Record::Line:
        AddPageLine(page, {bytes, size});
        break;
      case Record::AreaEnd:
        EndPageArea(page);
        break;
    }
  }
}

// After a chunk that threw (out of memory), the chunks are counted as taken
// unread, and the copy raises what was thrown at its next hand-over.
void TakeChunks(void* argument) {
  PageFeed& feed = *static_cast<PageFeed*>(argument);
  std::unique_lock<std::mutex> lock(feed.Lock);
  for (;;) {
    feed.Changed.wait(lock, [&] { return feed.Ending || feed.Taken < feed.Handed; });
    // With Ending set but not Dropping, the loop goes on until Taken reaches Handed, so chunks
    // already handed over are still written.
    if (feed.Dropping || feed.Taken == feed.Handed) return;
    const FeedChunk& chunk = feed.Chunks[feed.Taken % kFeedChunks];
    bool skip = feed.Thrown != nullptr;
    // The page writer runs unlocked, so the copy can fill another chunk meanwhile; this one stays
    // untouched because Taken has not passed it.
    lock.unlock();
    std::exception_ptr thrown;
    if (!skip) {
      try {
        TakeChunk(*feed.Page, chunk);
      } catch (...) {
        thrown = std::current_exception();
      }
    }
    lock.lock();
    if (thrown) feed.Thrown = thrown;
    ++feed.Taken;
    feed.Changed.notify_one();
  }
}

FeedChunk& Filling(PageFeed& feed) { return feed.Chunks[feed.Handed % kFeedChunks]; }

// The chunk filled goes to the page's thread, and the next one is waited for.
void HandOver(PageFeed& feed) {
  FeedChunk& chunk = Filling(feed);
  if (chunk.Length == 0) return;
  if (!feed.Thread.joinable()) {
    TakeChunk(*feed.Page, chunk);
    chunk.Length = 0;
    return;
  }
  std::unique_lock<std::mutex> lock(feed.Lock);
  ++feed.Handed;
  feed.Changed.notify_one();
  // The next slot may still be unread: with Handed 3 and Taken 0 it is Chunks[0], so the copy
  // waits until Taken is 1 before clearing its Length.
  feed.Changed.wait(lock, [&] { return feed.Handed - feed.Taken < kFeedChunks; });
  Filling(feed).Length = 0;
  if (feed.Thrown) std::rethrow_exception(feed.Thrown);
}

void Put(PageFeed& feed, Record kind, const char* bytes, size_t size) {
  size_t need = kRecordHead + size;
  // A chunk's first use finds Bytes empty, so it gets its size here. Records are never split: one
  // that needs more than kFeedChunkSize, head included, gets a chunk grown to fit it.
  if (Filling(feed).Length + need > Filling(feed).Bytes.size()) {
    HandOver(feed);
    FeedChunk& next = Filling(feed);
    if (next.Bytes.size() < need) next.Bytes.resize(std::max(need, kFeedChunkSize));
  }
  FeedChunk& chunk = Filling(feed);
  char* out = chunk.Bytes.data() + chunk.Length;
  *out = static_cast<char>(kind);
  std::memcpy(out + 1, &size, sizeof size);
  if (size > 0) std::memcpy(out + kRecordHead, bytes, size);
  chunk.Length += need;
}

void EndThread(PageFeed& feed, bool drop) {
  if (feed.Thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(feed.Lock);
      feed.Ending = true;
      feed.Dropping = drop;
    }
    feed.Changed.notify_one();
    feed.Thread.join();
  }
  g_feeding = nullptr;
}

}  // namespace

void StartPageFeed(PageFeed& feed, PageWriter& page) {
  feed.Page = &page;
  feed.Thread = TheEnv().StartQuietThread(TakeChunks, &feed);
  g_feeding = &feed;
  SetEndingCleanup(StopThenDiscard);
}

void FeedArea(PageFeed& feed, std::string_view areaName) {
  Put(feed, Record::Area, areaName.data(), areaName.size());
}

void FeedLines(PageFeed& feed, const char* start, const char* end) {
  Put(feed, Record::Lines, start, static_cast<size_t>(end - start));
}

void FeedLine(PageFeed& feed, std::string_view line) {
  Put(feed, Record::Line, line.data(), line.size());
}

void FeedAreaEnd(PageFeed& feed) { Put(feed, Record::AreaEnd, nullptr, 0); }

void FinishPageFeed(PageFeed& feed) {
  HandOver(feed);
  EndThread(feed, false);
  if (feed.Thrown) std::rethrow_exception(feed.Thrown);
}

void StopPageFeed(PageFeed& feed) { EndThread(feed, true); }

}  // namespace zv
