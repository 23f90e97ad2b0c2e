// The wheel's scale: four notches double the model, four halve it. The
// powers come from a table of the quarter steps and exact doublings, so
// they are the same bits wherever the program is built.
#include "viewer/viewer.h"

// 2^(k / 4) for k = 0..3, correctly rounded.
static const double quarter_powers[4] = {1.0, 0x1.306fe0a31b715p+0, 0x1.6a09e667f3bcdp+0, 0x1.ae89f995ad3adp+0};

double viewer_wheel_factor(int32_t notches) {
    int32_t whole = notches >= 0 ? notches / 4 : -((3 - notches) / 4);  // floor(notches / 4)
    double factor = quarter_powers[notches - whole * 4];
    for (; whole > 0; whole--)
        factor *= 2.0;
    for (; whole < 0; whole++)
        factor *= 0.5;
    return factor;
}

int32_t viewer_wheel_taken(int32_t notches, int32_t so_far) {
    int64_t total = (int64_t)so_far + notches;
    if (total > WHEEL_LIMIT)
        total = WHEEL_LIMIT;
    if (total < -WHEEL_LIMIT)
        total = -WHEEL_LIMIT;
    return (int32_t)(total - so_far);
}
