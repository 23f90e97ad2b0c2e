// The depth sort against the literal exchange procedure: whole records must end
// in the same order, ties, NaN, -0.0 and infinities included.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pool/pool.h"
#include "raster/raster.h"
#include "support/sort_oracle.h"
#include "tools/stl_gen.h"
#include "viewer/sort/scratch.h"
#include "viewer/viewer.h"

namespace {

const float NaN = NAN;
const float INF = INFINITY;

// A record tagged with its starting place in normal x; the key is z0 + z1 + z2.
Facet tagged(int32_t id, float z0, float z1 = 0.0f, float z2 = 0.0f) {
    Facet f;
    memset(&f, 0, sizeof f);
    f.normal[0] = (float)id;
    f.normal[1] = (float)(id * 7 % 13);
    f.normal[2] = (float)-id;
    for (int k = 0; k < 3; k++) {
        f.vertex[k][0] = (float)(id + k);
        f.vertex[k][1] = (float)(k - id);
    }
    f.vertex[0][2] = z0;
    f.vertex[1][2] = z1;
    f.vertex[2][2] = z2;
    return f;
}

std::string tags(const std::vector<Facet>& facets) {
    std::string s;
    for (const Facet& f : facets)
        s += std::to_string((int)f.normal[0]) + " ";
    return s;
}

// Records equal byte for byte, except that any NaN facing value equals any
// other: a NaN's payload follows the compiler's operand order.
bool same_records(const Facet* a, const Facet* b, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (memcmp(&a[i], &b[i], sizeof(Facet)) == 0)
            continue;
        Facet x = a[i], y = b[i];
        if (!isnan(x.normal[2]) || !isnan(y.normal[2]))
            return false;
        x.normal[2] = y.normal[2] = 0.0f;
        if (memcmp(&x, &y, sizeof(Facet)) != 0)
            return false;
    }
    return true;
}

// memcmp, which must not see the null data of an empty vector.
bool same_bytes(const void* a, const void* b, size_t bytes) {
    return bytes == 0 || memcmp(a, b, bytes) == 0;
}

bool same_facing_maximum(float a, float b) {
    return (isnan(a) && isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

// The worker counts every sort is tried with: one, and counts that split the
// records unevenly.
const int THREAD_COUNTS[] = {1, 2, 3, 5, 8};

struct SortCase {
    std::string what;
    std::vector<Facet> facets;
};

// Sorts a copy of each case with each worker count, and compares the records
// byte for byte with the exchange procedure's. The sort that makes the facing
// values as it moves the records must leave what the exchange procedure and
// then the facing recompute leave, and exactly what it leaves with one worker.
// The cases run in their order for each count: a sort starts from the key
// range of the one before.
void expect_same_as_exchange(const std::vector<SortCase>& cases,
                             const std::vector<int>& teams = std::vector<int>(std::begin(THREAD_COUNTS),
                                                                              std::end(THREAD_COUNTS))) {
    std::vector<std::vector<Facet>> want, faced_want, one_worker;
    std::vector<float> max_want, max_one_worker;
    for (const SortCase& c : cases) {
        std::vector<Facet> w = c.facets;
        oracle_sort_facets(w.data(), (int32_t)w.size());
        std::vector<Facet> by_rule = c.facets;
        oracle_sort_facets_by_rule(by_rule.data(), (int32_t)by_rule.size());
        ASSERT_TRUE(same_bytes(w.data(), by_rule.data(), w.size() * sizeof(Facet))) << c.what << ": the rule for ties";
        want.push_back(w);
        Model m{w.data(), (int32_t)w.size()};
        float max = -1.0f;
        viewer_update_facing(&m, &max);
        faced_want.push_back(w);
        max_want.push_back(max);
    }
    pool_size_teams(0);  // every worker, even for a few records
    for (int threads : teams) {
        ASSERT_EQ(threads, pool_start(threads));
        for (size_t i = 0; i < cases.size(); i++) {
            std::string what = cases[i].what + ", " + std::to_string(threads) + " workers";
            size_t bytes = cases[i].facets.size() * sizeof(Facet);
            std::vector<Facet> facets = cases[i].facets;
            Model model{facets.data(), (int32_t)facets.size()};
            viewer_sort_facets(&model);
            ASSERT_TRUE(same_bytes(want[i].data(), facets.data(), bytes))
                << what << "\n got:  " << tags(facets) << "\n want: " << tags(want[i]);

            std::vector<Facet> faced = cases[i].facets;
            Model faced_model{faced.data(), (int32_t)faced.size()};
            float faced_max = -1.0f;  // as the recompute started: a count of 0 keeps it
            viewer_sort_and_update_facing(&faced_model, &faced_max);
            ASSERT_TRUE(same_records(faced_want[i].data(), faced.data(), faced.size())) << what << ": facing values";
            ASSERT_TRUE(same_facing_maximum(max_want[i], faced_max)) << what << ": " << max_want[i] << " " << faced_max;

            // The frame's ways: the keys given in the sort's own buffer, and
            // then as the draw leaves them, with the facing values and
            // whether the keys are in order.
            for (int drawn = 0; drawn < 2; drawn++) {
                std::vector<Facet> keyed = cases[i].facets;
                Model keyed_model{keyed.data(), (int32_t)keyed.size()};
                ASSERT_TRUE(viewer_sort_reserve(keyed_model.count));
                double* keys = viewer_sort_keys(keyed_model.count);
                ASSERT_EQ(keys == NULL, keyed.size() < 2) << what;
                for (size_t k = 0; keys && k < keyed.size(); k++)
                    keys[k] = (double)keyed[k].vertex[0][2] + keyed[k].vertex[1][2] + keyed[k].vertex[2][2];
                float keyed_max = -1.0f;
                if (drawn && keys) {
                    ViewerMotion still = {};
                    ViewerDrawn found;
                    gfx_clear();
                    viewer_draw_and_move_facets(&keyed_model, 0, 1, 1.0f, &still, keys, &found);
                    viewer_sort_drawn(&keyed_model, keys, &found, &keyed_max);
                } else if (drawn) {
                    continue;  // too few records for keys
                } else {
                    viewer_sort_by_keys_and_update_facing(&keyed_model, keys, &keyed_max);
                }
                std::string way = drawn ? ": sorted as drawn" : ": sorted by the given keys";
                ASSERT_TRUE(same_bytes(faced.data(), keyed.data(), bytes)) << what << way;
                ASSERT_EQ(0, memcmp(&faced_max, &keyed_max, sizeof faced_max)) << what << way << ", maximum";
            }
            if (threads == 1) {
                one_worker.push_back(faced);
                max_one_worker.push_back(faced_max);
                continue;
            }
            ASSERT_TRUE(same_bytes(one_worker[i].data(), faced.data(), bytes)) << what << ": not one worker's bits";
            ASSERT_EQ(0, memcmp(&max_one_worker[i], &faced_max, sizeof faced_max)) << what << ": maximum's bits";
        }
    }
    pool_size_teams(1);
    pool_stop();
}

struct OrderCase {
    const char* what;
    std::vector<Facet> facets;
    std::vector<int> order;  // tags after the sort
};

TEST(FacetSort, SmallCasesEndInTheExchangeOrder) {
    const float tiny = 1.0f / 1073741824.0f;  // 2^-30: lost if the key were a float
    const OrderCase cases[] = {
        {"keys 3 2 2 1: the two 2s swap", {tagged(0, 3), tagged(1, 2), tagged(2, 2), tagged(3, 1)}, {3, 2, 1, 0}},
        {"two in order", {tagged(0, 1), tagged(1, 2)}, {0, 1}},
        {"two reversed", {tagged(0, 2), tagged(1, 1)}, {1, 0}},
        {"two equal", {tagged(0, 5), tagged(1, 5)}, {0, 1}},
        {"NaN keeps its place", {tagged(0, 3), tagged(1, NaN), tagged(2, 1), tagged(3, 2)}, {2, 1, 3, 0}},
        {"NaN first and last", {tagged(0, NaN), tagged(1, 2), tagged(2, 1), tagged(3, NaN)}, {0, 2, 1, 3}},
        {"+0 and -0 are one key", {tagged(0, 0.0f), tagged(1, -0.0f)}, {0, 1}},
        {"+0 -0 then smaller", {tagged(0, 0.0f), tagged(1, -0.0f), tagged(2, -1)}, {2, 1, 0}},
        {"infinities at the ends", {tagged(0, INF), tagged(1, -INF), tagged(2, 0), tagged(3, -INF)}, {1, 3, 2, 0}},
        {"inf - inf is NaN", {tagged(0, 2), tagged(1, INF, -INF), tagged(2, 1)}, {2, 1, 0}},
        {"key in double, not float", {tagged(0, 1.0f, tiny), tagged(1, 1.0f)}, {1, 0}},
        {"sum order matters", {tagged(0, 1e20f, 1.0f, -1e20f), tagged(1, 1e20f, -1e20f, 1.0f)}, {0, 1}},
        {"sum order matters, reversed", {tagged(0, 1e20f, -1e20f, 1.0f), tagged(1, 1e20f, 1.0f, -1e20f)}, {1, 0}},
    };
    std::vector<SortCase> batch;
    for (const OrderCase& c : cases) {
        std::vector<Facet> facets = c.facets;
        Model model{facets.data(), (int32_t)facets.size()};
        viewer_sort_facets(&model);
        std::string want;
        for (int t : c.order)
            want += std::to_string(t) + " ";
        EXPECT_EQ(want, tags(facets)) << c.what;
        batch.push_back({c.what, c.facets});
    }
    expect_same_as_exchange(batch);
}

TEST(FacetSort, EmptyAndSingleModelsAreLeftAlone) {
    Model empty{nullptr, 0};
    viewer_sort_facets(&empty);
    Model negative{nullptr, -5};
    viewer_sort_facets(&negative);
    Facet one = tagged(0, NaN, 1.0f, 2.0f);
    Facet copy = one;
    Model single{&one, 1};
    viewer_sort_facets(&single);
    EXPECT_EQ(0, memcmp(&one, &copy, sizeof one));
}

// Random keys drawn from a small pool, so that ties, NaN, -0 and infinities
// are frequent; records of all sizes up to a few thousand.
TEST(FacetSort, RandomFewKeysMatchTheExchangeProcedure) {
    const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, NaN, INF, -INF, 1e20f, -1e20f, 0.5f, 3.0f};
    std::mt19937 rng(12345);
    std::vector<SortCase> cases;
    for (int trial = 0; trial < 3000; trial++) {
        int32_t count = trial < 2900 ? (int32_t)(rng() % 40) : (int32_t)(rng() % 3000);
        int32_t kinds = 1 + (int32_t)(rng() % 12);
        int single = rng() % 2;  // one z per facet, or sums of three
        std::vector<Facet> facets;
        for (int32_t i = 0; i < count; i++) {
            float z[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < (single ? 1 : 3); k++)
                z[k] = pool[rng() % kinds];
            facets.push_back(tagged(i, z[0], z[1], z[2]));
        }
        cases.push_back({"trial " + std::to_string(trial), facets});
    }
    expect_same_as_exchange(cases);
}

// Mostly distinct keys: clustered ones, with far outliers that squeeze the
// cluster into few buckets, and integer keys with wide ties.
TEST(FacetSort, RandomManyKeysMatchTheExchangeProcedure) {
    std::mt19937 rng(777);
    std::vector<SortCase> cases;
    for (int trial = 0; trial < 60; trial++) {
        int32_t count = 1 + (int32_t)(rng() % 2500);
        std::vector<Facet> facets;
        for (int32_t i = 0; i < count; i++) {
            float z;
            switch (trial % 3) {
            case 0: z = (float)(rng() % 1000000) / 1000.0f; break;
            case 1: z = rng() % 50 == 0 ? 1e30f * (rng() % 2 ? 1 : -1) : (float)(rng() % 100000) * 1e-6f; break;
            default: z = (float)(int)(rng() % 200) - 100.0f; break;
            }
            facets.push_back(tagged(i, z, (float)(rng() % 3), 0.0f));
        }
        cases.push_back({"trial " + std::to_string(trial), facets});
    }
    expect_same_as_exchange(cases);
}

// Small groups of equal keys everywhere, among keys that share their code
// but differ (a far outlier makes the codes coarse): the settling's parts
// meet inside words of the group bits, at any count and any team.
TEST(FacetSort, SmallGroupsAcrossThePartsOfTheSettlingMatchTheExchangeProcedure) {
    std::mt19937 rng(4242);
    std::vector<SortCase> cases;
    for (int32_t count : {31, 33, 64, 95, 200, 517, 1000, 2049}) {
        std::vector<Facet> facets;
        for (int32_t i = 0; i < count; i++) {
            float z = 1.0f +
                      (float)(rng() % (uint32_t)(count / 2 + 1)) * 1e-6f;  // pairs, and neighbours one step apart
            if (rng() % 3 == 0)
                z = nextafterf(z, 2.0f);
            facets.push_back(tagged(i, i == count / 2 ? 1e30f : z));
        }
        cases.push_back({std::to_string(count) + " records in small groups", facets});
    }
    expect_same_as_exchange(cases, {1, 3, 5, 7, 16});
}

TEST(FacetSort, SortedAndReversedArraysMatchTheExchangeProcedure) {
    const int32_t sizes[] = {2, 3, 64, 65, 1000, 3000};
    std::vector<SortCase> cases;
    for (int32_t count : sizes) {
        for (int ties = 0; ties < 2; ties++) {
            std::vector<Facet> up, down;
            for (int32_t i = 0; i < count; i++) {
                float z = ties ? (float)(i / 7) : (float)i;  // NOLINT(bugprone-integer-division): runs of 7 ties
                up.push_back(tagged(i, z));
                down.push_back(tagged(i, -z));
            }
            std::string what = std::to_string(count) + (ties ? " with ties" : "");
            cases.push_back({"sorted " + what, up});
            cases.push_back({"reversed " + what, down});
        }
    }
    expect_same_as_exchange(cases);
}

// Equal keys whose records must travel far: the smaller keys before each are
// then counted by levels of counts, not from the records near its place.
TEST(FacetSort, TiesFarFromTheirPlacesMatchTheExchangeProcedure) {
    std::mt19937 rng(2024);
    const int32_t count = 12000;
    std::vector<Facet> reversed, shuffled, near;
    for (int32_t i = 0; i < count; i++) {
        reversed.push_back(tagged(i, (float)(-(i / 7))));  // NOLINT(bugprone-integer-division): runs of 7 ties
        shuffled.push_back(tagged(i, (float)(rng() % 1000)));
        // NOLINTNEXTLINE(bugprone-integer-division): runs of 2 ties
        near.push_back(tagged(i, (float)(i / 2 + (i % 97 == 0 ? 3000 : 0))));
    }
    expect_same_as_exchange({{"reversed, ties of seven", reversed},
                             {"shuffled, a thousand keys", shuffled},
                             {"pairs in place, a few far ahead", near}});
}

// Records that move a few places, tens, hundreds, or across the whole array:
// each worker with a ring of its own and copies at its part's edges, one
// ring, or the permutation's cycles in place. At each distance also with
// ties among the movers and NaN keys, which keep their places.
TEST(FacetSort, RecordsMovingNearAndFarMatchTheExchangeProcedure) {
    std::mt19937 rng(31337);
    const int32_t count = 8000;
    const int32_t reaches[] = {2, 40, 300, count};
    std::vector<SortCase> cases;
    for (int32_t reach : reaches) {
        for (int ties = 0; ties < 2; ties++) {
            std::vector<Facet> facets;
            for (int32_t i = 0; i < count; i++) {
                int32_t at = i + (int32_t)(rng() % reach);
                // NOLINTNEXTLINE(bugprone-integer-division): runs of 3 ties
                float z = ties ? (float)(at / 3) : (float)at + 0.25f * (float)(rng() % 4);
                facets.push_back(tagged(i, ties && i % 101 == 7 ? NaN : z));
            }
            cases.push_back({"reach " + std::to_string(reach) + (ties ? ", ties and NaN" : ""), facets});
        }
    }
    expect_same_as_exchange(cases);
}

// The frame's sort of a large model writes its records past the cache, with
// their facing values: the same records and maximum, near and far moves,
// ties and NaN keys, unmoved records and a spinning model's frames.
TEST(FacetSort, RecordsWrittenPastTheCacheMatchTheExchangeProcedure) {
    std::mt19937 rng(4242);
    const int32_t count = 6000;
    std::vector<SortCase> cases;
    for (int32_t reach : {1, 30, count}) {
        std::vector<Facet> facets;
        for (int32_t i = 0; i < count; i++) {
            int32_t at = i + (int32_t)(rng() % reach);
            float z = (float)(at / 4);  // NOLINT(bugprone-integer-division): runs of ties
            facets.push_back(tagged(i, i % 211 == 3 ? NaN : z));
        }
        cases.push_back({"past the cache, reach " + std::to_string(reach), facets});
    }
    Model model;
    ASSERT_TRUE(stlgen_model(STL_TORUS, 2000, &model));
    ViewerState state;
    viewer_state_init(&state);
    state.spin_x = 1;
    for (int frame = 0; frame < 3; frame++) {
        cases.push_back({"past the cache, torus frame " + std::to_string(frame),
                         std::vector<Facet>(model.facets, model.facets + model.count)});
        viewer_sort_and_update_facing(&model, &state.max_facing);
        viewer_apply_motion(&model, &state);
    }
    free(model.facets);
    int32_t stream_records = sort_stream_records;
    sort_stream_records = 2;
    expect_same_as_exchange(cases);
    sort_stream_records = stream_records;
}

// A sort of a small model, then of a larger one, then of a small one again:
// the scratch grows and stays right.
TEST(FacetSort, ModelsOfChangingSizeShareTheScratch) {
    std::mt19937 rng(99);
    const int32_t sizes[] = {5, 1800, 3, 2500, 40};
    std::vector<SortCase> cases;
    for (int32_t count : sizes) {
        std::vector<Facet> facets;
        for (int32_t i = 0; i < count; i++)
            facets.push_back(tagged(i, (float)(rng() % 17)));
        cases.push_back({std::to_string(count), facets});
    }
    expect_same_as_exchange(cases);
}

// Each sort codes its keys over the range the sort before saw. Keys that
// leave that range, shrink far inside it, or sit at one value must still sort
// exactly: the range only guides the buckets.
TEST(FacetSort, KeyRangesChangingBetweenSortsMatchTheExchangeProcedure) {
    struct Step {
        const char* what;
        float scale;
        float shift;
    };
    const Step steps[] = {
        {"start", 1.0f, 0.0f},      {"same range", 1.0f, 0.5f}, {"far above", 1.0f, 1e6f},
        {"far below", 1.0f, -1e6f}, {"squeezed", 1e-6f, 0.0f},  {"widened", 1e6f, 0.0f},
        {"one value", 0.0f, 3.0f},  {"back again", 1.0f, 0.0f}, {"slightly wider", 1.2f, 0.1f},
    };
    std::mt19937 rng(4242);
    std::vector<float> base;
    for (int32_t i = 0; i < 2000; i++)
        base.push_back((float)(rng() % 100000) / 100.0f - 500.0f);
    std::vector<SortCase> cases;
    for (const Step& s : steps) {
        std::vector<Facet> facets;
        for (int32_t i = 0; i < (int32_t)base.size(); i++)
            facets.push_back(tagged(i, base[i] * s.scale + s.shift, i % 5 == 0 ? INF : 0.0f));
        cases.push_back({s.what, facets});
    }
    expect_same_as_exchange(cases);
}

// The frame takes the sort's key buffer once and fills it before each sort.
// A sort whose key range moved reads the keys twice, and whose top digits
// differ swaps its arrays: the buffer must still be the keys' own at the next.
TEST(FacetSort, KeysGivenInOneBufferSortAfterSortMatchTheExchangeProcedure) {
    const float scales[] = {1.0f, 1.0f, 1000.0f, 0.001f, 1.0f, 1e6f, 1.0f};
    std::mt19937 rng(77);
    std::vector<float> base;
    for (int32_t i = 0; i < 3000; i++)
        base.push_back((float)(rng() % 100000) / 100.0f - 500.0f);
    pool_size_teams(0);
    for (int threads : {1, 3}) {
        ASSERT_EQ(threads, pool_start(threads));
        ASSERT_TRUE(viewer_sort_reserve((int32_t)base.size()));
        double* keys = viewer_sort_keys((int32_t)base.size());
        ASSERT_NE(keys, nullptr);
        for (size_t step = 0; step < sizeof scales / sizeof scales[0]; step++) {
            std::vector<Facet> facets;
            for (int32_t i = 0; i < (int32_t)base.size(); i++)
                facets.push_back(tagged(i, base[(i + 37 * step) % base.size()] * scales[step]));
            std::vector<Facet> want = facets;
            oracle_sort_facets_by_rule(want.data(), (int32_t)want.size());
            Model m{want.data(), (int32_t)want.size()};
            float want_max = -1.0f;
            viewer_update_facing(&m, &want_max);
            for (size_t k = 0; k < facets.size(); k++)
                keys[k] = (double)facets[k].vertex[0][2] + facets[k].vertex[1][2] + facets[k].vertex[2][2];
            Model model{facets.data(), (int32_t)facets.size()};
            float max = -1.0f;
            viewer_sort_by_keys_and_update_facing(&model, keys, &max);
            std::string what = "step " + std::to_string(step) + ", " + std::to_string(threads) + " workers";
            ASSERT_TRUE(same_records(want.data(), facets.data(), facets.size())) << what;
            ASSERT_TRUE(same_facing_maximum(want_max, max)) << what;
            ASSERT_EQ(keys, viewer_sort_keys((int32_t)base.size())) << what;
        }
    }
    pool_size_teams(1);
    pool_stop();
}

// A record whose facing value is v: vertices (0, 0), (v, 0), (0, 1) in x, y.
Facet facing_record(int32_t id, float z, float v) {
    Facet f = tagged(id, z);
    float xy[3][2] = {{0.0f, 0.0f}, {v, 0.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 3; k++) {
        f.vertex[k][0] = xy[k][0];
        f.vertex[k][1] = xy[k][1];
    }
    return f;
}

// The maximum of the fused sort: the first record after the sort sets it, NaN
// there keeps it NaN, and later NaN never wins; both with records moving and
// with the keys already in order (no record moves).
TEST(FacetSort, FacingMaximumFollowsTheSortedOrder) {
    struct Case {
        const char* what;
        std::vector<Facet> facets;
    };
    const Case cases[] = {
        {"NaN sorts first", {facing_record(0, 5.0f, 3.0f), facing_record(1, 1.0f, NaN), facing_record(2, 2.0f, 7.0f)}},
        {"NaN after the first",
         {facing_record(0, 5.0f, NaN), facing_record(1, 1.0f, -4.0f), facing_record(2, 2.0f, -9.0f)}},
        {"all negative, moving",
         {facing_record(0, 3.0f, -8.0f), facing_record(1, 2.0f, -2.0f), facing_record(2, 1.0f, -5.0f)}},
        {"in order already", {facing_record(0, 1.0f, NaN), facing_record(1, 2.0f, 6.0f), facing_record(2, 3.0f, 9.0f)}},
        {"in order, NaN key",
         {facing_record(0, NaN, 2.0f), facing_record(1, 2.0f, 6.0f), facing_record(2, 3.0f, 1.0f)}},
    };
    std::vector<SortCase> batch;
    for (const Case& c : cases)
        batch.push_back({c.what, c.facets});
    expect_same_as_exchange(batch);
    float max = 0.0f;
    std::vector<Facet> moving = cases[0].facets;
    Model m{moving.data(), 3};
    viewer_sort_and_update_facing(&m, &max);
    EXPECT_TRUE(isnan(max)) << "the record with the least key comes first, and its value is NaN";
}

// Without its buffers the sort must neither hang nor fail silently in a worse
// way than keeping the last order: the records stay where they are and the
// fused call still gives every record its facing value. Once reserved, the
// buffers serve every later sort up to that size without another allocation.
TEST(FacetSort, WithoutItsBuffersTheRecordsKeepTheirOrder) {
    const int32_t count = sort_scratch.capacity + 1000;
    std::vector<Facet> facets;
    for (int32_t i = 0; i < count; i++)
        // NOLINTNEXTLINE(bugprone-integer-division): runs of 3 ties
        facets.push_back(facing_record(i, (float)(count - i / 3), (float)(i % 11) - 5.0f));
    const std::vector<Facet> start = facets;
    Model model{facets.data(), count};

    sort_scratch_limit = 0;
    EXPECT_EQ(0, viewer_sort_reserve(count));
    EXPECT_EQ(0, viewer_reserve(count));
    viewer_sort_facets(&model);
    EXPECT_EQ(0, memcmp(start.data(), facets.data(), facets.size() * sizeof(Facet))) << "moved without buffers";
    std::vector<Facet> want = start;
    Model want_model{want.data(), count};
    float want_max = -1.0f, got_max = -2.0f;
    viewer_update_facing(&want_model, &want_max);
    viewer_sort_and_update_facing(&model, &got_max);
    EXPECT_TRUE(same_records(want.data(), facets.data(), facets.size())) << "facing values without buffers";
    EXPECT_TRUE(same_facing_maximum(want_max, got_max));

    sort_scratch_limit = (size_t)-1;
    ASSERT_EQ(1, viewer_reserve(count));
    sort_scratch_limit = 0;  // a sort after the reservation takes nothing more
    std::vector<Facet> smaller(start.begin(), start.begin() + count / 2);
    expect_same_as_exchange(
        {{"reserved, then no more memory", start}, {"a smaller model in the same buffers", smaller}});
    sort_scratch_limit = (size_t)-1;
}

// Facing values of records by their tags: facing_record's v is the value.
float varied_facing(int32_t i) {
    return i % 89 == 5 ? NaN : (float)(i * 37 % 101) - 50.0f;
}

// Records that each go to the place given, by a key that ranks them there,
// with the facing values given (by default varied, NaN among them, so that
// the maximum depends on the order). NaN keys at every nan_every-th record
// (none when 0) keep their places.
std::vector<Facet> permuted(const std::vector<int32_t>& place, int32_t nan_every = 0,
                            float (*facing)(int32_t) = varied_facing) {
    std::vector<Facet> facets;
    for (int32_t i = 0; i < (int32_t)place.size(); i++) {
        int nan_key = nan_every > 0 && i % nan_every == 0;
        facets.push_back(facing_record(i, nan_key ? NaN : (float)place[i], facing(i)));
    }
    return facets;
}

// Places made of cycles of the given lengths over shuffled positions.
std::vector<int32_t> cycles_of(const std::vector<int32_t>& lengths, std::mt19937* rng) {
    int32_t count = 0;
    for (int32_t n : lengths)
        count += n;
    std::vector<int32_t> order(count), place(count);
    for (int32_t i = 0; i < count; i++)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), *rng);
    for (int32_t at = 0, k = 0; k < (int32_t)lengths.size(); at += lengths[k++])
        for (int32_t j = 0; j < lengths[k]; j++)
            place[order[at + j]] = order[at + (j + 1) % lengths[k]];
    return place;
}

// A torus in depth order, then turned by 180 degrees as a drag of 60 steps
// turns it: every record's place is far from the one it had, and whole rings share a key.
std::vector<Facet> turned_torus(int32_t wanted) {
    Model model;
    EXPECT_TRUE(stlgen_model(STL_TORUS, wanted, &model));
    sort_then_half_turn(&model);
    std::vector<Facet> facets(model.facets, model.facets + model.count);
    free(model.facets);
    return facets;
}

// Moves too far for the ring, so that the records follow the permutation's
// cycles on every worker: on teams of every size up to the pool's largest,
// and with the walks' slots so few that a worker runs out of them and leaves
// cycles to the next round. The lockstep cycles have one record in each
// eighth of the array at the same offset: on eight workers, every walk
// starts on a cycle that the others start on too.
TEST(FacetSort, FarMovesOnEveryTeamMatchTheExchangeProcedure) {
    viewer_sort_release();  // a ring sized for these records: a larger model's would hold their moves
    std::mt19937 rng(4711);
    const int32_t count = 3000;
    std::vector<int32_t> reversed(count), rotated(count), shuffled(count), lockstep(count);
    for (int32_t i = 0; i < count; i++) {
        reversed[i] = count - 1 - i;
        rotated[i] = (i + 1013) % count;  // one cycle through every record
        shuffled[i] = i;
        lockstep[i] = (i + count / 8 * 7) % (count / 8 * 8);  // 375 cycles of 8
    }
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<int32_t> short_and_long;
    for (int32_t n = 0; n < 1400;)
        short_and_long.push_back(1 + (int32_t)(rng() % 4)), n += short_and_long.back();
    int32_t rest = count;
    for (int32_t n : short_and_long)
        rest -= n;
    short_and_long.push_back(rest);
    const std::vector<SortCase> cases = {
        {"reversed", permuted(reversed)},
        {"reversed, NaN keys in place", permuted(reversed, 13)},
        {"rotated: one cycle", permuted(rotated)},
        {"shuffled", permuted(shuffled)},
        {"short cycles and one long", permuted(cycles_of(short_and_long, &rng))},
        {"lockstep cycles", permuted(lockstep)},
        {"torus turned by 180 degrees", turned_torus(2000)},
        // The maximum is the first of its equals in array order: +0 or -0,
        // whichever comes first; NaN when the first record has it.
        {"facing at most 0, +0 first",
         permuted(reversed, 0, [](int32_t i) { return i % 3 == 2   ? -(float)(i % 7 + 1)
                                                      : i % 3 == 1 ? 0.0f
                                                                   : -0.0f; })},
        {"facing at most 0, -0 first",
         permuted(reversed, 0, [](int32_t i) { return i % 3 == 2   ? -(float)(i % 7 + 1)
                                                      : i % 3 == 1 ? -0.0f
                                                                   : 0.0f; })},
        {"facing all negative", permuted(shuffled, 0, [](int32_t i) { return -(float)(i % 50 + 1); })},
        {"facing NaN first", permuted(reversed, 0, [](int32_t i) { return i == count - 1 ? NaN : (float)i; })},
    };
    // Each case's first sort goes the far way.
    for (const SortCase& c : cases) {
        std::vector<Facet> facets = c.facets;
        Model model{facets.data(), (int32_t)facets.size()};
        sort_walk_rounds = 0;
        viewer_sort_facets(&model);
        EXPECT_EQ(1, sort_walk_rounds) << c.what << ": not the far move, or not in one round";
    }
    // One worker with four slots takes two walks side by side: on the one
    // cycle they meet, keep both slots left to keep, and so end the round.
    std::vector<Facet> one_cycle = cases[2].facets;
    Model model{one_cycle.data(), count};
    sort_walk_slots = 4;
    sort_walk_rounds = 0;
    viewer_sort_facets(&model);
    EXPECT_GT(sort_walk_rounds, 1) << "the walks should have run out of slots";

    const std::vector<int> teams = {1, 2, 3, 8, 16, POOL_MAX_WORKERS};
    for (int32_t slots : {INT32_MAX, 4, 2}) {
        SCOPED_TRACE("slots " + std::to_string(slots));
        sort_walk_slots = slots;
        expect_same_as_exchange(cases, teams);
    }
    sort_walk_slots = INT32_MAX;
}

int32_t groups_of_two_or_more(const Model& m) {
    std::vector<double> keys;
    for (int32_t i = 0; i < m.count; i++) {
        const Facet& f = m.facets[i];
        keys.push_back((double)f.vertex[0][2] + f.vertex[1][2] + f.vertex[2][2]);
    }
    std::sort(keys.begin(), keys.end());
    int32_t groups = 0;
    for (size_t i = 1; i < keys.size(); i++)
        if (keys[i] == keys[i - 1] && (i < 2 || keys[i - 2] != keys[i]))
            groups++;
    return groups;
}

// The per-frame arrays of the viewer: a torus spun about x by the real motion
// pass, sorted each frame from the order the frame before left. At the start
// whole rings share a key.
TEST(FacetSort, SpinningTorusFramesMatchTheExchangeProcedure) {
    const int32_t wanted[] = {100, 1200, 3000};
    std::vector<SortCase> cases;
    for (int32_t n : wanted) {
        Model model;
        ASSERT_TRUE(stlgen_model(STL_TORUS, n, &model));
        ASSERT_GT(groups_of_two_or_more(model), 0) << "the first frame should have tied rings";
        ViewerState state;
        viewer_state_init(&state);
        state.spin_x = 1;
        for (int frame = 0; frame < 6; frame++) {
            std::vector<Facet> facets(model.facets, model.facets + model.count);
            cases.push_back({"torus " + std::to_string(model.count) + " frame " + std::to_string(frame), facets});
            viewer_sort_facets(&model);
            viewer_update_facing(&model, &state.max_facing);
            viewer_apply_motion(&model, &state);
        }
        free(model.facets);
    }
    expect_same_as_exchange(cases);
}

// Models too large for the procedure, against the rule for ties: a few large
// groups of equal keys among distinct keys, shuffled or reversed, so that
// members lie millions of places from their groups and every level of the
// smaller-key counts, groups across the parts of the ranks, and the moves of
// far records come into play.
TEST(FacetSort, LargeModelsMatchTheRuleForTies) {
    const int32_t count = 2200000;
    std::mt19937 rng(77);
    std::vector<Facet> shuffled, reversed;
    for (int32_t i = 0; i < count; i++) {
        float z = i % 2 ? (float)(rng() % 8) : (float)(100 + i);
        shuffled.push_back(tagged(i, i % 100003 == 5 ? NaN : z));
        reversed.push_back(tagged(i, (float)(-(i / (count / 6)))));  // NOLINT(bugprone-integer-division): six groups
    }
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    pool_size_teams(0);
    for (const std::vector<Facet>* start : {&shuffled, &reversed}) {
        std::vector<Facet> want = *start;
        oracle_sort_facets_by_rule(want.data(), count);
        for (int threads : {1, 3, 16}) {
            ASSERT_EQ(threads, pool_start(threads));
            std::vector<Facet> facets = *start;
            Model model{facets.data(), count};
            viewer_sort_facets(&model);
            EXPECT_TRUE(same_bytes(want.data(), facets.data(), count * sizeof(Facet)))
                << (start == &shuffled ? "shuffled" : "reversed") << ", " << threads << " workers";
        }
    }
    pool_size_teams(1);
    pool_stop();
}

}  // namespace
