// Turntables: the fitted model turning once around the screen's vertical
// axis, as an animated GIF that loops forever. Frame k is the settled frame
// of the model turned by the view's turns and then k * TURNTABLE_STEPS /
// frames spin steps about y, each frame sorted from the file's order as a
// single snapshot is; all are cropped to the area the model covers in any.
#pragma once
#include <stdint.h>

#include "model/model.h"
#include "tools/snap_view.h"

enum {
    TURNTABLE_STEPS = 120,          // spin steps of 3 degrees in one turn
    TURNTABLE_FRAMES_DEFAULT = 60,  // frames of one turn unless asked otherwise
    TURNTABLE_DELAY = 2,            // hundredths of a second a frame: 50 frames a second
};
enum : uint32_t { TURNTABLE_BACKGROUND = 0xFFFFFFu };  // a scaled turntable's margin: white

struct TurntableRequest {
    int32_t frames;       // a divisor of TURNTABLE_STEPS
    int32_t size;         // scaled as thumbnails are to at most size x size; 0: the frames' own pixels
    uint32_t background;  // 0x00RRGGBB behind a scaled turntable's partly covered pixels
    const SnapTurn* turns;
    int turn_count;
};

// Writes the turntable of the centred model, whose frame buffers are
// reserved, to path as GIF; the model is turned in place. Returns 1 when the
// whole file is written, 0 when memory or the file fails.
int turntable_write(Model* model, const TurntableRequest* request, const char* path);

// The options' part (turntable_options.cpp) is declared in snap_options.h.
