// Decimal words to the nearest float. Most words take an exact path in double
// arithmetic; a word that path cannot prove correctly rounded goes to
// std::from_chars, which rounds correctly.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <charconv>

#include "model/model.h"

enum {
    EXACT_DIGITS = 19,  // digits a uint64_t holds without wrapping
    EXACT_POWER = 22,   // 10^22 is the largest power of ten a double holds exactly
};

static const double POWERS_OF_TEN[EXACT_POWER + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// The doubles nearest 10^-k, each within half a unit of the exact power.
static const double NEGATIVE_POWERS_OF_TEN[EXACT_POWER + 1] = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22,
};

// A decimal word taken apart: significand digits and exponent.
struct Decimal {
    const char* digits;    // the unsigned part, from the first digit or point
    uint64_t significand;  // the digits as one integer; wrapped beyond EXACT_DIGITS
    int32_t digit_count;   // digits before and after the point
    int32_t exponent;      // of the significand's last digit
};

static int is_digit(char c) {
    return (unsigned char)(c - '0') < 10;
}

// nan, inf or infinity in any case, after the sign. NaN is the quiet one.
static int parse_special(const char* p, const char* end, int negative, float* value) {
    static const char* const WORDS[3] = {"nan", "inf", "infinity"};
    size_t length = (size_t)(end - p);
    for (int w = 0; w < 3; w++) {
        if (strlen(WORDS[w]) != length)
            continue;
        size_t i = 0;
        while (i < length && (p[i] | 0x20) == WORDS[w][i])
            i++;
        if (i < length)
            continue;
        uint32_t bits = (w == 0 ? 0x7FC00000u : 0x7F800000u) | (negative ? 0x80000000u : 0u);
        memcpy(value, &bits, 4);
        return 1;
    }
    return 0;
}

// Whether the 8 bytes (little-endian) are all decimal digits.
static int eight_digits(uint64_t bytes) {
    return (((bytes + 0x4646464646464646ull) | (bytes - 0x3030303030303030ull)) & 0x8080808080808080ull) == 0;
}

// The value of 8 digit bytes, the first the most significant, in three
// multiplications of pairs, quads and the two halves.
static uint32_t eight_digits_value(uint64_t bytes) {
    bytes -= 0x3030303030303030ull;
    bytes = bytes * 10 + (bytes >> 8);
    bytes = ((bytes & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
             ((bytes >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
            32;
    return (uint32_t)bytes;
}

// A run of digits into the significand, 8 at a time where the word has them.
static inline __attribute__((always_inline)) const char* take_digits(const char* p, const char* end,
                                                                     uint64_t* significand) {
    uint64_t bytes;
    while (end - p >= 8) {
        memcpy(&bytes, p, 8);
        if (!eight_digits(bytes))
            break;
        *significand = *significand * 100000000 + eight_digits_value(bytes);
        p += 8;
    }
    for (; p < end && is_digit(*p); p++)
        *significand = *significand * 10 + (uint64_t)(*p - '0');
    return p;
}

// Digits, an optional point with digits, an optional exponent, nothing else.
// Exponents are clamped far beyond any float, so no sum below can wrap.
static inline __attribute__((always_inline)) int parse_decimal(const char* p, const char* end, Decimal* d) {
    d->digits = p;
    d->significand = 0;
    const char* whole_end = take_digits(p, end, &d->significand);
    int32_t whole = (int32_t)(whole_end - p);
    int32_t fraction = 0;
    p = whole_end;
    if (p < end && *p == '.') {
        const char* fraction_end = take_digits(p + 1, end, &d->significand);
        fraction = (int32_t)(fraction_end - (p + 1));
        p = fraction_end;
    }
    if (whole + fraction == 0)
        return 0;
    int32_t written = 0;
    if (p < end && (*p | 0x20) == 'e') {
        p++;
        int negative = p < end && *p == '-';
        p += p < end && (*p == '+' || *p == '-');
        const char* start = p;
        for (; p < end && is_digit(*p); p++)
            if (written < 100000000)
                written = written * 10 + (*p - '0');
        if (p == start)
            return 0;
        written = negative ? -written : written;
    }
    if (p != end)
        return 0;
    d->digit_count = whole + fraction;
    d->exponent = written - fraction;
    return 1;
}

static int is_nonzero_digit(char c) {
    return c >= '1' && c <= '9';
}

// Whether a digit of the significand is not 0. The digits, and the point if
// any, are the first digit_count (+ 1) bytes, all before `end`.
static int nonzero(const Decimal* d, const char* end) {
    for (const char* p = d->digits; p < end && (is_digit(*p) || *p == '.'); p++)
        if (is_nonzero_digit(*p))
            return 1;
    return 0;
}

// Whether the first non-zero digit stands at ten to a power of at least 0.
static int at_least_one(const Decimal* d) {
    int32_t power = d->exponent + d->digit_count - 1;  // of the first digit
    for (const char* p = d->digits; !is_nonzero_digit(*p); p++)
        if (*p != '.')
            power--;
    return power >= 0;
}

// The double nearest the significand times ten to the exponent, from one
// correctly rounded operation on exact operands: it differs from the exact
// value by at most half its unit.
static double exact_double(const Decimal* d) {
    double x = (double)(int64_t)d->significand;  // at most 2^53: exact, and a signed conversion is one instruction
    return d->exponent < 0 ? x / POWERS_OF_TEN[-d->exponent] : x * POWERS_OF_TEN[d->exponent];
}

// Whether rounding the double x to float gives the float nearest a value that
// lies within `slack` units of x: true unless a point half-way between two
// floats lies within that distance (the value may then round the other way).
// Floats in the normal range only: subnormal and overflowing results round
// at other bits.
static int rounds_as_float(double x, uint64_t slack) {
    if (!(x >= (double)FLT_MIN && x <= (double)FLT_MAX))
        return 0;
    uint64_t bits;
    memcpy(&bits, &x, 8);
    const uint64_t below_float = (1ull << 29) - 1;  // double bits under a normal float's last
    const uint64_t half = 1ull << 28;
    uint64_t low = bits & below_float;
    return (low > half ? low - half : half - low) > slack;
}

// The float nearest the decimal, when double arithmetic can show it. First a
// multiplication by the nearest double of ten to a negative power, two
// roundings of half a unit each (a division's latency would hold up every
// number); where that lands near a half-way point, the one-rounding form.
static inline __attribute__((always_inline)) int exact_float(const Decimal* d, float* value) {
    if (d->digit_count > EXACT_DIGITS || d->significand > (1ull << 53))
        return 0;
    if (d->exponent < -EXACT_POWER || d->exponent > EXACT_POWER)
        return 0;
    if (d->significand == 0) {
        *value = 0.0f;
        return 1;
    }
    if (d->exponent < 0) {
        double x = (double)(int64_t)d->significand * NEGATIVE_POWERS_OF_TEN[-d->exponent];
        if (rounds_as_float(x, 8)) {
            *value = (float)x;
            return 1;
        }
    }
    double x = exact_double(d);
    if (!rounds_as_float(x, 0))
        return 0;
    *value = (float)x;
    return 1;
}

int model_parse_float(const char* text, size_t length, float* value) {
    const char* p = text;
    const char* end = text + length;
    int negative = p < end && *p == '-';
    p += p < end && (*p == '+' || *p == '-');
    Decimal d;
    if (!parse_decimal(p, end, &d))
        return parse_special(p, end, negative, value);
    float magnitude;
    if (!exact_float(&d, &magnitude)) {
        if (!nonzero(&d, end)) {
            magnitude = 0.0f;
        } else {
            std::from_chars_result r = std::from_chars(d.digits, end, magnitude);
            if (r.ptr != end)
                return 0;
            // Out of range both ways: beyond the largest float or below half the smallest.
            if (r.ec == std::errc::result_out_of_range)
                magnitude = at_least_one(&d) ? INFINITY : 0.0f;
        }
    }
    *value = negative ? -magnitude : magnitude;
    return 1;
}
