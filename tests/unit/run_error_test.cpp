// Run-time error numbers: what a failed system call becomes, and the message
// of each number.
#include "base/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace zv {
namespace {

// The number depends on the operation as well as on errno: ENOENT gives three different numbers
// over its four operations, while ENOSPC gives kDiskFull for both Write and Close. The names can
// mislead: EACCES and EPERM become kPathFileAccessError, and kPermissionDenied is what EBUSY and
// EAGAIN become.
TEST(RunError, ErrnoMapsToTheProgramsErrors) {
  using Op = FileOperation;
  struct Case {
    int err;
    Op operation;
    int number;
  } cases[] = {
      // A missing name: the file when reading, its directory when creating.
      {ENOENT, Op::OpenForReading, kFileNotFound},
      {ENOENT, Op::OpenForWriting, kPathNotFound},
      {ENOENT, Op::Read, kPathFileAccessError},
      {ENOENT, Op::Write, kPathFileAccessError},
      {ENOTDIR, Op::OpenForReading, kPathNotFound},
      {ENOTDIR, Op::OpenForWriting, kPathNotFound},
      {ENOSPC, Op::Write, kDiskFull},
      {ENOSPC, Op::Close, kDiskFull},
      {EDQUOT, Op::Write, kDiskFull},
      {EDQUOT, Op::OpenForWriting, kDiskFull},
      {EMFILE, Op::OpenForReading, kTooManyFiles},
      {ENFILE, Op::OpenForWriting, kTooManyFiles},
      {EACCES, Op::OpenForReading, kPathFileAccessError},
      {EACCES, Op::OpenForWriting, kPathFileAccessError},
      {EPERM, Op::OpenForWriting, kPathFileAccessError},
      {EROFS, Op::OpenForWriting, kPathFileAccessError},
      {EISDIR, Op::OpenForWriting, kPathFileAccessError},
      {EIO, Op::Read, kPathFileAccessError},
      {EIO, Op::Write, kPathFileAccessError},
      {EBUSY, Op::OpenForWriting, kPermissionDenied},
      {EAGAIN, Op::Read, kPermissionDenied},
      {ENOMEM, Op::OpenForReading, kOutOfMemory},
  };
  for (const Case& c : cases) {
    // The streamed text is built only when the comparison fails. It identifies the row, since the
    // mismatch alone would show just two numbers.
    EXPECT_EQ(ErrorFromErrno(c.err, c.operation), c.number)
        << std::strerror(c.err) << ", operation " << static_cast<int>(c.operation);
  }
}

// The numbers are literals, not the named constants used above, so the table ties each value
// itself to its text.
TEST(RunError, MessagesOfTheErrorTable) {
  struct Case {
    int number;
    const char* message;
  } cases[] = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {14, "Out of string space"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {55, "File already open"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {67, "Too many files"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const Case& c : cases) {
    // Compares characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(ErrorMessage(c.number), c.message) << c.number;
    try {
      Raise(c.number);
      // Reached only if Raise comes back without throwing. ADD_FAILURE records that and carries
      // on, so the remaining numbers are still checked.
      ADD_FAILURE() << "Raise returned for " << c.number;
    } catch (const RunError& error) {
      EXPECT_EQ(error.Number, c.number);
      EXPECT_EQ(error.Message, c.message);
    }
  }
}

}  // namespace
}  // namespace zv
