// The view a snapshot starts from: the centred model turned by whole spin
// steps and scaled to fill the window (viewer_fit). Both change the model in place before
// the first frame; the frames that follow are the viewer's own.
#pragma once
#include <stdint.h>

#include "model/model.h"

// One turn: `steps` spin steps about one axis, as the viewer's X, Y or Z key
// turns the model in every frame while its spin is on.
struct SnapTurn {
    int axis;       // 0 x, 1 y, 2 z
    int32_t steps;  // 0 or more
};

// The three-quarter view of thumbnails: the top view tipped back about x and
// turned about y, so that the top and two sides of a box show.
enum { SNAP_THREE_QUARTER_TURNS = 2 };
extern const SnapTurn snap_three_quarter[SNAP_THREE_QUARTER_TURNS];

// snap_turn.cpp: the turns in order, each step the viewer's own motion pass.
void snap_turn(Model* model, const SnapTurn* turns, int count);
// The same turns made on a placement, so that a new version of the file is
// turned as the model was.
struct ViewerPlacement;
void snap_turn_place(ViewerPlacement* placement, const SnapTurn* turns, int count);
