// The export's D-Bus wire format on any bytes.
//
// The input is read twice. First as a stream from the bus: each message is measured
// and, while it is all there, parsed; whatever a parse accepts must hold to the
// rules the callers rely on (a non-zero serial, valid names, the fields its type
// needs, a body of the length the header gave), the body readers must stay within
// it, and a call whose body is one string or none must write out again and come
// back the same. Second as the parts of a call, separated by newlines (destination,
// path, interface, member, and an argument when there is a fifth part): the call is
// written exactly when every part is valid, and then parses back to those parts.

#include "fuzz/fuzz_check.h"
#include "platform/linux/bus_message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::bus;

void CheckSame(const std::string& written, const MethodCall& call, std::uint32_t serial) {
    Check(MessageLength(written) == written.size(), "a written call measured wrongly");
    Message back;
    Check(ParseMessage(written, back), "a written call not parsed");
    Check(back.type == MessageType::MethodCall && back.serial == serial && !back.big_endian,
          "a written call's fixed header");
    Check(back.flags == (call.no_auto_start ? 0x2 : 0x0), "a written call's flags");
    Check(back.destination == call.destination && back.path == call.path && back.interface == call.interface &&
              back.member == call.member,
          "a written call's names");
    if (call.argument) {
        std::vector<std::string> values;
        Check(back.signature == "s" && ReadStrings(back, values) && values.size() == 1 && values[0] == *call.argument,
              "a written call's argument");
    } else {
        Check(back.signature.empty() && back.body.empty(), "a written call without argument has a body");
    }
}

void CheckMessage(std::string_view bytes, const Message& m) {
    Check(m.serial != 0, "serial 0 accepted");
    Check(m.type != MessageType::Invalid, "type 0 accepted");
    Check(m.big_endian == (bytes[0] == 'B'), "byte order");
    const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[k])); };
    const std::uint32_t body_length = m.big_endian ? at(4) << 24 | at(5) << 16 | at(6) << 8 | at(7)
                                                   : at(7) << 24 | at(6) << 16 | at(5) << 8 | at(4);
    Check(m.body.size() == body_length && bytes.substr(bytes.size() - m.body.size()) == m.body,
          "the body is not the message's tail of the length its header gave");
    Check(m.path.empty() || IsValidObjectPath(m.path), "path");
    Check(m.interface.empty() || IsValidInterface(m.interface), "interface");
    Check(m.member.empty() || IsValidMember(m.member), "member");
    Check(m.error_name.empty() || IsValidInterface(m.error_name), "error name");
    Check(m.destination.empty() || IsValidBusName(m.destination), "destination");
    Check(m.sender.empty() || IsValidBusName(m.sender), "sender");
    Check(IsValidSignature(m.signature), "signature");
    Check(!m.signature.empty() || m.body.empty(), "a body without a signature");
    Check(!m.reply_serial || *m.reply_serial != 0, "reply serial 0");
    switch (m.type) {
        case MessageType::MethodCall:
            Check(!m.path.empty() && !m.member.empty(), "a call without path or member");
            break;
        case MessageType::Signal:
            Check(!m.path.empty() && !m.member.empty() && !m.interface.empty(), "a signal without its names");
            break;
        case MessageType::Error:
            Check(!m.error_name.empty() && m.reply_serial.has_value(), "an error without its fields");
            break;
        case MessageType::MethodReturn:
            Check(m.reply_serial.has_value(), "a return without reply serial");
            break;
        default:
            break;
    }

    bool flag = false;
    if (ReadBoolean(m, flag)) Check(m.signature == "b" && m.body.size() == 4, "a boolean read from elsewhere");
    std::vector<std::string> values;
    if (ReadStrings(m, values)) {
        Check(values.size() == m.signature.size(), "strings and signature differ in number");
        std::size_t text_bytes = 0;
        for (const std::string& v : values) {
            Check(IsValidText(v), "a string read that is no text");
            text_bytes += 5 + v.size();
        }
        Check(text_bytes <= m.body.size(), "strings longer than the body");
    }

    // A call with one string or none is written out again as it came, but for the
    // byte order and the fields this writer never sends.
    const bool plain_body = m.signature.empty() || (m.signature == "s" && values.size() == 1);
    if (m.type == MessageType::MethodCall && plain_body && !m.destination.empty() && !m.interface.empty()) {
        MethodCall call{m.destination, m.path, m.interface, m.member, std::nullopt};
        if (!m.signature.empty()) call.argument = values[0];
        call.no_auto_start = (m.flags & 0x2) != 0;
        std::string written;
        Check(AppendMethodCall(written, m.serial, call), "a parsed call not written again");
        CheckSame(written, call, m.serial);
    }
}

void CheckStream(std::string_view bytes) {
    std::string_view rest = bytes;
    while (true) {
        const std::optional<std::size_t> length = MessageLength(rest);
        if (!length) {
            Message m;
            Check(!ParseMessage(rest, m), "parsed what could not be measured");
            return;
        }
        if (rest.size() < 16) {
            Check(*length == 0, "measured fewer than 16 bytes");
            return;
        }
        Check(*length >= 16 && *length <= kMaxMessageBytes, "a length out of range");
        Message m;
        if (rest.size() > *length) {
            Check(!ParseMessage(rest, m), "parsed with bytes after the message");
        }
        if (rest.size() < *length) {
            Check(!ParseMessage(rest, m), "parsed a message not all there");
            return;
        }
        const std::string_view one = rest.substr(0, *length);
        if (ParseMessage(one, m)) CheckMessage(one, m);
        rest.remove_prefix(*length);
    }
}

void CheckCall(std::string_view bytes) {
    std::vector<std::string_view> parts;
    while (parts.size() < 4) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) break;
        parts.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (parts.size() < 4) return;
    MethodCall call{parts[0], parts[1], parts[2], parts[3], std::nullopt};
    // The rest is the argument, after a flag byte: '!' for none.
    if (!bytes.empty()) {
        call.no_auto_start = (bytes[0] & 1) != 0;
        if (bytes[0] != '!') call.argument = bytes.substr(1);
    }
    const std::uint32_t serial = static_cast<std::uint32_t>(parts[0].size() * 7919 + parts[3].size());
    const bool valid = serial != 0 && IsValidBusName(call.destination) && IsValidObjectPath(call.path) &&
                       IsValidInterface(call.interface) && IsValidMember(call.member) &&
                       (!call.argument || IsValidText(*call.argument));
    std::string out = "kept";
    const bool written = AppendMethodCall(out, serial, call);
    Check(written == valid, "a call written or refused against the name rules");
    if (!written) {
        Check(out == "kept", "a refused call changed the output");
        return;
    }
    Check(out.compare(0, 4, "kept") == 0, "the output's start changed");
    CheckSame(out.substr(4), call, serial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckStream(bytes);
    CheckCall(bytes);
    return 0;
}
