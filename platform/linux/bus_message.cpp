/*
 * Turns D-Bus method calls into bytes and received bytes into checked messages, without libdbus.
 * AppendMethodCall validates its names first and then lays the message out through Writer. In the
 * other direction MessageLength finds a message's extent from its first 16 bytes, ParseMessage
 * takes exactly that many and walks the header fields with Reader, and ReadBoolean or ReadStrings
 * then decodes the body by its signature. Both directions share the same validators, and a refused
 * input leaves the caller's output as it was.
 */
#include "platform/linux/bus_message.h"

#include <array>
#include <utility>

namespace platform::bus {
namespace {

// Header field codes.
constexpr std::uint8_t kFieldPath = 1;
constexpr std::uint8_t kFieldInterface = 2;
constexpr std::uint8_t kFieldMember = 3;
constexpr std::uint8_t kFieldErrorName = 4;
constexpr std::uint8_t kFieldReplySerial = 5;
constexpr std::uint8_t kFieldDestination = 6;
constexpr std::uint8_t kFieldSender = 7;
constexpr std::uint8_t kFieldSignature = 8;
constexpr std::uint8_t kFieldUnixFds = 9;

constexpr std::uint8_t kFlagNoAutoStart = 0x2;
// Also bounds a signature, whose length is written in a single byte.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxArrayBytes = std::size_t{1} << 26;  // 64 MiB, the protocol's bound
// Arrays and structs are counted apart, so a type may be 64 levels deep in all; this also bounds
// the recursion of CompleteType.
constexpr int kMaxNesting = 32;
// Endianness, type, flags, version, body length, serial and the field array's length.
constexpr std::size_t kFixedHeaderBytes = 16;

// 16 stays 16, while 17 becomes 24.
constexpr std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsElementChar(char c) { return IsLetterOrUnderscore(c) || IsDigit(c); }

// Dot-separated elements of [A-Za-z0-9_] (and '-' where `dash`), at least two, none
// empty; `digit_first` lets an element start with a digit.
bool IsDottedName(std::string_view name, bool dash, bool digit_first) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    std::size_t elements = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view element = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        // Catches a leading dot, a doubled one and a trailing one: after "a." the search starts at
        // the end of the name and yields an empty element.
        if (element.empty()) return false;
        if (!digit_first && IsDigit(element[0])) return false;
        for (char c : element) {
            if (!IsElementChar(c) && !(dash && c == '-')) return false;
        }
        ++elements;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return elements >= 2;
}

bool IsBasicType(char c) {
    switch (c) {
        case 'y': case 'b': case 'n': case 'q': case 'i': case 'u': case 'x':
        case 't': case 'd': case 's': case 'o': case 'g': case 'h':
            return true;
        default:
            return false;
    }
}

// One complete type of `signature` from `i`, which it moves past the type.
bool CompleteType(std::string_view signature, std::size_t& i, int arrays, int structs) {
    // Also reached by recursion when an array names no element, as in the signature "a".
    if (i >= signature.size()) return false;
    const char c = signature[i++];
    // A variant is complete in its one letter, because the type it holds travels with the value.
    if (IsBasicType(c) || c == 'v') return true;
    if (c == 'a') {
        if (arrays >= kMaxNesting) return false;
        if (i < signature.size() && signature[i] == '{') {
            // A dict entry: a basic key and one value, only as an array's element.
            if (structs >= kMaxNesting) return false;
            ++i;
            if (i >= signature.size() || !IsBasicType(signature[i])) return false;
            ++i;
            // A dict entry uses up one array level and one struct level. For "a{sv}" the index
            // goes past 'a', '{' and 's', this call takes 'v', and the closing brace ends the type
            // at 5.
            if (!CompleteType(signature, i, arrays + 1, structs + 1)) return false;
            if (i >= signature.size() || signature[i] != '}') return false;
            ++i;
            return true;
        }
        return CompleteType(signature, i, arrays + 1, structs);
    }
    if (c == '(') {
        if (structs >= kMaxNesting) return false;
        if (i < signature.size() && signature[i] == ')') return false;  // no empty struct
        while (i < signature.size() && signature[i] != ')') {
            // Members stand side by side, so each gets the same depth: "(ii)" is one struct level,
            // not two.
            if (!CompleteType(signature, i, arrays, structs + 1)) return false;
        }
        if (i >= signature.size()) return false;
        ++i;
        return true;
    }
    // An unknown letter, a stray closing bracket, or a '{' that does not follow an 'a'.
    return false;
}

// Reads values within [pos, end) of `data` (a whole message, or a body, which begins
// on an 8-byte boundary of its message) in the message's byte order, alignment
// counted from the start of `data`. Nothing is read past `end`.
class Reader {
public:
    // The position must not lie past the end. Each method keeps it so, which is why the
    // subtractions of the two below cannot wrap.
    Reader(std::string_view data, std::size_t pos, std::size_t end, bool big_endian)
        : data_(data), pos_(pos), end_(end), big_(big_endian) {}

    bool AtEnd() const { return pos_ == end_; }

    // Skips to a multiple of `n`; the bytes skipped must be zero.
    bool Align(std::size_t n) {
        // From position 21 with n = 8 this gives 28 / 8 * 8 = 24, so three bytes are checked; an
        // aligned position stays put.
        const std::size_t to = (pos_ + n - 1) / n * n;
        if (to > end_) return false;
        for (; pos_ < to; ++pos_) {
            if (data_[pos_] != '\0') return false;
        }
        return true;
    }
    bool Byte(std::uint8_t& value) {
        if (end_ - pos_ < 1) return false;
        value = static_cast<std::uint8_t>(data_[pos_++]);
        return true;
    }
    bool U32(std::uint32_t& value) {
        if (!Align(4) || end_ - pos_ < 4) return false;
        value = Load32(data_.substr(pos_, 4), big_);
        pos_ += 4;
        return true;
    }
    bool Skip(std::size_t n) {
        // One number serves as both alignment and size, which holds for the fixed types of 2, 4
        // and 8 bytes this is called for.
        if (!Align(n) || end_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    // A string or object path: its length, its bytes and a NUL.
    bool String(std::string_view& value) {
        std::uint32_t length = 0;
        if (!U32(length)) return false;
        return Bytes(length, value);
    }
    // A signature: a one-byte length, its bytes and a NUL.
    bool Signature(std::string_view& value) {
        // A signature's length is one byte and so needs no alignment, unlike the four-byte length
        // of a string.
        std::uint8_t length = 0;
        if (!Byte(length)) return false;
        return Bytes(length, value) && IsValidSignature(value);
    }

    // Needs at least four bytes in the view. The bytes 01 00 00 00 give 1 in little-endian order
    // and 0x01000000 in big-endian order. Static, so that lengths can be read before there is a
    // Reader.
    static std::uint32_t Load32(std::string_view four, bool big) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const auto b = static_cast<std::uint8_t>(four[big ? k : 3 - k]);
            v = (v << 8) | b;
        }
        return v;
    }

private:
    bool Bytes(std::size_t length, std::string_view& value) {
        // The first test keeps the second subtraction from wrapping; the second leaves room for
        // the NUL, so a length of 3 needs 4 bytes.
        if (end_ - pos_ < length || end_ - pos_ - length < 1) return false;
        value = data_.substr(pos_, length);
        if (data_[pos_ + length] != '\0') return false;
        // This refuses a zero byte inside the text too, so the NUL after it is the only one. The
        // value is a view into the data, not a copy.
        if (!IsValidText(value)) return false;
        pos_ += length + 1;
        return true;
    }

    std::string_view data_;
    std::size_t pos_;
    std::size_t end_;
    bool big_;
};

// Steps over the value of an unknown header field of basic type `type`, checking it
// as its type requires.
bool SkipBasic(Reader& reader, char type) {
    std::uint8_t byte = 0;
    std::uint32_t u32 = 0;
    std::string_view text;
    switch (type) {
        case 'y': return reader.Byte(byte);
        case 'n': case 'q': return reader.Skip(2);
        case 'i': case 'u': case 'h': return reader.Skip(4);
        case 'b': return reader.U32(u32) && u32 <= 1;
        case 'x': case 't': case 'd': return reader.Skip(8);
        case 's': return reader.String(text);
        case 'o': return reader.String(text) && IsValidObjectPath(text);
        case 'g': return reader.Signature(text);
        // A one-letter signature that passed the validator can only be 'v' here, and a variant is
        // refused because its extent depends on its content.
        default: return false;
    }
}

// Writes a little-endian message at the end of `out`, aligning from where it began.
class Writer {
public:
    // The string may already hold earlier messages. Offsets count from its size at this moment, so
    // each message is aligned by itself and not by where it lands in the buffer.
    explicit Writer(std::string& out) : out_(out), base_(out.size()) {}

    std::size_t Size() const { return out_.size() - base_; }
    void Byte(char c) { out_.push_back(c); }
    void Pad(std::size_t n) {
        while (Size() % n != 0) out_.push_back('\0');
    }
    void U32(std::uint32_t v) {
        Pad(4);
        // Lowest byte first, matching the 'l' that AppendMethodCall puts in front: 0x0102 is
        // written as 02 01 00 00.
        for (int k = 0; k < 4; ++k) out_.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    }
    // Overwrites four bytes already written; the offset counts from the start of this message and
    // not of the whole string.
    void PatchU32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out_[base_ + at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    void String(std::string_view value) {
        // The length leaves out the NUL that follows the text.
        U32(static_cast<std::uint32_t>(value.size()));
        out_.append(value);
        out_.push_back('\0');
    }
    // A header field of type string ('s') or object path ('o').
    void StringField(std::uint8_t code, char type, std::string_view value) {
        // Each field is a struct and starts on a multiple of 8. The next four bytes are the code
        // and the value's signature (length 1, the type letter, a NUL), so the string's length
        // that follows is aligned without padding.
        Pad(8);
        out_.append({static_cast<char>(code), '\1', type, '\0'});
        String(value);
    }
    // Takes back all that was written.
    void Undo() { out_.resize(base_); }

private:
    std::string& out_;
    std::size_t base_;
};

}  // namespace

bool IsValidBusName(std::string_view name) {
    if (!name.empty() && name[0] == ':') {
        // The size is tested here because the colon counts towards the limit, and the call sees
        // the name without it. Elements of such a unique name may start with a digit: ":1.42"
        // passes where "1.42" does not.
        return name.size() <= kMaxNameBytes && IsDottedName(name.substr(1), true, true);
    }
    return IsDottedName(name, true, false);
}

bool IsValidObjectPath(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    // The root is the one path that may end in a slash.
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    // True from the start because the leading slash has just been passed, so "//a" is refused at
    // its second slash just as "/a//b" is.
    bool element_empty = true;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') {
            if (element_empty) return false;
            element_empty = true;
        } else if (IsElementChar(path[i])) {
            element_empty = false;
        } else {
            return false;
        }
    }
    return true;
}

bool IsValidInterface(std::string_view name) { return IsDottedName(name, false, false); }

bool IsValidMember(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || IsDigit(name[0])) return false;
    for (char c : name) {
        if (!IsElementChar(c)) return false;
    }
    return true;
}

bool IsValidSignature(std::string_view signature) {
    if (signature.size() > kMaxNameBytes) return false;
    // An empty signature is valid and means no values. Each successful CompleteType moves the
    // index by at least one, so the loop ends.
    std::size_t i = 0;
    while (i < signature.size()) {
        if (!CompleteType(signature, i, 0, 0)) return false;
    }
    return true;
}

bool IsValidText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b == 0) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        // Lead bytes C0 and C1 are left out since they could only spell codes below 0x80, which
        // have a one-byte form.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, code = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, code = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, code = b & 0x07, least = 0x10000;
        } else {
            return false;  // a continuation byte first, an overlong lead, or beyond U+10FFFF
        }
        // Tested before the continuation bytes are read, so a character cut off at the end of the
        // text is refused and not read past.
        if (text.size() - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and then
            // 0x20AC.
            code = (code << 6) | (c & 0x3F);
        }
        // Refuses what the lead byte alone cannot show: an overlong form (E0 9F BF gives 0x7FF,
        // below 0x800), a code past the Unicode range (F4 90 80 80 gives 0x110000) and the UTF-16
        // surrogates.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool AppendMethodCall(std::string& out, std::uint32_t serial, const MethodCall& call) {
    // All checks come before the first write, so a refusal here leaves the output untouched. The
    // protocol reserves serial 0 as invalid.
    if (serial == 0 || !IsValidBusName(call.destination) || !IsValidObjectPath(call.path) ||
        !IsValidInterface(call.interface) || !IsValidMember(call.member)) {
        return false;
    }
    if (call.argument && (!IsValidText(*call.argument) || call.argument->size() > kMaxMessageBytes)) {
        return false;
    }
    // The path is the one name whose validator sets no length limit.
    if (call.path.size() > kMaxMessageBytes) return false;

    Writer w(out);
    w.Byte('l');
    w.Byte(static_cast<char>(MessageType::MethodCall));
    w.Byte(static_cast<char>(call.no_auto_start ? kFlagNoAutoStart : 0));
    w.Byte('\1');
    // Length, text and NUL: "abc" takes 4 + 3 + 1 = 8 bytes. No padding enters the sum because the
    // body starts on a multiple of 8.
    const std::size_t body_length = call.argument ? 4 + call.argument->size() + 1 : 0;
    w.U32(static_cast<std::uint32_t>(body_length));
    w.U32(serial);
    w.U32(0);  // the field array's length, filled in below
    w.StringField(kFieldPath, 'o', call.path);
    w.StringField(kFieldInterface, 's', call.interface);
    w.StringField(kFieldMember, 's', call.member);
    w.StringField(kFieldDestination, 's', call.destination);
    if (call.argument) {
        w.Pad(8);
        // The signature field by hand, as its value has a one-byte length: the code, the value's
        // own type "g", then the value "s", which announces a single string as the body.
        for (char c : {static_cast<char>(kFieldSignature), '\1', 'g', '\0', '\1', 's', '\0'}) w.Byte(c);
    }
    // Offset 12 is the array length left at zero above. It must be filled in before the padding
    // below, which does not count as part of the array.
    w.PatchU32(12, static_cast<std::uint32_t>(w.Size() - kFixedHeaderBytes));
    // The header is padded to a multiple of 8 even when no body follows.
    w.Pad(8);
    if (call.argument) w.String(*call.argument);
    // The parts were bounded one by one, but their sum may still be too long; Undo then cuts the
    // string back to what it held before.
    if (w.Size() > kMaxMessageBytes) {
        w.Undo();
        return false;
    }
    return true;
}

std::optional<std::size_t> MessageLength(std::string_view bytes) {
    // Zero asks for more bytes, while nullopt says that these can never become a message.
    if (bytes.size() < kFixedHeaderBytes) return 0;
    if (bytes[0] != 'l' && bytes[0] != 'B') return std::nullopt;
    // Type 0 is invalid and the fourth byte is the protocol version. Unknown higher types pass, so
    // that their length can still be told.
    if (bytes[1] == '\0' || bytes[3] != '\1') return std::nullopt;
    const bool big = bytes[0] == 'B';
    // Held in 64 bits so that the sum below cannot wrap before it is compared with the limit.
    const std::uint64_t body = Reader::Load32(bytes.substr(4, 4), big);
    const std::uint64_t fields = Reader::Load32(bytes.substr(12, 4), big);
    if (fields > kMaxArrayBytes || body > kMaxMessageBytes) return std::nullopt;
    // With 109 bytes of fields and 8 of body: 16 + 109 = 125, rounded up to 128, gives 136. The
    // total may exceed the bytes at hand.
    const std::uint64_t total = RoundUp8(kFixedHeaderBytes + fields) + body;
    if (total > kMaxMessageBytes) return std::nullopt;
    return static_cast<std::size_t>(total);
}

bool ParseMessage(std::string_view bytes, Message& out) {
    const std::optional<std::size_t> length = MessageLength(bytes);
    // Exactly one whole message is wanted; bytes of a following one make it fail.
    if (!length || *length == 0 || bytes.size() != *length) return false;

    // Filled aside and moved to the output only at the end, so a message refused halfway changes
    // nothing there.
    Message m;
    m.big_endian = bytes[0] == 'B';
    m.type = static_cast<MessageType>(static_cast<std::uint8_t>(bytes[1]));
    m.flags = static_cast<std::uint8_t>(bytes[2]);
    const std::uint32_t body_length = Reader::Load32(bytes.substr(4, 4), m.big_endian);
    m.serial = Reader::Load32(bytes.substr(8, 4), m.big_endian);
    if (m.serial == 0) return false;
    const std::size_t fields_end = kFixedHeaderBytes + Reader::Load32(bytes.substr(12, 4), m.big_endian);
    const std::size_t body_start = RoundUp8(fields_end);
    if (bytes.size() - body_start != body_length) return false;

    // Indexed by field code, with slot 0 unused.
    std::array<bool, 10> seen{};
    // Ends at the field array and not at the message's end, so a field with a false length cannot
    // reach into the body.
    Reader reader(bytes, kFixedHeaderBytes, fields_end, m.big_endian);
    while (!reader.AtEnd()) {
        std::uint8_t code = 0;
        std::string_view type;
        // Padding comes before a field, not after the last one: if the array's length counted
        // trailing padding, the Byte call would find nothing and the message would be refused.
        if (!reader.Align(8) || !reader.Byte(code) || !reader.Signature(type)) return false;
        // Every known field holds a basic type; so must an unknown one here, as its
        // extent is then found without walking a container.
        if (code == 0 || type.size() != 1) return false;
        // Unknown fields are checked and passed over, so newer senders can still be read; repeats
        // among them are not noticed.
        if (code > 9) {
            if (!SkipBasic(reader, type[0])) return false;
            continue;
        }
        if (seen[code]) return false;
        seen[code] = true;
        // The type each code must carry, with the code as index: code 5, the reply serial, must be
        // 'u'.
        static constexpr char kTypes[] = {'\0', 'o', 's', 's', 's', 'u', 's', 's', 'g', 'u'};
        if (type[0] != kTypes[code]) return false;

        std::string_view text;
        std::uint32_t number = 0;
        switch (code) {
            case kFieldPath:
                if (!reader.String(text) || !IsValidObjectPath(text)) return false;
                m.path = text;
                break;
            case kFieldInterface:
                if (!reader.String(text) || !IsValidInterface(text)) return false;
                m.interface = text;
                break;
            case kFieldMember:
                if (!reader.String(text) || !IsValidMember(text)) return false;
                m.member = text;
                break;
            case kFieldErrorName:
                if (!reader.String(text) || !IsValidInterface(text)) return false;
                m.error_name = text;
                break;
            case kFieldReplySerial:
                if (!reader.U32(number) || number == 0) return false;
                m.reply_serial = number;
                break;
            case kFieldDestination:
                if (!reader.String(text) || !IsValidBusName(text)) return false;
                m.destination = text;
                break;
            case kFieldSender:
                if (!reader.String(text) || !IsValidBusName(text)) return false;
                m.sender = text;
                break;
            case kFieldSignature:
                if (!reader.Signature(text)) return false;
                m.signature = text;
                break;
            case kFieldUnixFds:
                if (!reader.U32(number)) return false;
                m.unix_fds = number;
                break;
        }
    }
    // The padding between the field array and the body.
    Reader padding(bytes, fields_end, body_start, m.big_endian);
    // Moves from the end of the fields to the body, at most 7 bytes, and refuses a byte that is
    // not zero.
    if (!padding.Align(8)) return false;

    // Checks the fields each type cannot do without; a method call may lack its interface. A type
    // number that matches no case passes, so whoever uses the message must look at its type.
    switch (m.type) {
        case MessageType::Invalid:
            return false;
        case MessageType::MethodCall:
            if (m.path.empty() || m.member.empty()) return false;
            break;
        case MessageType::Signal:
            if (m.path.empty() || m.member.empty() || m.interface.empty()) return false;
            break;
        case MessageType::Error:
            if (m.error_name.empty() || !m.reply_serial) return false;
            break;
        case MessageType::MethodReturn:
            if (!m.reply_serial) return false;
            break;
    }
    // Without a signature the body is empty.
    if (m.signature.empty() && body_length != 0) return false;

    m.body = bytes.substr(body_start);
    out = std::move(m);
    return true;
}

bool ReadBoolean(const Message& message, bool& value) {
    // The exact size also guarantees Load32 its four bytes. A boolean travels as a 32-bit number,
    // of which only 0 and 1 are valid.
    if (message.signature != "b" || message.body.size() != 4) return false;
    const std::uint32_t v = Reader::Load32(message.body, message.big_endian);
    if (v > 1) return false;
    value = v == 1;
    return true;
}

bool ReadStrings(const Message& message, std::vector<std::string>& values) {
    const std::string& signature = message.signature;
    // Only a signature made of 's' alone, such as "ss", is taken; one string is read for each
    // letter.
    if (signature.empty() || signature.find_first_not_of('s') != std::string::npos) return false;
    // The body begins on an 8-byte boundary of the message, so alignment counts from it.
    Reader reader(message.body, 0, message.body.size(), message.big_endian);
    std::vector<std::string> read;
    read.reserve(signature.size());
    for (std::size_t k = 0; k < signature.size(); ++k) {
        std::string_view text;
        // String aligns itself first: "ab" takes 4 + 2 + 1 = 7 bytes, so the next length is read
        // at 8 and the byte between must be zero.
        if (!reader.String(text)) return false;
        read.emplace_back(text);
    }
    // Bytes left after the last string contradict the signature, so nothing is handed over.
    if (!reader.AtEnd()) return false;
    values = std::move(read);
    return true;
}

}  // namespace platform::bus
