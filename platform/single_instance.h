#pragma once
// Subsystem: the program entry.
// At most one running program per settings file, and per user session.
//
// Two programs that share one vimk.ini overwrite each other's totals at every save,
// whoever runs them (root and a user running the same copy each have a runtime
// directory of their own). So the entry takes two exclusive locks on lock files
// (flocks on POSIX) and keeps them for the life of the process; the system lets
// them go when the process ends, however it ends. Unlike a search for an existing window, two programs started at
// the same moment cannot both pass.
//
// - The settings lock: "<real file>.lock" beside the real vimk.ini (the file a
//   symbolic link vimk.ini ends at), in the directory where the saves happen. It
//   is created with mode 0600 and given the owner of that directory, so a later run
//   by that owner can open it while other users cannot open it to hold it.
// - The session lock, of a name the program gives: on POSIX a lock file of that name
//   in the user's runtime directory, when there is one that is safely the user's
//   (platform/linux/lock_file.h); one instance per user session, as the search for
//   the window meant. Without such a directory it is not taken: a lock in a place
//   another user controls is no lock. On Windows a named mutex of the session.
//
// A lock file that is there but cannot serve (a symbolic link, not a regular file,
// another user's, one that cannot be opened) is a failure, and the entry then
// refuses to start: it does not guess that no other instance runs.
// The one exception is a settings directory in which this user can make no file (one
// that is not the user's to write, or a read-only file system), when the lock file
// there is missing or not this user's to open: no save of this user's can happen
// there either, since a save writes a new file beside vimk.ini, so this program
// cannot overwrite anyone's totals, and it runs on the session lock alone.
//
// What ordinary life leaves on a lock file is no failure: a second name (a backup
// made with `cp -al`), or a mode open to others (closed again where the file
// system keeps modes; FAT, exFAT, NTFS and CIFS mounts show one mode for every
// file). Only a running instance holding the lock keeps a start out.
//
// No lock is made beside a settings file that is there and is not a regular file
// (a link to /dev/zero would put "/dev/zero.lock" in /dev): the start is refused.
//
// POSIX: a run as root (effective uid 0) refuses to start, before it writes
// anything, unless every directory on the way to the real vimk.ini, links and
// their targets included, is root's and writable by root alone (platform/linux/
// root_run.h): root never writes through a link, nor into a folder, that another
// user could have planted or could change.
//
// What went wrong is told as an errno or a Problem; the words for the user are the
// program's (app/program_instance.h).
//
// Main thread, before anything else.

#include <string>
#include <utility>

namespace platform {

// One attempt on one lock file.
struct LockFileAttempt {
    enum class Outcome {
        taken,          // `fd` holds the lock
        held,           // another open file of it holds the lock: another instance runs
        unwritable_directory,  // this user can make no file in its directory, nor open the one there (`error`)
        failed,         // the file cannot serve as a lock (`error` or `problem`)
    };
    // Why a lock file cannot serve, where no errno says it.
    enum class Problem {
        none,                       // `error` says it
        symbolic_link,              // the lock file is a symbolic link
        not_regular_file,           // it is a directory, a fifo, a device
        other_users_file,           // it is another user's
        replaced,                   // another file took its name while it was being locked
        settings_not_regular_file,  // the settings file leads to no regular file, so no lock is made beside it
    };
    Outcome outcome = Outcome::failed;
    int fd = -1;
    std::string path;
    int error = 0;                     // errno of the failure, 0 when `problem` says it
    Problem problem = Problem::none;
};

// The building block: opens path (creating it with mode 0600, owned by the owner of
// its directory) without following a link and without waiting, checks that it is a
// regular file of this user or of the directory's owner, closes a file of this
// user's to others (mode 0600) where the file system keeps modes, and takes an
// exclusive lock on it without waiting.
LockFileAttempt TryExclusiveLock(const std::string& path);

// Where the settings lock of `settings_path` is: the file it ends at (after every
// link) with ".lock" added. Throws std::system_error when the links cannot be read.
std::string SettingsLockPath(const std::string& settings_path);

struct SingleInstance {
    enum class Outcome { first, another_running, failed };
    SingleInstance(Outcome o = Outcome::failed, LockFileAttempt f = {}, std::string r = {})
        : outcome(o), failure(std::move(f)), refusal(std::move(r)) {}
    Outcome outcome;
    LockFileAttempt failure;  // the lock that failed, when `failed`
    std::string refusal;      // when `failed` before any lock: the whole message to show
};

// Takes the session lock called `session_lock_name` (a name, never a path: no name
// reaches outside the place the system keeps for it) and the settings lock for
// `settings_path` (vimk.ini beside the program, possibly a link). Asking again once
// this process is the one instance gives `first` and changes nothing.
SingleInstance AcquireSingleInstance(const std::string& settings_path, const std::string& session_lock_name);

// The second step of AcquireSingleInstance, the same on every system: the lock
// beside the settings file, taken and held for the process's life. `first` when it
// is had, or when its directory takes no file (nothing can be saved there, so
// nothing is shared); `another_running` when another process holds it.
SingleInstance TakeSettingsLock(const std::string& settings_path);

// The system's first step of AcquireSingleInstance. It refuses a start the system
// forbids before any lock is made (POSIX: a run as root where another user could
// have planted links on the way to `settings_path`), then takes the session lock
// called `name`. `result` is `first` when the start may go on: the lock is then
// held by `handle`, or, where the system has no safe place for it, not taken
// (`handle` -1).
struct SessionLock {
    SingleInstance result;
    int handle = -1;
};
SessionLock TakeSessionLock(const std::string& settings_path, const std::string& name);
// Lets a session lock go again (a `handle` of -1 is nothing).
void ReleaseSessionLock(int handle);

}  // namespace platform
