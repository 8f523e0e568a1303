// Subsystem: the front-end export.
// The D-Bus wire format for the export's own bus client: method calls written out,
// and the messages that come back measured, parsed and their bodies read. Pure
// functions over bytes (no socket, no state), callable from any thread. Everything
// read here is treated as hostile: lengths are checked before they are used, every
// string must end in its NUL and be UTF-8, every name must be a D-Bus name, and
// whatever does not fit is refused rather than guessed at.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bus {

enum class MessageType : std::uint8_t { Invalid = 0, MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };

// The largest message taken from the bus; a longer one is a broken stream.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

struct MethodCall {
    std::string_view destination;  // a bus name ("org.freedesktop.DBus", "RoadRunner.SDK", ":1.5")
    std::string_view path;         // an object path ("/")
    std::string_view interface;
    std::string_view member;
    std::optional<std::string_view> argument;  // one string argument, or none (signature then absent)
    bool no_auto_start = true;                 // flag 0x2: never start the destination by bus activation
};

// Appends the call, little-endian, header padded to 8, with `serial` (non-zero) to `out`.
// False, and `out` unchanged, when serial is 0, a name is not valid for its kind
// (bus name, object path, interface, member, per the D-Bus rules), or the argument
// is not valid UTF-8 or holds a NUL. A call longer than kMaxMessageBytes is refused
// too: it is more than this client takes from the bus itself.
bool AppendMethodCall(std::string& out, std::uint32_t serial, const MethodCall& call);

// The whole length of the message at the start of `bytes`: 0 while fewer than 16 bytes
// are there; nullopt when those 16 bytes are no message we take (endianness byte neither
// 'l' nor 'B', major version not 1, type 0, lengths that overflow or make the whole
// exceed kMaxMessageBytes). A type above 4 is measured like any other, so a reader can
// step over it.
std::optional<std::size_t> MessageLength(std::string_view bytes);

struct Message {
    MessageType type = MessageType::Invalid;  // may hold a type above 4, which the protocol says to ignore
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> reply_serial;
    std::string path, interface, member, error_name, destination, sender, signature;
    std::uint32_t unix_fds = 0;  // file descriptors the sender says go with the message
    bool big_endian = false;
    std::string body;  // the body's bytes as they came (aligned from the body's start)
};

// Parses exactly one whole message (bytes.size() == *MessageLength(bytes)). False on
// anything malformed: a header field of the wrong type, a string without its NUL or
// with one inside, not UTF-8, out of bounds, padding that is not zero, a missing
// field the type needs (member and path for calls and signals, interface for signals,
// error name and reply serial for errors, reply serial for returns), a known field
// given twice, a body without a signature, a body length that does not match,
// serial 0 or reply serial 0. Unknown header field codes are skipped (their value
// checked for its extent); an unknown field whose value is a container (array,
// struct, variant) is refused. Both endiannesses are read. The body itself is not
// checked against its signature here: ReadBoolean and ReadStrings do that. `out` is
// written only on success.
bool ParseMessage(std::string_view bytes, Message& out);

// The body read as one boolean (signature "b"; the value must be 0 or 1).
bool ReadBoolean(const Message& message, bool& value);
// The body read as strings only (signature "s", "ss", "sss"...; each valid UTF-8, no NUL
// inside, nothing after the last). `values` is written only on success.
bool ReadStrings(const Message& message, std::vector<std::string>& values);

// Name checks per the D-Bus rules (also used by the caller for names from settings).
bool IsValidBusName(std::string_view name);
bool IsValidObjectPath(std::string_view path);
bool IsValidInterface(std::string_view name);  // error names follow the same rules
bool IsValidMember(std::string_view name);
// A type signature: at most 255 bytes of complete types ("" included), containers
// nested 32 arrays and 32 structs deep at most.
bool IsValidSignature(std::string_view signature);
// Valid UTF-8 in the strict sense (no overlong forms, no surrogates, nothing above
// U+10FFFF) without a NUL: what D-Bus takes as a string.
bool IsValidText(std::string_view text);

}  // namespace platform::bus
