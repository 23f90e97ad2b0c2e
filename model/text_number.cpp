// Decimal words to the nearest float. Most words take an exact path in double
// arithmetic; a word that path cannot prove correctly rounded goes to
// std::from_chars, which rounds correctly.
#include <charconv>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "model/model.h"

enum {
    EXACT_DIGITS = 19,  // digits a uint64_t holds without wrapping
    EXACT_POWER = 22,   // 10^22 is the largest power of ten a double holds exactly
};

static const double POWERS_OF_TEN[EXACT_POWER + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// A decimal word taken apart: sign, significand digits, exponent.
struct Decimal {
    int negative;
    const char* digits;    // the unsigned part, from the first digit or point
    uint64_t significand;  // the digits as one integer; wrapped beyond EXACT_DIGITS
    int32_t digit_count;   // digits before and after the point
    int32_t leading;       // power of ten of the first non-zero digit, as written
    int32_t exponent;      // of the significand's last digit
    int nonzero;           // some digit is not 0
};

static int is_digit(char c) {
    return (unsigned char)(c - '0') < 10;
}

static float with_sign(float value, int negative) {
    return negative ? -value : value;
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

// Digits, an optional point with digits, an optional exponent, nothing else.
// Exponents are clamped far beyond any float, so no sum below can wrap.
static int parse_decimal(const char* p, const char* end, Decimal* d) {
    d->digits = p;
    d->significand = 0;
    d->digit_count = 0;
    d->leading = 0;
    d->nonzero = 0;
    int32_t whole = 0;
    int32_t fraction = 0;
    int32_t first = -1;  // index among the digits of the first non-zero one
    for (; p < end && is_digit(*p); p++, whole++) {
        if (first < 0 && *p != '0')
            first = whole;
        d->significand = d->significand * 10 + (uint64_t)(*p - '0');
    }
    if (p < end && *p == '.') {
        for (p++; p < end && is_digit(*p); p++, fraction++) {
            if (first < 0 && *p != '0')
                first = whole + fraction;
            d->significand = d->significand * 10 + (uint64_t)(*p - '0');
        }
    }
    if (whole + fraction == 0)
        return 0;
    int32_t written = 0;
    if (p < end && (*p | 0x20) == 'e') {
        int negative = 0;
        p++;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        const char* start = p;
        for (; p < end && is_digit(*p); p++)
            if (written < 100000000)
                written = written * 10 + (*p - '0');
        if (p == start)
            return 0;
        if (negative)
            written = -written;
    }
    if (p != end)
        return 0;
    d->digit_count = whole + fraction;
    d->exponent = written - fraction;
    d->nonzero = first >= 0;
    d->leading = first >= 0 ? written + whole - 1 - first : 0;
    return 1;
}

// The significand times ten to the exponent in one correctly rounded double
// operation on exact operands, rounded to float. That double differs from
// the exact value by less than half its own unit, so rounding it to float
// gives the float nearest the exact value unless it lies exactly half-way
// between two floats, where the exact value may lie on either side.
static int exact_float(const Decimal* d, float* value) {
    if (d->digit_count > EXACT_DIGITS || d->significand > (1ull << 53))
        return 0;
    if (d->exponent < -EXACT_POWER || d->exponent > EXACT_POWER)
        return 0;
    double x = (double)d->significand;
    x = d->exponent < 0 ? x / POWERS_OF_TEN[-d->exponent] : x * POWERS_OF_TEN[d->exponent];
    if (!(x >= (double)FLT_MIN && x <= (double)FLT_MAX))
        return 0;  // subnormal and overflowing results round at other bits
    uint64_t bits;
    memcpy(&bits, &x, 8);
    const uint64_t below_float = (1ull << 29) - 1;  // double bits under a normal float's last
    if ((bits & below_float) == 1ull << 28)
        return 0;
    *value = (float)x;
    return 1;
}

int model_parse_float(const char* text, size_t length, float* value) {
    const char* p = text;
    const char* end = text + length;
    int negative = 0;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    Decimal d;
    if (!parse_decimal(p, end, &d))
        return parse_special(p, end, negative, value);
    float magnitude;
    if (!d.nonzero) {
        magnitude = 0.0f;
    } else if (!exact_float(&d, &magnitude)) {
        std::from_chars_result r = std::from_chars(d.digits, end, magnitude);
        if (r.ptr != end)
            return 0;
        // Out of range both ways: beyond the largest float or below half the smallest.
        if (r.ec == std::errc::result_out_of_range)
            magnitude = d.leading >= 0 ? INFINITY : 0.0f;
    }
    *value = with_sign(magnitude, negative);
    return 1;
}
