// The web page made on a thread of its own: the same bytes as the page
// writer makes when called directly, with a thread or without one; an
// ending that stops the thread before the page is removed; and what the
// thread throws raised on the copy's side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

#include "errors/ending.h"
#include "host/env.h"
#include "html/page_feed.h"
#include "html/page_file.h"
#include "html/page_writer.h"
#include "../support/unit_support.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr ClockReading kNow = {2026, 12, 21, 20, 5, 0, 0};

// Lines enough for several of the feed's chunks, each ended by CR LF:
// entries and continuation lines, box drawing, markup and colour.
std::string ManyLines() {
  std::string lines;
  for (int i = 0; lines.size() < 4 * kFeedChunkSize; ++i) {
    lines += "FILE" + std::to_string(i) + ".ZIP  12345  <a&b> \xc9\xcd\xbb\r\n";
    if (i % 3 == 0) lines += "            \x1b[1;33mmore\x1b[0m \"text\"\r\n";
  }
  return lines;
}

// Each test runs in a fresh directory of its own, which is the current one.
class PageFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEnv(PosixEnv());
    std::string pattern = (fs::temp_directory_path() / "zorvane-feed-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    InstallEnv(PosixEnv());
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void StartFed(PageWriter& page, PageFeed& feed, const char* path) {
    StartPage(page, path, "BOARD", "INFO", kNow);
    StartPageFeed(feed, page);
  }

  void FeedBoard(PageFeed& feed) {
    FeedArea(feed, "Uploads <new> & \"old\"   ");
    // In pieces of whole lines, as the copy hands them over, so that the
    // chunks go round and the copy waits for the page's thread.
    for (size_t at = 0; at < lines_.size();) {
      size_t end = std::min(lines_.find("\r\n", at + 5000), lines_.size() - 2) + 2;
      FeedLines(feed, lines_.data() + at, lines_.data() + end);
      at = end;
    }
    FeedLine(feed, "\x1b[31mred\x1b[0m alone");
    FeedAreaEnd(feed);
    FeedArea(feed, "   ");
    FeedLine(feed, "        a continuation first");
    FeedAreaEnd(feed);
  }

  fs::path dir_, previous_;
  std::string lines_ = ManyLines();
};

TEST_F(PageFeedTest, TheSamePageWithAThreadOrWithout) {
  PageWriter direct;
  StartPage(direct, "direct.html", "BOARD", "INFO", kNow);
  StartPageArea(direct, "Uploads <new> & \"old\"   ");
  AddPageLines(direct, lines_.data(), lines_.data() + lines_.size());
  AddPageLine(direct, "\x1b[31mred\x1b[0m alone");
  EndPageArea(direct);
  StartPageArea(direct, "   ");
  AddPageLine(direct, "        a continuation first");
  EndPageArea(direct);
  EndPage(direct, 2, 99, "BOARD", "INFO");
  ASSERT_TRUE(PublishPage(direct.Page));
  std::string expected = FileBytes("direct.html");

  for (bool threaded : {true, false}) {
    Env env = PosixEnv();
    if (!threaded) env.StartQuietThread = [](void (*)(void*), void*) { return std::thread(); };
    InstallEnv(env);
    PageWriter page;
    PageFeed feed;
    StartFed(page, feed, "fed.html");
    EXPECT_EQ(feed.Thread.joinable(), threaded);
    FeedBoard(feed);
    FinishPageFeed(feed);
    EXPECT_FALSE(feed.Thread.joinable());
    EndPage(page, 2, 99, "BOARD", "INFO");
    ASSERT_TRUE(PublishPage(page.Page));
    EXPECT_TRUE(FileBytes("fed.html") == expected) << "threaded " << threaded;
  }
}

TEST_F(PageFeedTest, AnEndingStopsTheThreadThenRemovesThePage) {
  Env env = PosixEnv();
  env.EndProcess = [](int status) { throw status; };
  env.WriteDiagnostic = [](const char*, size_t) {};
  InstallEnv(env);
  PageWriter page;
  PageFeed feed;
  StartFed(page, feed, "page.html");
  FeedBoard(feed);
  EXPECT_THROW(FinishRun(kStatusFailed, "fatal"), int);
  EXPECT_FALSE(feed.Thread.joinable());
  EXPECT_EQ(page.Page.Fd, -1);
  EXPECT_TRUE(fs::is_empty(dir_));  // no page, no temporary file
}

TEST_F(PageFeedTest, WhatThePageThreadThrowsIsRaisedByTheCopy) {
  Env env = PosixEnv();
  env.Write = [](int, const void*, size_t) -> long { throw std::bad_alloc(); };
  InstallEnv(env);
  PageWriter page;
  PageFeed feed;
  StartFed(page, feed, "page.html");
  EXPECT_THROW(
      {
        FeedBoard(feed);
        FinishPageFeed(feed);
      },
      std::bad_alloc);
  StopPageFeed(feed);
  EXPECT_FALSE(feed.Thread.joinable());
  DiscardPage(page.Contents);
  DiscardPage(page.Page);
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace zv
