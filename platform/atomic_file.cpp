// What the file layer of every system shares: its errors' texts and the names of
// its temporary files.

#include "platform/atomic_file.h"
#include "platform/error_reason.h"
#include "platform/temporary_name.h"

#include <cstring>

namespace platform {

namespace {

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

// "path: reason", the reason in the user's words.
std::string Describe(FileError::Kind kind, int error, FileError::Node node, const std::string& path) {
    switch (kind) {
        case FileError::Kind::kSystem:
            return PathText(path) + ": " + ErrorReason(error);
        case FileError::Kind::kNotRegular:
            return PathText(path) + ": " + NotRegularReason(node);
        case FileError::Kind::kTooLarge:
            return PathText(path) + ": файл слишком большой";
    }
    return PathText(path);
}

}  // namespace

FileError::FileError(Kind kind, int error, Node node, const std::string& path)
    : std::runtime_error(Describe(kind, error, node, path)), kind_(kind), error_(error), node_(node), path_(path) {}

char SuffixLetter(unsigned value) { return kSuffixAlphabet[value % (sizeof kSuffixAlphabet - 1)]; }

bool IsTemporaryNameOf(const std::string& entry, const std::string& name) {
    const std::string stem = name + kTempMark;
    if (entry.compare(0, stem.size(), stem) != 0) return false;
    if (entry.size() == stem.size()) return true;  // the fixed name of earlier versions
    if (entry.size() != stem.size() + 1 + kSuffixLength || entry[stem.size()] != '-') return false;
    for (std::size_t i = stem.size() + 1; i < entry.size(); ++i) {
        if (std::strchr(kSuffixAlphabet, entry[i]) == nullptr) return false;
    }
    return true;
}

}  // namespace platform
