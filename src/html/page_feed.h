// The web page made on a thread of its own, so that its markup and its writes
// overlap the listing's copy: the copy hands the page's part of each area (its
// name, its copied lines, its end) over in chunks, which the page's thread
// takes in order and passes to the page writer. At most kFeedChunks chunks
// are under way at once, so memory stays bounded; the copy waits for the
// page's thread only when all of them are. Where no thread can be started the
// chunks are taken as they are handed over.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "html/page_writer.h"

namespace zv {

constexpr size_t kFeedChunks = 3;
constexpr size_t kFeedChunkSize = size_t{256} * 1024;

struct FeedChunk {
  std::vector<char> Bytes;
  size_t Length = 0;
};

struct PageFeed {
  PageWriter* Page = nullptr;
  std::thread Thread;  // not joinable when the chunks are taken at once
  std::mutex Lock;
  std::condition_variable Changed;  // a chunk handed over or taken, or the end asked for
  FeedChunk Chunks[kFeedChunks];    // in turn: the one filled is Chunks[Handed % kFeedChunks]
  uint64_t Handed = 0;              // chunks handed over so far
  uint64_t Taken = 0;               // of those, passed to the page writer
  bool Ending = false;              // no chunk follows
  bool Dropping = false;            // the chunks not yet taken are dropped
  std::exception_ptr Thrown;        // what taking a chunk threw, for the copy to raise
};

// The page is started (StartPage) and untouched by the caller until the feed
// is finished or stopped.
void StartPageFeed(PageFeed& feed, PageWriter& page);
void FeedArea(PageFeed& feed, std::string_view areaName);
// Copied lines, each ended by CR LF, one after another.
void FeedLines(PageFeed& feed, const char* start, const char* end);
void FeedLine(PageFeed& feed, std::string_view line);
void FeedAreaEnd(PageFeed& feed);
// Waits until every chunk has gone to the page writer; the thread is gone
// then, and the page is the caller's again. What the page writer threw
// (std::bad_alloc) is raised here or by the hand-over after it.
void FinishPageFeed(PageFeed& feed);
// The same at a run's ending: the chunks not yet taken are dropped, and
// nothing more of the page is written once it returns.
void StopPageFeed(PageFeed& feed);

}  // namespace zv
