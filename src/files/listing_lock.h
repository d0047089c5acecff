// The listing's lock: no other run writes the same listing at once. The lock
// outlives the listing's close, through the archive step.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/env.h"

namespace zv {

// Locks the opened listing (a regular file) unless this run holds its lock
// already; on failure closes fd and raises "Permission denied" when another
// run holds the lock.
void LockListing(int fd, const FileIdentity& identity, std::string_view path,
                 std::string_view hostPath);
// Why a run would be refused the listing's lock now: another process holds
// it, as the system's table of locks says, found without taking the lock.
// Empty when none holds it.
std::string LockHeldElsewhere(const FileIdentity& identity);
// The name of the lock on a listing's name (its directory's identity and its
// own name), which another run's archive step holds while it runs; empty
// when the directory cannot be found.
std::string ListingLockName(std::string_view hostPath);
// Who holds it (another run's archive step, or a stranger that a run does
// not honour), found without taking it.
NameHolder ListingNameHolder(std::string_view hostPath);
// Drops the lock on this file, if this run took one.
void LetGoOfLock(const FileIdentity& identity);
// Drops every lock this run took.
void ReleaseWriteLocks();
// The descriptors that hold the locks, for a child that is to keep them.
std::vector<int> LockKeepers();

}  // namespace zv
