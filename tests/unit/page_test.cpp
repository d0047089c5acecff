// The web page's pieces: a copied line's markup (escape sequences of every
// kind), and the page's file when the system names the temporary file or
// refuses a write.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "html/page_file.h"
#include "html/page_markup.h"
#include "host/env.h"

namespace zv {
namespace {

using namespace std::string_literals;

// The buffer is first sized for the longest markup the line could need, then cut back to the end
// pointer that MarkUpLine returns. `colour` is read and updated, so a caller passing the same
// state again continues in the colour the last line left.
std::string Markup(std::string_view line, SgrState& colour) {
  std::string out(PageRoomFor(line.size()), '\0');
  char* end = MarkUpLine(line, colour, out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

// The classes hold palette numbers in which red is 4 and blue is 1, the reverse of the escape
// codes. So 1;34;47 gives f9 b7: blue 34 becomes 1, bold adds 8, and white 47 stays 7. Palette
// index 200 leaves the colour as it was, so x and y share one span.
TEST(PageMarkup, EscapeSequences) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: the b
  // following \x07 would otherwise become part of the escape.
  struct Case {
    std::string line;
    std::string page;
  } cases[] = {
      {"plain & <b> \"q\" 'a'", "plain &amp; &lt;b&gt; \"q\" 'a'"},
      {"\xb0\xdb\x01\x1a\x7f\xff|", "\u2591\u2588\u263a\u2192\u2302\u00a0|"},
      {"\x1b[1mbold\x1b[22m grey", "<span class=\"f15\">bold</span> grey"},
      {"\x1b[1;34;47mx", "<span class=\"f9 b7\">x</span>"},
      {"\x1b[94;101mx\x1b[39;49my", "<span class=\"f9 b12\">x</span>y"},
      {"\x1b[7mrev\x1b[27m", "<span class=\"f0 b7\">rev</span>"},
      {"\x1b[38;5;3mx\x1b[38;5;200my", "<span class=\"f6\">xy</span>"},
      {"\x1b[38;2;1;2;3;32mx", "<span class=\"f2\">x</span>"},
      {"\x1b[31m\x1b[0m", ""},  // nothing shown, no span
      {"a\x1b[2Jb\x1b[10;20Hc\x1b[?25ld", "abcd"},
      {"a\x1b]0;title\x07" "b\x1b]2;t\x1b\\c", "abc"},
      {"a\x1b" "7b\x1b(Bc", "abc"},
      {"a\x1b[31", "a"},  // broken off by the line's end
      {"end\x1b", "end"},
      {"\x1b[3\x01x", "\u263ax"},  // broken off by a byte that cannot stand in it
      {"\x1b[31;4:1m\x1b[>5mx", "<span class=\"f4\">x</span>"},
      {"\x1b[38:5:10mx", "<span class=\"f10\">x</span>"},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, since several lines end with a colour still set.
    SgrState colour;
    EXPECT_EQ(Markup(c.line, colour), c.page) << c.line;
  }
}

// A span is closed at the end of its line and opened again on the next. The last line resets the
// colour before any text, so no empty green span comes first.
TEST(PageMarkup, ColourCarriesToTheNextLineInASpanOfItsOwn) {
  SgrState colour;
  EXPECT_EQ(Markup("\x1b[32mgreen", colour), "<span class=\"f2\">green</span>");
  EXPECT_EQ(Markup("still", colour), "<span class=\"f2\">still</span>");
  EXPECT_EQ(Markup("\x1b[mgrey", colour), "grey");
}

TEST(PageMarkup, WorstCaseFitsItsRoom) {
  std::string line;
  // Each pair of pieces, 11 and 4 bytes long, opens and closes a span, and each & grows to five
  // bytes.
  for (int i = 0; i < 1000; ++i) line += i % 2 ? "\x1b[m&"s : "\x1b[1;47;33m&"s;
  SgrState colour;
  EXPECT_LE(Markup(line, colour).size(), PageRoomFor(line.size()));
  std::string three(999, '\0');
  for (size_t i = 0; i < three.size(); i += 3) three.replace(i, 3, i % 2 ? "\x1b[m" : "\x1b[1m");
  EXPECT_LE(Markup(three + "x", colour).size(), PageRoomFor(three.size() + 1));
}

// PageText drops the escape sequences but still escapes markup and converts the box drawing byte.
TEST(PageMarkup, BoardTextHasNoColour) {
  EXPECT_EQ(PageText("A&B \x1b[31m<red>\x1b[0m \xc9"), "A&amp;B &lt;red&gt; \u2554");
}

// A host whose file system names temporary files, with writes that fail on
// demand, and what the page file asked of it.
struct FakeHost {
  // Writes are not recorded, so the expected lists do not depend on how the page's bytes are
  // grouped into writes.
  std::vector<std::string> Calls;
  long WriteRoom = 1 << 30;  // bytes a write may take before the disk is full
};
// Global because the lambdas put into the Env capture nothing; SetUp resets it for each test.
FakeHost g_host;

class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = FakeHost{};
    Env env = PosixEnv();
    // No file is opened and 42 is a made-up descriptor, so every call that would use it has to be
    // replaced below.
    env.CreateTempFile = [](const char* beside, std::string* tempPath) {
      *tempPath = std::string(beside) + ".tmp";
      g_host.Calls.push_back("create " + *tempPath);
      return 42;
    };
    env.Write = [](int, const void*, size_t size) -> long {
      if (g_host.WriteRoom <= 0) {
        errno = ENOSPC;
        return -1;
      }
      // The write that reaches the limit is cut short and succeeds; only the next one fails with
      // ENOSPC. With 100000 bytes of room, a write of 150000 returns 100000.
      long n = std::min(static_cast<long>(size), g_host.WriteRoom);
      g_host.WriteRoom -= n;
      return n;
    };
    env.PublishFile = [](int fd, const char* tempPath, const char* hostPath) {
      g_host.Calls.push_back("publish " + std::to_string(fd) + " " + tempPath + " " + hostPath);
      return 0;
    };
    env.RemoveTempFile = [](const char* hostPath) {
      g_host.Calls.push_back("remove " + std::string(hostPath));
      return 0;
    };
    env.Close = [](int fd) {
      g_host.Calls.push_back("close " + std::to_string(fd));
      return 0;
    };
    InstallEnv(env);
  }
  void TearDown() override { InstallEnv(PosixEnv()); }
};

TEST_F(PageFileTest, ANamedTemporaryFileIsRenamedWhenComplete) {
  PageFile page;
  CreatePageFile(page, "www/page.html");
  PageWrite(page, "<!DOCTYPE html>");
  EXPECT_TRUE(PublishPage(page));
  // Publishing comes before closing because it is handed the descriptor as well as both names.
  EXPECT_EQ(g_host.Calls, (std::vector<std::string>{"create www/page.html.tmp",
                                                    "publish 42 www/page.html.tmp www/page.html",
                                                    "close 42"}));
}

TEST_F(PageFileTest, AFullDiskRemovesTheTemporaryFile) {
  // Room for three of the five blocks below. The failure shows in PublishPage's result and in
  // Failure, and the temporary file is closed and removed without a publish call.
  g_host.WriteRoom = 300000;
  PageFile page;
  CreatePageFile(page, "page.html");
  std::string block(100000, 'x');
  for (int i = 0; i < 5; ++i) PageWrite(page, block);
  EXPECT_FALSE(PublishPage(page));
  EXPECT_EQ(page.Failure, "cannot write the web page \"page.html\": No space left on device");
  EXPECT_EQ(g_host.Calls, (std::vector<std::string>{"create page.html.tmp", "close 42",
                                                    "remove page.html.tmp"}));
}

TEST_F(PageFileTest, AnEndingRemovesAPageLeftOpen) {
  PageFile page;
  CreatePageFile(page, "page.html");
  PageWrite(page, "half");
  // The call is not told which page to discard, so a created page has to be on record until it is
  // published or discarded.
  DiscardOpenPages();
  EXPECT_EQ(g_host.Calls,
            (std::vector<std::string>{"create page.html.tmp", "close 42", "remove page.html.tmp"}));
  DiscardOpenPages();  // nothing is left to discard
  EXPECT_EQ(g_host.Calls.size(), 3u);
}

}  // namespace
}  // namespace zv
