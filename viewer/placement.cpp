// The placement of the shown file: every turn, drift and scale the model
// gets is made on it too, in double, so that a new version of the file can
// be moved where the old one has been moved. Its parts that did not change
// then land where they were, within the rounding the model's floats
// gathered on the way.
#include "model/model.h"
#include "pool/pool.h"
#include "viewer/viewer.h"

enum { PLACE_WORKER_FACETS = 32768 };  // facets that keep one more worker busy long enough to pay off

void viewer_place_start(ViewerPlacement* placement, const float centre[3]) {
    *placement = ViewerPlacement{};
    for (int a = 0; a < 3; a++) {
        placement->centre[a] = centre[a];
        placement->turn[a][a] = 1.0;
    }
}

// Shown coordinates a and b turned as the motion's spin turns a vertex's.
static void spin(ViewerPlacement* placement, int a, int b, double c, double s) {
    for (int k = 0; k < 3; k++) {
        double va = placement->turn[a][k], vb = placement->turn[b][k];
        placement->turn[a][k] = va * c - vb * s;
        placement->turn[b][k] = vb * c + va * s;
    }
    double oa = placement->offset[a], ob = placement->offset[b];
    placement->offset[a] = oa * c - ob * s;
    placement->offset[b] = ob * c + oa * s;
}

void viewer_place_motion(ViewerPlacement* placement, const ViewerMotion* motion) {
    for (int i = 0; i < motion->passes; i++) {
        const MotionPass* pass = &motion->pass[i];
        switch (pass->kind) {
        case MOTION_SPIN_X: spin(placement, 1, 2, pass->cos, pass->sin); break;
        case MOTION_SPIN_Y: spin(placement, 2, 0, pass->cos, pass->sin); break;
        case MOTION_SPIN_Z: spin(placement, 1, 0, pass->cos, pass->sin); break;
        case MOTION_DRIFT_X: placement->offset[0] += pass->delta; break;
        case MOTION_DRIFT_Y: placement->offset[1] += pass->delta; break;
        default: break;
        }
    }
}

void viewer_place_scale(ViewerPlacement* placement, double factor) {
    for (int a = 0; a < 3; a++) {
        for (int k = 0; k < 3; k++)
            placement->turn[a][k] *= factor;
        placement->offset[a] *= factor;
    }
}

struct PlaceWork {
    const ViewerPlacement* placement;
    Model* model;
};

static void place_part(void* context, int worker, int workers) {
    const PlaceWork* work = (const PlaceWork*)context;
    const ViewerPlacement* p = work->placement;
    PoolRange part = pool_split(work->model->count, worker, workers);
    for (int32_t i = part.begin; i < part.end; i++) {
        for (int k = 0; k < 3; k++) {
            float* v = work->model->facets[i].vertex[k];
            double x = v[0], y = v[1], z = v[2];
            for (int a = 0; a < 3; a++)
                v[a] = (float)(p->turn[a][0] * x + p->turn[a][1] * y + p->turn[a][2] * z + p->offset[a]);
        }
    }
}

void viewer_place_model(const ViewerPlacement* placement, Model* model) {
    model_shift(model, placement->centre);
    PlaceWork work = {placement, model};
    pool_run_parts(place_part, &work, pool_team_for(model->count, PLACE_WORKER_FACETS));
}
