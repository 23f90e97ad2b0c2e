// The sine and cosine of a turn's angle, the same bits on every build: the
// platforms' own functions agree for the one spin angle only. Plain double
// operations in a fixed order (no fused multiply-add, SSE2 on every build):
// the angle less the nearest multiple of pi/2, then a Taylor polynomial on
// [-pi/4, pi/4], exact to well below an ulp there.
#include "viewer/viewer.h"

// pi/2 in three parts, the first two of 33 bits, so that n times either is
// exact for |n| < 2^20.
static const double PIO2_1 = 0x1.921fb544p+0;
static const double PIO2_2 = 0x1.0b4611a6p-34;
static const double PIO2_3 = 0x1.3198a2e037073p-69;
static const double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
static const double LARGEST = 1.0e6;  // |n| stays below 2^20

// sin(r) / r - 1 over r^2 and cos(r) - 1 over r^2, as polynomials in r^2.
static double sin_tail(double z) {
    return -1.0 / 6.0 +
           z * (1.0 / 120.0 +
                z * (-1.0 / 5040.0 +
                     z * (1.0 / 362880.0 +
                          z * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0 +
                                                                                  z * (1.0 / 355687428096000.0)))))));
}

static double cos_tail(double z) {
    return -0.5 +
           z * (1.0 / 24.0 +
                z * (-1.0 / 720.0 +
                     z * (1.0 / 40320.0 + z * (-1.0 / 3628800.0 + z * (1.0 / 479001600.0 +
                                                                       z * (-1.0 / 87178291200.0 +
                                                                            z * (1.0 / 20922789888000.0 +
                                                                                 z * (-1.0 / 6402373705728000.0))))))));
}

void viewer_sin_cos(double angle, double* s, double* c) {
    if (!(angle >= -LARGEST && angle <= LARGEST)) {  // beyond any turn the frame asks for, or NaN
        *s = 0.0;
        *c = 1.0;
        return;
    }
    double q = angle * TWO_OVER_PI;
    int32_t n = (int32_t)(q < 0.0 ? q - 0.5 : q + 0.5);
    double r = ((angle - n * PIO2_1) - n * PIO2_2) - n * PIO2_3;
    double z = r * r;
    double sr = r + r * (z * sin_tail(z));
    double cr = 1.0 + z * cos_tail(z);
    switch (n & 3) {
    case 0:
        *s = sr;
        *c = cr;
        break;
    case 1:
        *s = cr;
        *c = -sr;
        break;
    case 2:
        *s = -sr;
        *c = -cr;
        break;
    default:
        *s = -cr;
        *c = sr;
        break;
    }
}
