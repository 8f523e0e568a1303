// What the file layer of every system shares: its errors' texts, the names of its
// temporary files and the file a replace writes.

#include "platform/atomic_file.h"
#include "platform/error_reason.h"
#include "platform/follow_links.h"
#include "platform/temporary_name.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Shared by RandomSuffix and IsTemporaryNameOf: a character used by the first but unknown to the
// second would leave leftovers unrecognised.
constexpr char kSuffixAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string NotRegularReason(FileError::Node node) {
    switch (node) {
        case FileError::Node::kFifo:
            return "это именованный канал, а не файл";
        case FileError::Node::kDevice:
            return "это устройство, а не файл";
        case FileError::Node::kSocket:
            return "это сокет, а не файл";
        case FileError::Node::kNone:
        case FileError::Node::kOther:
            break;
    }
    return "это не обычный файл";
}

// The reason in the user's words.
std::string Reason(FileError::Kind kind, int error, FileError::Node node) {
    switch (kind) {
        case FileError::Kind::kSystem:
            return ErrorReason(error);
        case FileError::Kind::kNotRegular:
            return NotRegularReason(node);
        case FileError::Kind::kTooLarge:
            return "файл слишком большой";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

}  // namespace

// The base class is initialised before the members, so its message is built from the parameters
// and not from kind_, error_ or node_.
FileError::FileError(Kind kind, int error, Node node, const std::string& path)
    : std::runtime_error(PathText(path) + ": " + Reason(kind, error, node)),
      kind_(kind),
      error_(error),
      node_(node),
      path_(path) {}

std::string FileError::reason() const { return Reason(kind_, error_, node_); }

std::string RandomSuffix() {
    unsigned char bytes[kSuffixLength];
    if (!SystemRandomBytes(bytes, sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        // The counter separates calls that read the same clock value: its step is multiplied by an
        // odd constant, so different counts give different seeds. The first call adds 0 and starts
        // from the clock alone.
        std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            // The shift brings high bits down and the multiplication carries low bits up, so the
            // top byte taken below depends on the whole state.
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string suffix;
    // The subtracted 1 leaves out the terminating NUL, giving 62 characters: byte 200 gives 200 %
    // 62 = 14, the letter O.
    for (unsigned char b : bytes) suffix += kSuffixAlphabet[b % (sizeof kSuffixAlphabet - 1)];
    return suffix;
}

bool IsTemporaryNameOf(const std::string& entry, const std::string& name) {
    const std::string stem = name + kTempMark;
    // An entry shorter than the stem compares unequal here, so the size arithmetic and indexing
    // below start from a full match.
    if (entry.compare(0, stem.size(), stem) != 0) return false;
    if (entry.size() == stem.size()) return true;  // the fixed name of earlier versions
    // The length is tested first, so the index of the dash is within the entry.
    if (entry.size() != stem.size() + 1 + kSuffixLength || entry[stem.size()] != '-') return false;
    for (std::size_t i = stem.size() + 1; i < entry.size(); ++i) {
        if (std::strchr(kSuffixAlphabet, entry[i]) == nullptr) return false;
    }
    return true;
}

std::string ReplacedPath(const std::string& path, const ReplaceOptions& options) {
    if (!options.follow_link) return path;
    try {
        return FollowLinks(path);
    } catch (const std::system_error& e) {
        // Only the error number is carried over; the text is made anew by Reason. The path is the
        // one the caller gave, as no target was reached. Exceptions of other types pass through
        // unchanged.
        throw FileError(FileError::Kind::kSystem, e.code().value(), FileError::Node::kNone, path);
    }
}

}  // namespace platform
