// The snapshot's starting view: turns are the viewer's own spin steps, bit
// for bit and in any split over blocks and threads; the fit puts every finite
// vertex inside 80 % of the window, reaches that edge, and multiplies every
// coordinate by one factor, whatever the model's size.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "display/null/display_null.h"
#include "tools/snap_view.h"
#include "tools/stl_gen.h"
#include "viewer/viewer.h"

namespace {

std::vector<Facet> torus(int32_t wanted, float scale) {
    std::vector<Facet> facets((size_t)stlgen_count(STL_TORUS, wanted));
    stlgen_facets(STL_TORUS, wanted, facets.data());
    for (Facet& f : facets)
        for (auto& v : f.vertex)
            for (float& c : v)
                c *= scale;
    return facets;
}

Model model_of(std::vector<Facet>& facets) {
    return Model{facets.data(), (int32_t)facets.size()};
}

// Some vertices that a spin must carry bit for bit: NaN payloads, infinities,
// both zeros.
void plant_special_values(std::vector<Facet>& facets) {
    const float nan_payload = [] {
        uint32_t b = 0x7FC01234u;
        float f;
        memcpy(&f, &b, sizeof f);
        return f;
    }();
    const float specials[] = {nan_payload, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-40f};
    for (size_t i = 0; i < facets.size(); i += 97)
        facets[i].vertex[i % 3][(i / 3) % 3] = specials[(i / 97) % 6];
}

// The viewer's way: whole passes of viewer_apply_motion, one turn after another.
void turn_by_passes(Model* model, const std::vector<SnapTurn>& turns) {
    ViewerState state;
    viewer_state_init(&state);
    for (const SnapTurn& t : turns) {
        state.spin_x = t.axis == 0;
        state.spin_y = t.axis == 1;
        state.spin_z = t.axis == 2;
        for (int32_t s = 0; s < t.steps; s++)
            viewer_apply_motion(model, &state);
    }
}

bool same_bits(const std::vector<Facet>& a, const std::vector<Facet>& b) {
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(Facet)) == 0;
}

TEST(SnapTurn, IsTheViewersSpinPassesBitForBit) {
    // 1 facet, a block and a bit, and enough for several threads with a ragged end.
    for (int32_t wanted : {1, 1500, 300007}) {
        std::vector<Facet> a = torus(wanted, 70.0f);
        plant_special_values(a);
        std::vector<Facet> b = a;
        std::vector<SnapTurn> turns = {{0, 5}, {1, 3}, {2, 4}, {0, 2}};
        Model ma = model_of(a), mb = model_of(b);
        snap_turn(&ma, turns.data(), (int)turns.size());
        turn_by_passes(&mb, turns);
        EXPECT_TRUE(same_bits(a, b)) << wanted << " facets";
    }
}

TEST(SnapTurn, NoStepsChangeNothing) {
    std::vector<Facet> a = torus(500, 3.0f), b = a;
    Model m = model_of(a);
    SnapTurn none[] = {{0, 0}, {2, 0}};
    snap_turn(&m, none, 2);
    snap_turn(&m, nullptr, 0);
    EXPECT_TRUE(same_bits(a, b));
}

// Records sorted by their bytes: the frames reorder them by depth.
std::vector<Facet> by_bytes(const Facet* facets, int32_t count) {
    std::vector<Facet> v(facets, facets + count);
    std::sort(v.begin(), v.end(), [](const Facet& x, const Facet& y) { return memcmp(&x, &y, sizeof x) < 0; });
    return v;
}

// The records' vertices only: the frames overwrite the facing slot.
void clear_normals(std::vector<Facet>& facets) {
    for (Facet& f : facets)
        memset(f.normal, 0, sizeof f.normal);
}

TEST(SnapTurn, MatchesAKeySpinLeftOnForThatManyFrames) {
    // X pressed in frame 1 and again in frame 6: the spin turns the model in
    // the motion of frames 2 to 6, five steps.
    std::vector<Facet> turned = torus(2000, 50.0f);
    std::vector<Facet> framed = turned;
    Model mt = model_of(turned), mf = model_of(framed);
    SnapTurn five = {0, 5};
    snap_turn(&mt, &five, 1);
    NullKey keys[] = {{1, 'X'}, {6, 'X'}};
    display_null_script(keys, 2);
    ViewerState state;
    viewer_start(&mf, &state);
    for (int frame = 0; frame < 8; frame++)
        viewer_frame(&mf, &state);
    clear_normals(turned);
    clear_normals(framed);
    EXPECT_TRUE(same_bits(by_bytes(turned.data(), mt.count), by_bytes(framed.data(), mf.count)));
}

// ---------------------------------------------------------------------------
// The fit.

struct Reach {
    double rows = 0, columns = 0, nearest = 0;  // largest |row|, |column| from the centre, largest z
};

// Where the finite vertices land at zoom 1, in double.
Reach projected_reach(const Model& m) {
    Reach r;
    for (int32_t i = 0; i < m.count; i++) {
        for (const float* v : m.facets[i].vertex) {
            if (!(isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2])))
                continue;
            double d = 300.0 - v[2];
            r.columns = std::max(r.columns, fabs(v[0] * 600.0 / d));
            r.rows = std::max(r.rows, fabs(v[1] * 600.0 / d));
            r.nearest = std::max(r.nearest, (double)v[2]);
        }
    }
    return r;
}

struct FitCase {
    const char* name;
    float scale;     // of a torus about z, lying in the view
    float tilt_nan;  // 1: every 50th vertex NaN, one infinite
    int turn_x;      // spin steps about x first, to stand the torus up
};

const FitCase kFitCases[] = {
    {"a thousandth of a unit", 0.001f, 0, 0}, {"a few units", 2.0f, 0, 0},
    {"a million units", 1e6f, 0, 0},          {"huge, standing", 1e30f, 0, 30},
    {"tiny, standing", 1e-30f, 0, 30},        {"NaN and infinite vertices among them", 40.0f, 1, 10},
    {"turned towards the eye", 40.0f, 0, 15},
};

class SnapFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(SnapFit, FillsEightyPercentAndClipsNothing) {
    const FitCase& c = GetParam();
    std::vector<Facet> facets = torus(3000, c.scale);
    if (c.tilt_nan) {
        for (size_t i = 0; i < facets.size(); i += 50)
            facets[i].vertex[1][0] = NAN;
        facets[7].vertex[2][2] = INFINITY;
    }
    Model m = model_of(facets);
    SnapTurn stand = {0, c.turn_x};
    snap_turn(&m, &stand, 1);
    std::vector<Facet> before = facets;
    float factor = viewer_fit_factor(&m);
    viewer_fit(&m);
    ASSERT_TRUE(isfinite(factor) && factor > 0) << factor;
    for (size_t i = 0; i < facets.size(); i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++) {
                float want = (float)(before[i].vertex[k][a] * (double)factor);
                ASSERT_TRUE(memcmp(&want, &facets[i].vertex[k][a], 4) == 0)
                    << "facet " << i << " vertex " << k << " axis " << a;
            }
    Reach r = projected_reach(m);
    EXPECT_LE(r.rows, 180.0 + 1e-3);
    EXPECT_LE(r.columns, 240.0 + 1e-3);
    EXPECT_LE(r.nearest, 150.0 + 1e-3);
    // One of the three bounds is what stopped the factor.
    EXPECT_TRUE(r.rows > 179.9 || r.columns > 239.9 || r.nearest > 149.9)
        << r.rows << " rows, " << r.columns << " columns, z " << r.nearest;
    EXPECT_TRUE(isnan(facets[0].vertex[1][0]) || !c.tilt_nan);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SnapFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             std::string n;
                             for (const char* s = info.param.name; *s; s++)
                                 n += isalnum((unsigned char)*s) ? *s : '_';
                             return n;
                         });

TEST(SnapFitLarge, EveryRangeOfASplitCounts) {
    // A model large enough for several threads, its one outlying vertex in
    // the first, a middle or the last facet: wherever it is, it decides.
    for (double where : {0.0, 0.5, 1.0}) {
        std::vector<Facet> facets = torus(300007, 10.0f);
        size_t at = (size_t)(where * (double)(facets.size() - 1));
        facets[at].vertex[2][1] = -500.0f;
        Model m = model_of(facets);
        viewer_fit(&m);
        Reach r = projected_reach(m);
        EXPECT_NEAR(r.rows, 180.0, 1e-3) << "outlier at facet " << at;
        EXPECT_LT(r.columns, 100.0) << "outlier at facet " << at;
    }
}

TEST(SnapFitDegenerate, LeavesModelsWithoutExtentAlone) {
    // No facets, no finite vertex, every vertex at the origin: factor 1, nothing changes.
    std::vector<Facet> none;
    Model empty = {nullptr, 0};
    EXPECT_EQ(viewer_fit_factor(&empty), 1.0f);
    viewer_fit(&empty);
    std::vector<Facet> nans(4), zeros(4);
    for (Facet& f : nans)
        for (auto& v : f.vertex)
            v[0] = v[1] = v[2] = NAN;
    memset(zeros.data(), 0, zeros.size() * sizeof(Facet));
    for (std::vector<Facet>* v : {&nans, &zeros}) {
        std::vector<Facet> before = *v;
        Model m = model_of(*v);
        EXPECT_EQ(viewer_fit_factor(&m), 1.0f);
        viewer_fit(&m);
        EXPECT_TRUE(same_bits(*v, before));
    }
}

TEST(SnapFitDegenerate, AllPointsEqualOffTheOriginStayFinite) {
    // Centring leaves equal points a rounding away from the origin: the fit
    // moves that point to the edge, never to infinity or NaN.
    std::vector<Facet> facets(6);
    for (Facet& f : facets)
        for (auto& v : f.vertex) {
            v[0] = 1e-3f;
            v[1] = -2e-3f;
            v[2] = 5e-4f;
        }
    Model m = model_of(facets);
    viewer_fit(&m);
    for (const Facet& f : facets)
        for (const auto& v : f.vertex)
            EXPECT_TRUE(isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]));
    Reach r = projected_reach(m);
    EXPECT_NEAR(r.rows, 180.0, 1e-3);
    EXPECT_EQ(facets[0].vertex[0][0], facets[5].vertex[2][0]);
}

TEST(SnapFitDegenerate, SubnormalModelsGetTheLargestFloatFactor) {
    std::vector<Facet> facets = torus(200, 1e-42f);
    Model m = model_of(facets);
    EXPECT_EQ(viewer_fit_factor(&m), std::numeric_limits<float>::max());
    viewer_fit(&m);
    for (const Facet& f : facets)
        for (const auto& v : f.vertex)
            EXPECT_TRUE(isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]));
}

}  // namespace
