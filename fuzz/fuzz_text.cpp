// FixedText and HoursText on any double.
//
// Input: bytes 0..7 the bit pattern of the value (missing bytes are zero),
// byte 8 the decimals the callers use (1, 2 or 3), byte 9 the decimal
// separator (point or comma), byte 10 the time separator (a printable ASCII
// character other than a letter).
//
// FixedText is checked against the exact decimal value of the double, worked
// out here from its bits with big integers: the text must be a multiple of the
// last place the six-significant-digit rule keeps, lie within half that place
// of the value (a tie going away from zero), have the fixed or the scientific
// shape by its size, and carry a minus sign only when it is not zero. HoursText
// must have the "hh:mm:ss" shape, and for 0 to 1e9 hours show the seconds of
// the day of the duration rounded to the millisecond, allowing the rounding
// error of the double arithmetic.

#include "ui/text_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Trap(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_text: %s: \"%s\"\n", what, text.c_str());
    __builtin_trap();
}

void Check(bool ok, const char* what, const std::string& text) {
    if (!ok) Trap(what, text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A non-negative exact decimal: integer digits (no leading zeros, "0" for
// none) and fraction digits.
struct Decimal {
    std::string whole = "0";
    std::string frac;
};

// Natural number in base 1e9, least significant limb first.
struct BigNat {
    std::vector<std::uint32_t> limbs{0};

    void Multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t x = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(x % 1000000000);
            carry = x / 1000000000;
        }
        while (carry > 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000));
            carry /= 1000000000;
        }
    }

    std::string Text() const {
        std::string s = std::to_string(limbs.back());
        char part[16];
        for (std::size_t i = limbs.size() - 1; i-- > 0;) {
            std::snprintf(part, sizeof part, "%09u", limbs[i]);
            s += part;
        }
        return s;
    }
};

// |value| exactly, from its bits: mantissa times a power of two.
Decimal ExactValue(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (field != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = field - 1075;
    }
    BigNat n;
    n.limbs = {static_cast<std::uint32_t>(mantissa % 1000000000),
               static_cast<std::uint32_t>(mantissa / 1000000000 % 1000000000),
               static_cast<std::uint32_t>(mantissa / 1000000000 / 1000000000)};
    while (n.limbs.size() > 1 && n.limbs.back() == 0) n.limbs.pop_back();

    Decimal d;
    if (exponent >= 0) {
        for (int e = exponent; e > 0; e -= 16) n.Multiply(1u << (e < 16 ? e : 16));
        d.whole = n.Text();
        return d;
    }
    // m * 2^-k = m * 5^k / 10^k
    const int k = -exponent;
    for (int e = k; e > 0; e -= 13) {
        std::uint32_t power = 1;
        for (int i = 0; i < (e < 13 ? e : 13); ++i) power *= 5;
        n.Multiply(power);
    }
    std::string digits = n.Text();
    if (digits.size() <= static_cast<std::size_t>(k)) digits.insert(0, k - digits.size() + 1, '0');
    d.whole = digits.substr(0, digits.size() - k);
    d.frac = digits.substr(digits.size() - k);
    const std::size_t first = d.whole.find_first_not_of('0');
    d.whole = first == std::string::npos ? "0" : d.whole.substr(first);
    return d;
}

// Both numbers as digit strings of the same length, the point at the same place.
void Align(const Decimal& a, const Decimal& b, std::string& x, std::string& y) {
    const std::size_t w = std::max(a.whole.size(), b.whole.size());
    const std::size_t f = std::max(a.frac.size(), b.frac.size());
    x = std::string(w - a.whole.size(), '0') + a.whole + a.frac + std::string(f - a.frac.size(), '0');
    y = std::string(w - b.whole.size(), '0') + b.whole + b.frac + std::string(f - b.frac.size(), '0');
}

int Compare(const Decimal& a, const Decimal& b) {
    std::string x, y;
    Align(a, b, x, y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// |a - b|.
Decimal Distance(const Decimal& a, const Decimal& b) {
    std::string x, y;
    Align(a, b, x, y);
    if (x < y) std::swap(x, y);
    const std::size_t f = std::max(a.frac.size(), b.frac.size());
    int borrow = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
        int digit = (x[i] - '0') - (y[i] - '0') - borrow;
        borrow = digit < 0;
        x[i] = static_cast<char>('0' + digit + 10 * borrow);
    }
    Decimal d;
    d.whole = x.substr(0, x.size() - f);
    d.frac = x.substr(x.size() - f);
    const std::size_t first = d.whole.find_first_not_of('0');
    d.whole = first == std::string::npos ? "0" : d.whole.substr(first);
    return d;
}

// Half of one unit in the place `places` after the point (before it when negative).
Decimal HalfUnit(int places) {
    Decimal d;
    if (places >= 0) {
        d.frac = std::string(static_cast<std::size_t>(places), '0') + "5";
    } else {
        d.whole = "5" + std::string(static_cast<std::size_t>(-places - 1), '0');
    }
    return d;
}

bool IsZero(const Decimal& d) {
    return d.whole == "0" && d.frac.find_first_not_of('0') == std::string::npos;
}

void CheckFixedText(double value, int decimals, char sep) {
    const std::string text = FixedText(value, decimals, sep);
    if (std::isnan(value)) {
        Check(text == "NAN", "not a number", text);
        return;
    }
    if (std::isinf(value)) {
        Check(text == (value < 0 ? "-INF" : "INF"), "infinity", text);
        return;
    }

    const Decimal exact = ExactValue(value);
    const int k = exact.whole == "0" ? 0 : static_cast<int>(exact.whole.size());
    const int places = std::min(decimals, 6 - k);  // the last place kept

    const bool minus = !text.empty() && text[0] == '-';
    const std::string body = text.substr(minus ? 1 : 0);
    Decimal shown;
    const std::size_t e = body.find('E');
    if (e == std::string::npos) {
        // Fixed: integer digits, the separator, exactly `decimals` digits.
        const std::size_t point = body.find(sep);
        Check(point != std::string::npos && point > 0 && point <= 6, "fixed form without its separator", text);
        shown.whole = body.substr(0, point);
        shown.frac = body.substr(point + 1);
        Check(shown.whole.find_first_not_of("0123456789") == std::string::npos &&
                  (shown.whole == "0" || shown.whole[0] != '0'),
              "integer digits", text);
        Check(shown.frac.size() == static_cast<std::size_t>(decimals) &&
                  shown.frac.find_first_not_of("0123456789") == std::string::npos,
              "decimals", text);
        for (std::size_t i = static_cast<std::size_t>(std::max(places, 0)); i < shown.frac.size(); ++i) {
            Check(shown.frac[i] == '0', "a digit past the sixth significant one", text);
        }
    } else {
        // Scientific: d[,ddddd]E<exponent>, six significant digits at most.
        const std::string mantissa = body.substr(0, e);
        const std::string exponent = body.substr(e + 1);
        Check(!exponent.empty() && exponent[0] != '0' &&
                  exponent.find_first_not_of("0123456789") == std::string::npos && exponent.size() < 4,
              "exponent", text);
        Check(!mantissa.empty() && mantissa[0] >= '1' && mantissa[0] <= '9', "first significant digit", text);
        std::string digits(1, mantissa[0]);
        if (mantissa.size() > 1) {
            Check(mantissa[1] == sep && mantissa.size() > 2, "mantissa separator", text);
            digits += mantissa.substr(2);
            Check(digits.find_first_not_of("0123456789") == std::string::npos && digits.back() != '0',
                  "mantissa digits", text);
        }
        Check(digits.size() <= 6, "more than six significant digits", text);
        const int x = std::stoi(exponent);
        Check(x >= 6, "scientific form below a million", text);
        shown.whole = digits + std::string(static_cast<std::size_t>(x + 1) - digits.size(), '0');
        const std::size_t rounded_away = std::min(shown.whole.size(), static_cast<std::size_t>(std::max(-places, 0)));
        for (std::size_t i = shown.whole.size() - rounded_away; i < shown.whole.size(); ++i) {
            Check(shown.whole[i] == '0', "a digit past the sixth significant one", text);
        }
    }

    // The fixed form below a million, the scientific one from there on.
    const bool million = shown.whole.size() > 6;
    Check(million == (e != std::string::npos), "fixed and scientific form mixed up", text);
    // Rounded to the last place kept, halves away from zero.
    const int side = Compare(Distance(shown, exact), HalfUnit(places));
    Check(side < 0 || (side == 0 && Compare(shown, exact) > 0), "not the value rounded", text);
    // A minus sign for a negative value that does not round to zero.
    Check(minus == (std::signbit(value) && !IsZero(shown)), "sign", text);
}

void CheckHoursText(double hours, char sep) {
    const std::string text = HoursText(hours, sep);
    Check(text.size() == 8 && text[2] == sep && text[5] == sep, "shape", text);
    for (std::size_t i : {0, 1, 3, 4, 6, 7}) Check(IsDigit(text[i]), "digit", text);
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    const int s = (text[6] - '0') * 10 + (text[7] - '0');
    Check(h < 24 && m < 60 && s < 60, "field range", text);
    if (!(hours >= 0 && hours < 1e9)) return;

    // The duration in ms; the double arithmetic may be off by a few units in
    // its last place, so every millisecond within that reach is accepted.
    const long double ms = static_cast<long double>(hours) * 3600000.0L;
    const long double reach = ms * 8e-16L + 1e-9L;
    const long long lo = static_cast<long long>(std::floor(ms - reach + 0.5L));
    const long long hi = static_cast<long long>(std::floor(ms + reach + 0.5L));
    const long long shown = h * 3600 + m * 60 + s;
    for (long long x = lo; x <= hi; ++x) {
        if (x % 86400000 / 1000 == shown) return;
    }
    Trap("not the seconds of the day", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bytes[11] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double value;
    std::memcpy(&value, bytes, sizeof value);
    const int decimals = 1 + bytes[8] % 3;
    const char decimal_sep = bytes[9] & 1 ? ',' : '.';
    char time_sep = static_cast<char>(0x21 + bytes[10] % 94);
    if ((time_sep >= 'A' && time_sep <= 'Z') || (time_sep >= 'a' && time_sep <= 'z')) time_sep = ':';

    CheckFixedText(value, decimals, decimal_sep);
    CheckHoursText(value, time_sep);
    return 0;
}
