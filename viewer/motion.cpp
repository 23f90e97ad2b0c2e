// The motion: the active spins and drifts, each a pass over the array in a
// fixed order. Each facet moves on its own, so the passes run record by
// record, on any split of the array.
#include "viewer/motion.h"
#include "pool/pool.h"
#include "viewer/viewer.h"

enum { MOTION_WORKER_FACETS = 32768 };  // facets that keep one more worker busy long enough to pay off

static void add_pass(ViewerMotion* motion, int kind, double c, double s, float delta) {
    motion->pass[motion->passes++] = MotionPass{kind, c, s, delta};
}

void viewer_motion_of(const ViewerState* state, ViewerMotion* motion) {
    motion->passes = 0;
    if (state->spin_x)
        add_pass(motion, MOTION_SPIN_X, state->spin_cos, state->spin_sin, 0.0f);
    if (state->spin_y)
        add_pass(motion, MOTION_SPIN_Y, state->spin_cos, state->spin_sin, 0.0f);
    if (state->spin_z)
        add_pass(motion, MOTION_SPIN_Z, state->spin_cos_neg, state->spin_sin_neg, 0.0f);
    if (state->move_y_minus)
        add_pass(motion, MOTION_DRIFT_Y, 0.0, 0.0, -state->move_step);
    if (state->move_y_plus)
        add_pass(motion, MOTION_DRIFT_Y, 0.0, 0.0, state->move_step);
    if (state->move_x_minus)
        add_pass(motion, MOTION_DRIFT_X, 0.0, 0.0, -state->move_step);
    if (state->move_x_plus)
        add_pass(motion, MOTION_DRIFT_X, 0.0, 0.0, state->move_step);
}

struct MotionJob {
    Model* model;
    const ViewerMotion* motion;
};

static void motion_part(void* job_ptr, int worker, int workers) {
    const MotionJob* job = (const MotionJob*)job_ptr;
    Facet* facets = job->model->facets;
    PoolRange part = pool_split(job->model->count, worker, workers);
    motion_apply_range(job->motion, facets + part.begin, facets + part.end);
}

void viewer_apply_passes(Model* model, const ViewerMotion* motion) {
    if (motion->passes == 0)
        return;  // the workers are not woken for nothing
    MotionJob job = {model, motion};
    pool_run_parts(motion_part, &job, pool_team_for(model->count, MOTION_WORKER_FACETS));
}

void viewer_apply_motion(Model* model, const ViewerState* state) {
    ViewerMotion motion;
    viewer_motion_of(state, &motion);
    viewer_apply_passes(model, &motion);
}
