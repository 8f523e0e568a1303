#pragma once
// Subsystem: the program entry.
// A run as root in a place another user controls. Root may write any file, so a
// link planted in a user's folder would have root append to a file that user may
// not write, or make a file in a directory that is not theirs (the confused
// deputy); and a vimk.ini that root makes in a user's folder stays root's, so
// every later save of that user fails. The safe form is the plain refusal: root
// runs only where nothing on the way to its files is anyone else's.

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform {

// The first place on the way to the settings file, as the kernel resolves it, that
// someone other than root could change: a directory (or, in a sticky directory such
// as /tmp, an entry) owned by another user, or a directory others may write.
struct ForeignPlace {
    std::string path;
    uid_t owner = 0;
    bool open_to_others = false;  // root's, but group or others may write in it
};

// Walks `settings_path` component by component, every symbolic link included (in
// the directories and the chain that vimk.ini may be), up to the directory that
// holds the real file. nullopt when root alone can change everything met, or root
// and `user` (a user's own runtime directory is walked so, platform/linux/
// lock_file.h).
std::optional<ForeignPlace> FindForeignPlace(const std::string& settings_path, uid_t user = 0);

// The message refusing a run as root whose settings file lies at `place`: in
// Russian, naming the user to run the program as.
std::string RootRunRefusalText(const ForeignPlace& place);

// For the entry, before anything is written: empty when this process is not root
// (effective uid 0) or may run as root on `settings_path`; else the message.
std::string RootRunRefusal(const std::string& settings_path);

}  // namespace platform
