// The export's D-Bus wire format: calls written byte for byte as the protocol lays
// them out, messages of both byte orders parsed, and malformed ones refused.

#include "platform/linux/bus_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::bus;
using namespace std::string_view_literals;

// Bytes from hex digits; spaces are ignored.
std::string Hex(std::string_view hex) {
    std::string bytes;
    // The first digit of a pair, or -1 between pairs. In 6c the 6 waits here until c gives 12, and
    // 6 * 16 + 12 = 108 is the letter l.
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        // Letters have to be lower case, as they are in these fixtures; nothing checks the digits.
        const int v = c <= '9' ? c - '0' : c - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return bytes;
}

// NameHasOwner("RoadRunner.SDK") to the bus daemon, serial 7, no auto-start, laid
// out by hand from the wire rules (offsets from the message's start).
const std::string kNameHasOwner = Hex(
    "6c 01 02 01"  // 0: little-endian, method call, flag 0x2, version 1
    "13000000"     // 4: body length 19
    "07000000"     // 8: serial 7
    "7f000000"     // 12: field array length 127 (16 to 143)
    // 16: PATH, variant "o", length 21, "/org/freedesktop/DBus" NUL, padding to 48
    "01 01 6f 00 15000000 2f6f72672f667265656465736b746f702f44427573 00 0000"
    // 48: INTERFACE, variant "s", length 20, "org.freedesktop.DBus" NUL, padding to 80
    "02 01 73 00 14000000 6f72672e667265656465736b746f702e44427573 00 000000"
    // 80: MEMBER, variant "s", length 12, "NameHasOwner" NUL, padding to 104
    "03 01 73 00 0c000000 4e616d654861734f776e6572 00 000000"
    // 104: DESTINATION, variant "s", length 20, "org.freedesktop.DBus" NUL, padding to 136
    "06 01 73 00 14000000 6f72672e667265656465736b746f702e44427573 00 000000"
    // 136: SIGNATURE, variant "g", signature "s"; 143: padding to the body at 144
    "08 01 67 00 01 73 00 00"
    // 144: the body: length 14, "RoadRunner.SDK" NUL; 163 bytes in all
    "0e000000 526f616452756e6e65722e53444b 00");

// The same call as the bytes of kNameHasOwner. no_auto_start keeps its default here, and the
// fixture's flag 0x2 comes from it.
MethodCall NameHasOwner() {
    return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            "RoadRunner.SDK"sv};
}

// The daemon's big-endian answer to serial 7, laid out by hand: true.
const std::string kBigEndianReply = Hex(
    "42 02 01 01"  // 0: big-endian, method return, flag 0x1, version 1
    "00000004"     // 4: body length 4
    "00000102"     // 8: serial 258
    "0000003f"     // 12: field array length 63 (16 to 79)
    "05 01 75 00 00000007"                                                  // 16: REPLY_SERIAL 7
    "06 01 73 00 00000004 3a312e35 00 000000"                               // 24: DESTINATION ":1.5"
    "07 01 73 00 00000014 6f72672e667265656465736b746f702e44427573 00 000000"  // 40: SENDER
    "08 01 67 00 01 62 00 00"                                               // 72: SIGNATURE "b"
    "00000001");                                                            // 80: true

// A message built from raw parts, for fixtures the codec itself cannot write.
struct Wire {
    // Set before the first number is written, since bytes already there are not turned round.
    bool big = false;
    std::string bytes;

    // Adds zeros up to the next multiple of n, counted from the start of bytes: 13 bytes padded to
    // 8 become 16. The offsets are right only when bytes starts where the message does.
    void Pad(std::size_t n) {
        while (bytes.size() % n != 0) bytes.push_back('\0');
    }
    void Byte(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    // Aligns to 4 first, then writes one byte per step. For 258, which is 0x0102, little-endian
    // order gives 02 01 00 00 and big-endian order 00 00 01 02.
    void U32(std::uint32_t v) {
        Pad(4);
        for (int k = 0; k < 4; ++k) Byte(static_cast<std::uint8_t>(v >> (8 * (big ? 3 - k : k))));
    }
    // The length leaves out the closing NUL, so an empty string still takes five bytes.
    void Str(std::string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        bytes.append(s);
        Byte(0);
    }
    // A signature's length is a single byte and needs no alignment, unlike a string's.
    void Sig(std::string_view s) {
        Byte(static_cast<std::uint8_t>(s.size()));
        bytes.append(s);
        Byte(0);
    }
    // One entry of the header's field array: aligned to 8, then the code, then a variant, which is
    // a signature followed by its value. The type is a parameter so that a field can be written as
    // a string or as an object path.
    void StrField(std::uint8_t code, char type, std::string_view s) {
        Pad(8);
        Byte(code);
        Sig(std::string(1, type));
        Str(s);
    }
    void SigField(std::string_view s) {
        Pad(8);
        // Code 8 is SIGNATURE; its value has the one-byte length of a signature, so StrField
        // cannot write it.
        Byte(8);
        Sig("g");
        Sig(s);
    }
};

// A whole message of `type` with the fields `fields` writes and the body `body`
// writes (each from the message's start, so alignment is the message's).
template <typename Fields, typename Body>
std::string Build(bool big, std::uint8_t type, std::uint32_t serial, Fields fields, Body body) {
    Wire w;
    w.big = big;
    w.Byte(big ? 'B' : 'l');
    w.Byte(type);
    w.Byte(0);
    w.Byte(1);
    // The body length, the serial and the field array length follow the four single bytes. Both
    // lengths are zero for now, as they are known only after the writers have run.
    w.U32(0);
    w.U32(serial);
    w.U32(0);
    fields(w);
    // The first field starts at 16, after twelve bytes of fixed header and the array's own length.
    // This has to be measured before the padding, which the array length does not count.
    const std::size_t array = w.bytes.size() - 16;
    w.Pad(8);
    const std::size_t body_start = w.bytes.size();
    body(w);
    // A separate Wire writes both lengths in the message's byte order. It starts empty, so neither
    // number needs padding: the body length takes bytes 0 to 3 and the array length bytes 4 to 7,
    // and they replace the zeros at offsets 4 and 12.
    Wire lengths;
    lengths.big = big;
    lengths.U32(static_cast<std::uint32_t>(w.bytes.size() - body_start));
    lengths.U32(static_cast<std::uint32_t>(array));
    w.bytes.replace(4, 4, lengths.bytes.substr(0, 4));
    w.bytes.replace(12, 4, lengths.bytes.substr(4, 4));
    return w.bytes;
}

// Overwrites in place, so the size and the other offsets stay as they were. A patch that holds a
// NUL needs the sv suffix, because a plain literal would be cut at the NUL.
std::string Patched(std::string bytes, std::size_t at, std::string_view with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Compares with bytes laid out by hand, which a round trip cannot replace: a mistake shared by
// writer and parser would cancel out there.
TEST(BusMessage, WritesTheCallByteForByteAsTheWireRulesLayItOut) {
    std::string out;
    ASSERT_TRUE(AppendMethodCall(out, 7, NameHasOwner()));
    EXPECT_EQ(out, kNameHasOwner);
}

// Three bytes in front tell the two ways of aligning apart. The path field ends at 46 and needs
// two zeros to reach 48; counted from the start of the output it would end at 49 and get seven.
TEST(BusMessage, AppendsAfterWhatIsThereAndAlignsFromTheMessagesOwnStart) {
    std::string out = "xyz";
    ASSERT_TRUE(AppendMethodCall(out, 7, NameHasOwner()));
    EXPECT_EQ(out, "xyz" + kNameHasOwner);
}

TEST(BusMessage, CallsComeBackThroughLengthAndParse) {
    struct Case {
        const char* legend;
        MethodCall call;
        std::uint32_t serial;
    };
    // The rows vary what changes the layout: no argument, an empty one, text whose letters take
    // two bytes each, the largest serial and names of one letter.
    const Case cases[] = {
        {"the daemon's NameHasOwner", NameHasOwner(), 7},
        {"no argument: no signature, empty body",
         {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", std::nullopt}, 1},
        {"Cyrillic argument to a unique name, auto-start allowed",
         {":1.5", "/", "RoadRunner.SDK", "SetLabel", "Расход 7,5"sv, false}, 0xFFFFFFFF},
        {"empty argument", {"RoadRunner.SDK", "/", "RoadRunner.SDK", "Execute", ""sv}, 42},
        {"path of several elements, one-letter names",
         {"RoadRunner.SDK", "/a/b_c/D9", "a.b", "m", "1234567"sv}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string out;
        ASSERT_TRUE(AppendMethodCall(out, c.serial, c.call));
        ASSERT_EQ(MessageLength(out), out.size());
        // Bytes after the message, as when the next one has already arrived, do not change its
        // length.
        EXPECT_EQ(MessageLength(out + "trailing"), out.size());
        // One byte short of the fixed 16, so the length is not known yet; 0 asks for more bytes
        // and is not an error.
        EXPECT_EQ(MessageLength(std::string_view(out).substr(0, 15)), 0u);

        Message m;
        ASSERT_TRUE(ParseMessage(out, m));
        EXPECT_EQ(m.type, MessageType::MethodCall);
        EXPECT_EQ(m.serial, c.serial);
        EXPECT_EQ(m.flags, c.call.no_auto_start ? 0x2 : 0x0);
        EXPECT_FALSE(m.big_endian);
        EXPECT_EQ(m.destination, c.call.destination);
        EXPECT_EQ(m.path, c.call.path);
        EXPECT_EQ(m.interface, c.call.interface);
        EXPECT_EQ(m.member, c.call.member);
        EXPECT_FALSE(m.reply_serial);
        // A missing argument and an empty one differ on the wire: the first has neither signature
        // nor body, the second has signature s and a body of five bytes.
        if (c.call.argument) {
            EXPECT_EQ(m.signature, "s");
            std::vector<std::string> values;
            ASSERT_TRUE(ReadStrings(m, values));
            EXPECT_EQ(values, std::vector<std::string>{std::string(*c.call.argument)});
        } else {
            EXPECT_EQ(m.signature, "");
            EXPECT_EQ(m.body, "");
        }
    }
}

TEST(BusMessage, RefusedCallsLeaveTheOutputAsItWas) {
    struct Case {
        const char* legend;
        MethodCall call;
        std::uint32_t serial;
    };
    const MethodCall good = NameHasOwner();
    // The argument alone fills the cap, so the header takes the message over it. The string must
    // outlive the cases, because the call holds a view of it.
    const std::string too_long(kMaxMessageBytes, 'a');
    // Each row changes one thing in a copy of a good call, so the refusal can be put down to that
    // change.
    auto with = [&](auto change) {
        MethodCall c = good;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"serial 0", good, 0},
        {"destination of one element", with([](MethodCall& c) { c.destination = "RoadRunner"; }), 1},
        {"destination element starting with a digit", with([](MethodCall& c) { c.destination = "Road.9SDK"; }), 1},
        {"empty destination", with([](MethodCall& c) { c.destination = ""; }), 1},
        {"path not starting with a slash", with([](MethodCall& c) { c.path = "org/x"; }), 1},
        {"path ending with a slash", with([](MethodCall& c) { c.path = "/org/"; }), 1},
        {"path with an empty element", with([](MethodCall& c) { c.path = "/org//x"; }), 1},
        {"interface with an empty element", with([](MethodCall& c) { c.interface = "org..DBus"; }), 1},
        {"interface of one element", with([](MethodCall& c) { c.interface = "DBus"; }), 1},
        {"member with a dot", with([](MethodCall& c) { c.member = "Name.HasOwner"; }), 1},
        {"empty member", with([](MethodCall& c) { c.member = ""; }), 1},
        {"argument holding a NUL", with([](MethodCall& c) { c.argument = "Road\0Runner"sv; }), 1},
        {"argument with a stray continuation byte", with([](MethodCall& c) { c.argument = "\x80"sv; }), 1},
        {"argument with an overlong slash", with([](MethodCall& c) { c.argument = "\xC0\xAF"sv; }), 1},
        {"argument with a surrogate", with([](MethodCall& c) { c.argument = "\xED\xA0\x80"sv; }), 1},
        {"argument ending inside a Cyrillic letter", with([](MethodCall& c) { c.argument = "Расход\xD0"sv; }), 1},
        {"argument larger than a message we take",
         with([&](MethodCall& c) { c.argument = std::string_view(too_long); }), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The output may already hold earlier calls, so a refused one must not leave even part of
        // a message behind them.
        std::string out = "before";
        EXPECT_FALSE(AppendMethodCall(out, c.serial, c.call));
        EXPECT_EQ(out, "before");
    }
}

TEST(BusMessage, ReadsTheBigEndianReply) {
    // The fields end at 16 + 63 = 79, the body starts at the next multiple of 8, which is 80, and
    // its four bytes make 84.
    ASSERT_EQ(MessageLength(kBigEndianReply), 84u);
    Message m;
    ASSERT_TRUE(ParseMessage(kBigEndianReply, m));
    EXPECT_TRUE(m.big_endian);
    EXPECT_EQ(m.type, MessageType::MethodReturn);
    EXPECT_EQ(m.flags, 0x1);
    // A serial of 258 shows a wrong byte order at once: read as little-endian, 00 00 01 02 would
    // be 33619968.
    EXPECT_EQ(m.serial, 258u);
    // This is the serial of the call being answered; the reply's own serial is the 258 above.
    EXPECT_EQ(m.reply_serial, 7u);
    EXPECT_EQ(m.destination, ":1.5");
    EXPECT_EQ(m.sender, "org.freedesktop.DBus");
    EXPECT_EQ(m.signature, "b");
    bool value = false;
    ASSERT_TRUE(ReadBoolean(m, value));
    EXPECT_TRUE(value);
}

TEST(BusMessage, ReadsTheNameOwnerChangedSignal) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // Type 4 is a signal. It has no reply serial, but it does need a path, an interface and a
        // member.
        const std::string bytes = Build(
            big, 4, 9,
            [](Wire& w) {
                w.StrField(1, 'o', "/org/freedesktop/DBus");
                w.StrField(2, 's', "org.freedesktop.DBus");
                w.StrField(3, 's', "NameOwnerChanged");
                w.StrField(7, 's', "org.freedesktop.DBus");
                w.SigField("sss");
            },
            [](Wire& w) {
                // The first string takes 4 + 14 + 1 = 19 bytes, so the second is read rightly only
                // if the reader steps over one byte of padding.
                w.Str("RoadRunner.SDK");
                w.Str(":1.5");
                w.Str("");  // no new owner: the front-end has gone
            });
        ASSERT_EQ(MessageLength(bytes), bytes.size());
        Message m;
        ASSERT_TRUE(ParseMessage(bytes, m));
        EXPECT_EQ(m.type, MessageType::Signal);
        EXPECT_EQ(m.member, "NameOwnerChanged");
        std::vector<std::string> values;
        ASSERT_TRUE(ReadStrings(m, values));
        // The values come in the order name, old owner, new owner. The empty last one must stay in
        // the list, since it is what tells that the name was given up.
        EXPECT_EQ(values, (std::vector<std::string>{"RoadRunner.SDK", ":1.5", ""}));
    }
}

TEST(BusMessage, ReadsAnErrorAndStepsOverUnknownFields) {
    const std::string bytes = Build(
        false, 3, 5,
        [](Wire& w) {
            w.StrField(4, 's', "org.freedesktop.DBus.Error.ServiceUnknown");
            w.Pad(8);
            // Code 5 is REPLY_SERIAL, a number, so it is written by hand; StrField only does
            // strings. Code and signature take four bytes, which leaves the number aligned.
            w.Byte(5);
            w.Sig("u");
            w.U32(7);
            // Unknown codes of several basic types, each stepped over by its extent.
            w.Pad(8);
            w.Byte(42);
            w.Sig("t");
            // A 64-bit number aligns to 8, so four zeros come between the signature and the value.
            // A reader that forgot them would lose its place in the fields that follow.
            w.Pad(8);
            w.bytes.append(8, '\xFF');
            w.StrField(43, 'o', "/x");
            w.Pad(8);
            w.Byte(44);
            w.Sig("y");
            // A value of one byte ends off the 8-byte grid, so the next field is found only if its
            // padding is skipped.
            w.Byte(0xEE);
            // SIGNATURE comes after the unknown fields on purpose: a wrong step over one of them
            // would spoil it, and the body could not be read.
            w.SigField("s");
        },
        [](Wire& w) { w.Str("Имя RoadRunner.SDK не занято"); });
    Message m;
    ASSERT_TRUE(ParseMessage(bytes, m));
    EXPECT_EQ(m.type, MessageType::Error);
    EXPECT_EQ(m.error_name, "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(m.reply_serial, 7u);
    std::vector<std::string> values;
    ASSERT_TRUE(ReadStrings(m, values));
    EXPECT_EQ(values, std::vector<std::string>{"Имя RoadRunner.SDK не занято"});
}

TEST(BusMessage, ParsesATypeItDoesNotKnowForTheCallerToIgnore) {
    // A type the protocol may add later has the fields of any message; the reader
    // steps over it rather than taking the stream for broken.
    const std::string bytes = Patched(kNameHasOwner, 1, "\x05");
    Message m;
    ASSERT_TRUE(ParseMessage(bytes, m));
    // Compared as a number, because the value is kept as it came instead of being mapped to a
    // known type.
    EXPECT_EQ(static_cast<int>(m.type), 5);
    EXPECT_EQ(m.member, "NameHasOwner");
}

TEST(BusMessage, MeasuresOnlyWhatItTakes) {
    struct Case {
        const char* legend;
        std::string bytes;
        // Three outcomes: 0 when more bytes are needed, no value when the stream cannot be
        // followed, and otherwise the size of the whole message, even if part of it has yet to
        // come.
        std::optional<std::size_t> length;
    };
    // Most rows patch the fixed header of a good call, whose length is 144 + 19 = 163. The cap is
    // 2^20 bytes in all: an array of 128 ends at 16 + 128 = 144, which leaves 2^20 - 144 for the
    // body. An array of 121 ends at 137 and is padded to the same 144. One of 4 GiB less one would
    // wrap to 15 if the 16 were added in 32 bits.
    const Case cases[] = {
        {"nothing yet", "", 0},
        {"fifteen bytes of a good call", kNameHasOwner.substr(0, 15), 0},
        {"the fixed header alone is enough to measure", kNameHasOwner.substr(0, 16), 163},
        {"bad endianness byte", Patched(kNameHasOwner, 0, "x"), std::nullopt},
        {"version 2", Patched(kNameHasOwner, 3, "\x02"), std::nullopt},
        {"type 0", Patched(kNameHasOwner, 1, "\x00"sv), std::nullopt},
        {"unknown type 9: measured, so it can be stepped over", Patched(kNameHasOwner, 1, "\x09"), 163},
        {"body of the cap alone", Patched(kNameHasOwner, 4, "\x00\x00\x10\x00"sv), std::nullopt},
        {"body of 4 GiB less one", Patched(kNameHasOwner, 4, "\xFF\xFF\xFF\xFF"), std::nullopt},
        {"field array over 64 MiB", Patched(kNameHasOwner, 12, "\x01\x00\x00\x04"sv), std::nullopt},
        {"field array of 4 GiB less one: no wrap-around",
         Patched(kNameHasOwner, 12, "\xFF\xFF\xFF\xFF"), std::nullopt},
        {"one byte over the cap: field array of 128 (body at 144), body of 2^20 - 143",
         Patched(Patched(kNameHasOwner, 12, "\x80\x00\x00\x00"sv), 4, "\x71\xFF\x0F\x00"sv), std::nullopt},
        {"exactly the cap: field array of 128 (body at 144), body of 2^20 - 144",
         Patched(Patched(kNameHasOwner, 12, "\x80\x00\x00\x00"sv), 4, "\x70\xFF\x0F\x00"sv), kMaxMessageBytes},
        {"field array of 121 rounds up to the same body start",
         Patched(Patched(kNameHasOwner, 12, "\x79\x00\x00\x00"sv), 4, "\x70\xFF\x0F\x00"sv), kMaxMessageBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(MessageLength(c.bytes), c.length);
    }
}

TEST(BusMessage, RefusesMalformedMessages) {
    struct Case {
        const char* legend;
        std::string bytes;
    };
    const std::string& call = kNameHasOwner;
    // The offsets are those marked in kNameHasOwner. In a string field the code is at +0, the type
    // letter at +2, the length at +4 and the text at +8, so 18 and 82 are type letters, 45 is the
    // path's NUL, 46 its first padding byte and 92 the fifth letter of the member. Changing a code
    // to an unknown one takes the field away without moving a byte.
    const Case cases[] = {
        {"truncated by one byte", call.substr(0, call.size() - 1)},
        {"one byte too many", call + '\0'},
        {"bad endianness byte", Patched(call, 0, "x")},
        {"version 2", Patched(call, 3, "\x02")},
        {"type 0", Patched(call, 1, "\x00"sv)},
        {"serial 0", Patched(call, 8, "\x00\x00\x00\x00"sv)},
        {"body length one short of the bytes", Patched(call, 4, "\x12")},
        {"body length one more than the bytes", Patched(call, 4, "\x14")},
        {"field array ending inside the SIGNATURE field", Patched(call, 12, "\x7e")},
        {"path without its NUL", Patched(call, 45, "x")},
        {"NUL inside the member", Patched(call, 84 + 4 + 4, "\x00"sv)},
        {"path with a string length past the array", Patched(call, 20, "\xFF\x00\x00\x00"sv)},
        {"non-zero padding after the path", Patched(call, 46, "\x01")},
        {"non-zero padding before the body", Patched(call, 143, "\x01")},
        {"path given as a string", Patched(call, 18, "s")},
        {"member given as an object path", Patched(call, 82, "o")},
        {"destination field holding an array of strings",
         Build(false, 1, 2,
               [](Wire& w) {
                   w.StrField(1, 'o', "/");
                   w.StrField(3, 's', "Ping");
                   // The array itself is well formed: its length of 6 is one string of 4 + 1 + 1
                   // bytes. It is refused because a destination has to be a plain string.
                   w.Pad(8); w.Byte(6); w.Sig("as"); w.U32(6); w.Str("a");
               },
               [](Wire&) {})},
        {"field code 0", Patched(call, 104, "\x00"sv)},
        {"interface given twice (destination's code made 2)", Patched(call, 104, "\x02")},
        {"body without a signature (its code made unknown)", Patched(call, 136, "\x0c")},
        {"signature field of a bad signature", Patched(call, 141, ")")},
        {"bad UTF-8 in an unknown string field",
         Patched(Patched(call, 104, "\x0b"), 112, "\xFF")},
        {"Cyrillic letter in the member", Patched(call, 88, "\xD0\x98")},
        {"call without a member (its code made unknown)", Patched(call, 80, "\x0d")},
        {"call without a path (its code made unknown)", Patched(call, 16, "\x0d")},
        {"reply without a reply serial (its code made unknown)", Patched(kBigEndianReply, 16, "\x0b")},
        {"reply serial 0", Patched(kBigEndianReply, 20, "\x00\x00\x00\x00"sv)},
        {"reply truncated in its body", kBigEndianReply.substr(0, 83)},
        {"error without an error name",
         Build(false, 3, 2, [](Wire& w) { w.Pad(8); w.Byte(5); w.Sig("u"); w.U32(1); }, [](Wire&) {})},
        {"signal without an interface",
         Build(false, 4, 2, [](Wire& w) { w.StrField(1, 'o', "/"); w.StrField(3, 's', "Ping"); }, [](Wire&) {})},
        {"unknown field holding an array",
         Build(false, 2, 2,
               [](Wire& w) {
                   // The reply serial is there so that the message lacks nothing a reply needs,
                   // and the unknown field after it is the cause of the refusal.
                   w.Pad(8); w.Byte(5); w.Sig("u"); w.U32(1);
                   w.Pad(8); w.Byte(30); w.Sig("ay"); w.U32(1); w.Byte(0);
               },
               [](Wire&) {})},
        {"unknown boolean field of 2",
         Build(false, 2, 2,
               [](Wire& w) {
                   w.Pad(8); w.Byte(5); w.Sig("u"); w.U32(1);
                   // On the wire a boolean is a 32-bit number that may be 0 or 1, so a 2 is
                   // malformed even in a field whose code is unknown.
                   w.Pad(8); w.Byte(30); w.Sig("b"); w.U32(2);
               },
               [](Wire&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Message m;
        // Set beforehand to show that a failed parse leaves the caller's message alone instead of
        // half filled.
        m.member = "untouched";
        EXPECT_FALSE(ParseMessage(c.bytes, m));
        EXPECT_EQ(m.member, "untouched");
    }
}

// A body as the parser hands it over, for the readers alone.
Message Body(std::string signature, std::string body, bool big = false) {
    // Nothing here checks that the body fits the signature, so the rows can pair bytes and
    // signatures that do not belong together.
    Message m;
    m.type = MessageType::MethodReturn;
    m.signature = std::move(signature);
    m.body = std::move(body);
    m.big_endian = big;
    return m;
}

TEST(BusMessage, ReadsABooleanOnlyFromABooleanBody) {
    struct Case {
        const char* legend;
        Message message;
        std::optional<bool> value;  // none: refused
    };
    // The byte order matters for so small a value: 00 00 00 01 read as little-endian is 16777216,
    // which is neither 0 nor 1. The signature has to be exactly b and the body exactly four bytes
    // long.
    const Case cases[] = {
        {"false", Body("b", Hex("00000000")), false},
        {"true, little-endian", Body("b", Hex("01000000")), true},
        {"true, big-endian", Body("b", Hex("00000001"), true), true},
        {"1 read in the wrong byte order is no boolean", Body("b", Hex("00000001")), std::nullopt},
        {"2", Body("b", Hex("02000000")), std::nullopt},
        {"signature of a number", Body("u", Hex("01000000")), std::nullopt},
        {"signature of two booleans", Body("bb", Hex("01000000 00000000")), std::nullopt},
        {"body too short", Body("b", Hex("010000")), std::nullopt},
        {"body too long", Body("b", Hex("01000000 00")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        bool value = false;
        const bool ok = ReadBoolean(c.message, value);
        // Has to stop the test on a mismatch, because the value of the row is taken below and a
        // refused row has none.
        ASSERT_EQ(ok, c.value.has_value());
        if (ok) {
            EXPECT_EQ(value, *c.value);
        }
    }
}

TEST(BusMessage, ReadsStringsOnlyFromAStringsBody) {
    struct Case {
        const char* legend;
        Message message;
        std::optional<std::vector<std::string>> values;  // none: refused
    };
    // In the two-string row the first string ends at 6, two zeros lead to 8, and the empty second
    // one takes five bytes, 13 in all. With a length of ffffffff, adding the offset 4 and the NUL
    // in 32 bits would wrap to 4 and seem to fit. In d0ff the first byte opens a two-byte letter
    // that ff cannot finish.
    const Case cases[] = {
        {"one string", Body("s", Hex("02000000 6f6b 00")), std::vector<std::string>{"ok"}},
        {"two, the second aligned to 4 after zero padding",
         Body("ss", Hex("01000000 61 00 0000 00000000 00")), std::vector<std::string>{"a", ""}},
        {"big-endian", Body("s", Hex("00000002 6f6b 00"), true), std::vector<std::string>{"ok"}},
        {"empty signature", Body("", ""), std::nullopt},
        {"signature of a boolean", Body("b", Hex("01000000")), std::nullopt},
        {"string then boolean", Body("sb", Hex("01000000 61 00 0000 01000000")), std::nullopt},
        {"string overrunning the body", Body("s", Hex("05000000 6f6b 00")), std::nullopt},
        {"length of 4 GiB less one", Body("s", Hex("ffffffff 6f6b 00")), std::nullopt},
        {"string without its NUL", Body("s", Hex("02000000 6f6b 78")), std::nullopt},
        {"NUL inside", Body("s", Hex("03000000 6f006b 00")), std::nullopt},
        {"bad UTF-8", Body("s", Hex("02000000 d0ff 00")), std::nullopt},
        {"non-zero padding before the second", Body("ss", Hex("01000000 61 00 0100 00000000 00")), std::nullopt},
        {"fewer strings than the signature", Body("ss", Hex("01000000 61 00")), std::nullopt},
        {"bytes after the last string", Body("s", Hex("01000000 61 00 00")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<std::string> values{"untouched"};
        const bool ok = ReadStrings(c.message, values);
        ASSERT_EQ(ok, c.values.has_value());
        // One comparison serves both outcomes: the strings read, or the old content when the body
        // is refused, even if its first string was good.
        EXPECT_EQ(values, ok ? *c.values : std::vector<std::string>{"untouched"});
    }
}

TEST(BusMessage, NamesFollowTheBusRules) {
    struct Case {
        const char* legend;
        // The checker is part of the row, so one table covers bus names, paths, interfaces,
        // members and signatures.
        bool (*check)(std::string_view);
        std::string name;
        bool valid;
    };
    // The long names sit on both sides of the limit of 255 bytes: a. and 253 letters are just
    // allowed, one more is not. An element may start with a digit in a unique name such as :1.5
    // but not in a well-known one. Arrays and structs may each be nested 32 deep, and the rows of
    // 33 are refused for depth alone.
    const Case cases[] = {
        {"well-known bus name", IsValidBusName, "RoadRunner.SDK", true},
        {"bus name with a dash and digits", IsValidBusName, "org.car-pc.Front2", true},
        {"unique bus name", IsValidBusName, ":1.5", true},
        {"unique name of one element", IsValidBusName, ":15", false},
        {"well-known element starting with a digit", IsValidBusName, "org.1car", false},
        {"bus name starting with a dot", IsValidBusName, ".org.x", false},
        {"bus name ending with a dot", IsValidBusName, "org.x.", false},
        {"bus name of 255 bytes", IsValidBusName, "a." + std::string(253, 'b'), true},
        {"bus name of 256 bytes", IsValidBusName, "a." + std::string(254, 'b'), false},
        {"unique bus name of 256 bytes", IsValidBusName, ":1." + std::string(253, '1'), false},
        {"bus name with a space", IsValidBusName, "Road Runner.SDK", false},
        {"root path", IsValidObjectPath, "/", true},
        {"path of elements", IsValidObjectPath, "/org/freedesktop/DBus_1", true},
        {"empty path", IsValidObjectPath, "", false},
        {"path with a dot", IsValidObjectPath, "/org.x", false},
        {"double slash", IsValidObjectPath, "//", false},
        {"interface", IsValidInterface, "org.freedesktop.DBus", true},
        {"interface with a dash", IsValidInterface, "org.car-pc", false},
        {"interface element starting with a digit", IsValidInterface, "org.7x", false},
        {"interface of 256 bytes", IsValidInterface, "a." + std::string(254, 'b'), false},
        {"member", IsValidMember, "NameHasOwner", true},
        {"member with underscore and digits", IsValidMember, "_get2", true},
        {"member starting with a digit", IsValidMember, "2get", false},
        {"member of 256 bytes", IsValidMember, std::string(256, 'm'), false},
        {"member with a dash", IsValidMember, "Get-Value", false},
        {"no signature at all", IsValidSignature, "", true},
        {"signature of the header fields", IsValidSignature, "yyyyuua(yv)", true},
        {"dictionary of variants", IsValidSignature, "a{sv}", true},
        {"dict entry outside an array", IsValidSignature, "{sv}", false},
        {"dict entry with a container key", IsValidSignature, "a{(s)v}", false},
        {"empty struct", IsValidSignature, "()", false},
        {"unclosed struct", IsValidSignature, "(ss", false},
        {"array of nothing", IsValidSignature, "a", false},
        {"unknown type code", IsValidSignature, "z", false},
        {"32 nested arrays", IsValidSignature, std::string(32, 'a') + "y", true},
        {"33 nested arrays", IsValidSignature, std::string(33, 'a') + "y", false},
        {"32 nested structs", IsValidSignature, std::string(32, '(') + "y" + std::string(32, ')'), true},
        {"33 nested structs", IsValidSignature, std::string(33, '(') + "y" + std::string(33, ')'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(c.check(c.name), c.valid);
    }
}

TEST(BusMessage, TextIsStrictUtf8WithoutNul) {
    struct Case {
        const char* legend;
        // A view with its own length, so that the row with a NUL keeps the letter after it.
        std::string_view text;
        bool valid;
    };
    // The rows stand at the edges of UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4
    // 90 80 80 would be the one after it. E0 80 AF spells the slash, 2F, in three bytes instead of
    // one, and ED B0 80 would be the surrogate U+DC00.
    const Case cases[] = {
        {"Cyrillic", "Расход 7,5", true},
        {"four-byte letter", "\xF0\x9F\x9A\x97", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"a noncharacter, which D-Bus now takes", "\xEF\xBF\xBF", true},
        {"NUL", "a\0b"sv, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong three-byte slash", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xB0\x80", false},
        {"lead byte without its continuation", "\xD0 ", false},
        {"lone continuation", "\xBF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(IsValidText(c.text), c.valid);
    }
}

}  // namespace
