// DOS paths on the host: drive letters, backslashes and names whose case
// differs from the disk, on real directory trees in a scratch directory. The
// environment and the directory reads go through a test double that counts.
#include "files/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../support/unit_support.h"
#include "base/run_error.h"
#include "files/data_reader.h"
#include "files/file_table.h"
#include "files/line_reader.h"
#include "files/listing_guard.h"
#include "files/listing_lock.h"
#include "files/text_writer.h"
#include "host/env.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> g_variables;  // the environment the program sees
std::vector<std::string> g_directoriesRead;      // every ListDirectory call, in order
int g_pathLookups = 0;                           // IdentityOfPath calls
int g_listFailure = 0;                           // when set, ListDirectory fails with this errno

const char* FakeGetEnvironment(const char* name) {
  auto found = g_variables.find(name);
  return found == g_variables.end() ? nullptr : found->second.c_str();
}

bool CountingListDirectory(const char* path, std::vector<std::string>* names) {
  g_directoriesRead.push_back(path);
  if (g_listFailure != 0) {
    errno = g_listFailure;
    return false;
  }
  return PosixEnv().ListDirectory(path, names);
}

bool CountingIdentityOfPath(const char* path, FileIdentity* identity) {
  ++g_pathLookups;
  return PosixEnv().IdentityOfPath(path, identity);
}

// Every file and directory under the scratch directory, sorted.
std::vector<std::string> Tree() {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    entries.push_back(entry.path().lexically_relative(".").string() +
                      (entry.is_directory() ? "/" : ""));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Each test runs in a fresh directory of its own, which is the current one,
// holding a DOS board tree copied with lower-case names.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Env env = PosixEnv();
    env.GetEnvironment = FakeGetEnvironment;
    env.ListDirectory = CountingListDirectory;
    env.IdentityOfPath = CountingIdentityOfPath;
    InstallEnv(env);
    ForgetDirectories();
    g_variables = {{"DOS_DRIVE_C", "c"}};
    g_listFailure = 0;

    std::string pattern = (fs::temp_directory_path() / "zorvane-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    for (const char* file :
         {"c/tribbs/files/games/files.lst", "c/tribbs/mwork/farea.dat", "both/games/files.lst",
          "both/FILES.LST", "both/files.lst", "d\xe9j\xe0/files.lst"}) {
      Put(file, std::string("list ") + file + "\r\n");
    }
    for (const char* directory : {"both/Games", "both/gAmes", "c/tribbs/empty"}) {
      fs::create_directories(directory);
    }
    g_directoriesRead.clear();
    g_pathLookups = 0;
  }
  void TearDown() override {
    AbandonAllFiles();
    ForgetDirectories();
    InstallEnv(PosixEnv());
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void Put(const fs::path& name, const std::string& bytes) {
    fs::create_directories(name.parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static std::string FirstLine(std::string_view path) {
    File& file = OpenTextForReading(path, kFileListRole);
    std::string line;
    ReadLine(file, line);
    CloseFile(file);
    return line;
  }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(PathsTest, HostPathMapsDriveLettersAndBackslashes) {
  g_variables = {{"DOS_DRIVE_C", "/srv/bbs/c"}, {"DOS_DRIVE_D", "/srv/d/"},
                 {"DOS_DRIVE_R", "/"},          {"DOS_DRIVE_E", ""},
                 {"DOS_DRIVE_f", "/lower"},     {"DOS_DRIVE_G", "board\\g"}};
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"FILES\\GAMES\\FILES.LST", "FILES/GAMES/FILES.LST"},
      {"/srv/bbs/files.lst", "/srv/bbs/files.lst"},
      {"\\TRIBBS\\FILES.LST", "/TRIBBS/FILES.LST"},
      {"C:\\TRIBBS\\FILES.LST", "/srv/bbs/c/TRIBBS/FILES.LST"},
      {"c:\\tribbs\\files.lst", "/srv/bbs/c/tribbs/files.lst"},  // either case of the letter
      {"C:/TRIBBS", "/srv/bbs/c/TRIBBS"},
      {"C:", "/srv/bbs/c/"},  // the drive's root
      {"C:\\", "/srv/bbs/c/"},
      {"C:FILES.LST", "/srv/bbs/c/FILES.LST"},
      {"D:\\X", "/srv/d/X"},  // one separator, however the variable ends
      {"R:\\X", "/X"},
      {"R:", "/"},
      {"E:\\X", "E:/X"},        // empty variable: unmapped
      {"F:\\X", "F:/X"},        // only the upper-case variable counts
      {"H:\\X", "H:/X"},        // unset: left as it stands
      {"G:\\X", "board\\g/X"},  // the variable is a host directory, taken as given
      {"1:\\X", "1:/X"},
      {"FILES\\C:\\X", "FILES/C:/X"},  // a drive only at the start
      {"C", "C"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
  }
  EXPECT_TRUE(g_directoriesRead.empty());
  EXPECT_EQ(g_pathLookups, 0) << "HostPath never touches the disk";
}

// Which drive a path leaves unmapped, and which host paths become one file
// once created (the case rule finds either spelling then).
TEST_F(PathsTest, UnmappedDrivesAndNamesThatMeetOnceCreated) {
  g_variables = {{"DOS_DRIVE_C", "/srv/c"}, {"DOS_DRIVE_E", ""}, {"DOS_DRIVE_f", "/lower"}};
  const std::pair<const char*, char> drives[] = {
      {"C:\\X", '\0'}, {"c:\\x", '\0'},     {"N:\\FILES", 'N'}, {"n:", 'N'}, {"E:\\X", 'E'},
      {"F:\\X", 'F'},  {"FILES\\N:", '\0'}, {"1:\\X", '\0'},    {"N", '\0'}, {"", '\0'},
  };
  for (const auto& [dos, letter] : drives) EXPECT_EQ(UnmappedDrive(dos), letter) << dos;

  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"PUB/ALLFILES.TXT", "PUB/allfiles.txt", true},
      {"ALLFILES.TXT", "allfiles.txt", true},
      {"PUB/ALLFILES.TXT", "pub/ALLFILES.TXT", false},  // directories are compared as spelled
      {"PUB/A.TXT", "PUB/B.TXT", false},
      {"A.TXT", "PUB/A.TXT", false},
      {"PUB/\xc4.TXT", "PUB/\xe4.TXT", false},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_EQ(SameFileOnceCreated(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(PathsTest, MatchCaseFindsEachMissingComponent) {
  g_variables = {{"DOS_DRIVE_C", "c"}, {"DOS_DRIVE_U", "C"}, {"DOS_DRIVE_M", "missing"}};
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"C:\\TRIBBS\\FILES\\GAMES\\FILES.LST", "c/tribbs/files/games/files.lst"},
      {"c:\\TriBBS\\mwork\\FAREA.DAT", "c/tribbs/mwork/farea.dat"},
      {"c/tribbs/files/games/files.lst", "c/tribbs/files/games/files.lst"},
      {"C\\TRIBBS\\MWORK", "c/tribbs/mwork"},  // a host path is matched as well
      {".\\C\\TRIBBS", "./c/tribbs"},
      {"C\\TRIBBS\\..\\TRIBBS\\MWORK\\", "c/tribbs/../tribbs/mwork/"},
      {"C:", "c/"},
      // A new file keeps its spelling; its directories are matched.
      {"C:\\TRIBBS\\FILES\\GAMES\\ALLFILES.TXT", "c/tribbs/files/games/ALLFILES.TXT"},
      // At the first component that matches nothing the rest stays as spelled.
      {"C:\\TRIBBS\\NEWUP\\FILES\\FILES.LST", "c/tribbs/NEWUP/FILES/FILES.LST"},
      {"C:\\TRIBBS\\FILES\\GAMES\\FILES.LST\\X", "c/tribbs/files/games/files.lst/X"},
      // Several entries match: the first in byte order, whatever it holds.
      {"BOTH\\GAMES\\FILES.LST", "both/Games/FILES.LST"},
      // The spelling given wins over an entry earlier in byte order.
      {"BOTH\\files.lst", "both/files.lst"},
      {"BOTH\\Files.Lst", "both/FILES.LST"},
      // Only ASCII letters have a case.
      {"D\xc9J\xc0\\FILES.LST", "D\xc9J\xc0/FILES.LST"},
      {"d\xe9j\xe0\\FILES.LST", "d\xe9j\xe0/files.lst"},
      // The drive's directory is taken as given, never matched.
      {"U:\\TRIBBS", "C/TRIBBS"},
      {"M:\\X\\FILES.LST", "missing/X/FILES.LST"},
      {"Q:\\TRIBBS", "Q:/TRIBBS"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchCase(c.dos), c.host) << c.dos;
  }
  // An absolute host path is matched from the root down.
  std::string upper = dir_.string() + "/C/TRIBBS/MWORK/FAREA.DAT";
  EXPECT_EQ(MatchCase(upper), dir_.string() + "/c/tribbs/mwork/farea.dat");
}

TEST_F(PathsTest, ExactSpellingsCostNothingAndEachDirectoryIsReadOnce) {
  // As spelled: one open, no lookup, no directory read.
  EXPECT_EQ(FirstLine("c\\tribbs\\files\\games\\files.lst"), "list c/tribbs/files/games/files.lst");
  EXPECT_EQ(MatchCase("c/tribbs/mwork/farea.dat"), "c/tribbs/mwork/farea.dat");
  EXPECT_TRUE(g_directoriesRead.empty());
  g_pathLookups = 0;
  EXPECT_EQ(FirstLine("c/tribbs/files/games/files.lst"), "list c/tribbs/files/games/files.lst");
  EXPECT_EQ(g_pathLookups, 0);

  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(FirstLine("C:\\TRIBBS\\FILES\\GAMES\\FILES.LST"),
              "list c/tribbs/files/games/files.lst");
    EXPECT_EQ(ErrorOf([] { FirstLine("C:\\TRIBBS\\FILES\\GAMES\\OTHER.LST"); }), kFileNotFound);
    EXPECT_EQ(ErrorOf([] { FirstLine("C:\\TRIBBS\\NOPE\\FILES.LST"); }), kPathNotFound);
  }
  std::vector<std::string> once = {"c", "c/tribbs", "c/tribbs/files", "c/tribbs/files/games"};
  EXPECT_EQ(g_directoriesRead, once);

  // A directory that cannot be read is tried once too.
  g_variables["DOS_DRIVE_M"] = "missing";
  g_directoriesRead.clear();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ErrorOf([] { FirstLine("M:\\FILES.LST"); }), kPathNotFound);
  }
  EXPECT_EQ(g_directoriesRead, std::vector<std::string>{"missing"});

  ForgetDirectories();
  g_directoriesRead.clear();
  EXPECT_EQ(FirstLine("C:\\TRIBBS\\FILES\\GAMES\\FILES.LST"),
            "list c/tribbs/files/games/files.lst");
  EXPECT_EQ(g_directoriesRead, once);
}

TEST_F(PathsTest, TheListingRewritesItsFileInAnotherCase) {
  Put("c/tribbs/allfiles.txt", "old listing, longer than the new one\r\n");
  File& listing = OpenTextForWriting("C:\\TRIBBS\\ALLFILES.TXT");
  WriteText(listing, "new");
  WriteLineEnd(listing);
  CloseFile(listing);
  EXPECT_EQ(FileBytes("c/tribbs/allfiles.txt"), "new\r\n");
  EXPECT_FALSE(fs::exists("c/tribbs/ALLFILES.TXT"));

  // A new file keeps the spelling given, in the matched directory.
  File& fresh = OpenTextForWriting("C:\\TRIBBS\\FILES\\GAMES\\NewList.Txt");
  CloseFile(fresh);
  EXPECT_TRUE(fs::is_regular_file("c/tribbs/files/games/NewList.Txt"));
}

// The directory cache knows the files this run creates: a later spelling in
// another case finds them instead of making a second file beside them.
TEST_F(PathsTest, FilesCreatedThisRunAreFoundInAnotherCase) {
  File& data = OpenOrCreateDataForReading("C:\\TRIBBS\\EMPTY\\FAREA.DAT");
  EXPECT_TRUE(fs::is_regular_file("c/tribbs/empty/FAREA.DAT"));
  EXPECT_EQ(ErrorOf([] { OpenTextForWriting("c:\\tribbs\\empty\\farea.dat"); }), kFileAlreadyOpen);
  CloseFile(data);

  File& listing = OpenTextForWriting("C:\\TRIBBS\\FILES\\ALLFILES.TXT");
  WriteText(listing, "listing");
  CloseFile(listing);
  EXPECT_EQ(FirstLine("c:\\tribbs\\files\\allfiles.txt"), "listing");
  EXPECT_EQ(Tree(),
            (std::vector<std::string>{
                "both/", "both/FILES.LST", "both/Games/", "both/files.lst", "both/gAmes/",
                "both/games/", "both/games/files.lst", "c/", "c/tribbs/", "c/tribbs/empty/",
                "c/tribbs/empty/FAREA.DAT", "c/tribbs/files/", "c/tribbs/files/ALLFILES.TXT",
                "c/tribbs/files/games/", "c/tribbs/files/games/files.lst", "c/tribbs/mwork/",
                "c/tribbs/mwork/farea.dat", "d\xe9j\xe0/", "d\xe9j\xe0/files.lst"}));
}

// Bad input ends as a missing file does, and creates nothing anywhere.
TEST_F(PathsTest, BadInputEndsAsAMissingFile) {
  g_variables["DOS_DRIVE_M"] = "missing";
  g_variables["DOS_DRIVE_U"] = "C";  // the case of the drive's directory is wrong
  const std::vector<std::string> before = Tree();
  struct Case {
    const char* name;
    const char* path;
    int reading;  // OpenTextForReading
    int writing;  // OpenTextForWriting
  } cases[] = {
      {"drive variable naming a missing directory", "M:\\ALLFILES.TXT", kPathNotFound,
       kPathNotFound},
      {"the drive's directory in another case", "U:\\TRIBBS\\ALLFILES.TXT", kPathNotFound,
       kPathNotFound},
      {"a file where a directory is expected", "C:\\TRIBBS\\FILES\\GAMES\\FILES.LST\\ALLFILES.TXT",
       kPathNotFound, kPathNotFound},
      {"a missing directory in the middle", "C:\\TRIBBS\\NEWUP\\ALLFILES.TXT", kPathNotFound,
       kPathNotFound},
      // A directory is no file: it can be neither read nor written as one.
      {"a path of only the drive", "C:", kFileNotFound, kPathFileAccessError},
      {"the drive's root", "C:\\", kFileNotFound, kPathFileAccessError},
      {"a path of only a missing drive", "M:", kPathNotFound, kPathFileAccessError},
      {"an unmapped drive", "Q:\\TRIBBS\\ALLFILES.TXT", kPathNotFound, kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { OpenTextForReading(c.path, kFileListRole); }), c.reading) << c.name;
    EXPECT_EQ(ErrorOf([&] { OpenDataForReading(c.path); }), c.reading) << c.name;
    EXPECT_EQ(ErrorOf([&] { OpenTextForWriting(c.path); }), c.writing) << c.name;
  }
  for (const char* data :
       {"M:\\MWORK\\FAREA.DAT", "C:\\TRIBBS\\FILES\\GAMES\\FILES.LST\\FAREA.DAT"}) {
    EXPECT_EQ(ErrorOf([&] { OpenOrCreateDataForReading(data); }), kPathNotFound) << data;
  }
  EXPECT_EQ(Tree(), before);
}

TEST_F(PathsTest, TwoNamesDifferingOnlyInCaseUseTheFirstInByteOrder) {
  // both/Games, both/gAmes and both/games: only the last holds a list, and
  // the first in byte order is the one used, so the list is missing.
  EXPECT_EQ(ErrorOf([] { FirstLine("BOTH\\GAMES\\FILES.LST"); }), kFileNotFound);
  EXPECT_EQ(FirstLine("BOTH\\games\\FILES.LST"), "list both/games/files.lst");
  Put("both/Games/files.lst", "in Games\r\n");
  ForgetDirectories();
  EXPECT_EQ(FirstLine("BOTH\\GAMES\\FILES.LST"), "in Games");

  // A created file goes to that same directory and nowhere else.
  CloseFile(OpenTextForWriting("BOTH\\GAMES\\ALLFILES.TXT"));
  EXPECT_TRUE(fs::exists("both/Games/ALLFILES.TXT"));
  EXPECT_FALSE(fs::exists("both/games/ALLFILES.TXT"));
  EXPECT_FALSE(fs::exists("both/gAmes/ALLFILES.TXT"));
}

// A directory read that fails leaves the error of the open itself.
TEST_F(PathsTest, AnUnreadableDirectoryEndsAsAMissingFile) {
  g_listFailure = EACCES;
  EXPECT_EQ(ErrorOf([] { FirstLine("c/tribbs/files/games/OTHER.LST"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([] { FirstLine("c/tribbs/NOPE/FILES.LST"); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([] { OpenDataForReading("c/tribbs/files/games/FILES.LST\\X"); }),
            kPathNotFound);
  EXPECT_FALSE(g_directoriesRead.empty());
}

}  // namespace
}  // namespace zv
