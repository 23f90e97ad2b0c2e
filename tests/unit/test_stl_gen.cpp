// The generated models: closed meshes, outward counter-clockwise facets, the
// facet counts they promise, and the same bits on every build.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "tools/stl_gen.h"

namespace {

// Generates meshes of the four shapes and measures them instead of comparing them with stored
// models. make sizes a buffer from stlgen_count before stlgen_facets fills it, so most tests lean
// on the count formula that CountsFollowTheMeshFormulas pins down. Closedness, volume, normals and
// distance to the surface are then worked out from the vertices alone, in double. Vertices are
// matched as raw bits through Key, so two facets share a corner only if the generator gave both
// the very same floats. The last tests hash the facet bytes and read a written file back.
typedef std::tuple<uint32_t, uint32_t, uint32_t> Key;

// Comparing bits keeps 0.0 and -0.0 apart, so a seam whose two sides differ only in the sign of
// zero counts as open. Bit patterns also sort strictly even for a NaN, which a map of floats would
// not.
Key key_of(const float p[3]) {
    uint32_t b[3];
    memcpy(b, p, sizeof b);
    return Key(b[0], b[1], b[2]);
}

// stlgen_facets gets no buffer size, so the vector must already hold the promised count. The check
// is an EXPECT because an ASSERT cannot return from a function that has a result.
std::vector<Facet> make(StlShape shape, int32_t wanted) {
    std::vector<Facet> facets((size_t)stlgen_count(shape, wanted));
    EXPECT_EQ(stlgen_facets(shape, wanted, facets.data()), (int32_t)facets.size());
    return facets;
}

// SHAPES and NAMES run in parallel, and NAMES is also indexed by the enum value itself, so both
// must keep the order of StlShape.
const StlShape SHAPES[] = {STL_CUBE, STL_SPHERE, STL_TORUS, STL_LETTER};
const char* const NAMES[] = {"cube", "sphere", "torus", "letter"};

TEST(StlGen, ParsesTheFourNamesOnly) {
    for (int i = 0; i < 4; i++) {
        StlShape shape = STL_CUBE;
        EXPECT_TRUE(stlgen_parse_shape(NAMES[i], &shape));
        EXPECT_EQ(shape, SHAPES[i]);
    }
    StlShape shape;
    // A name must match whole and in lower case: a capital, an empty word and a mere beginning of
    // "torus" are all refused.
    EXPECT_FALSE(stlgen_parse_shape("Cube", &shape));
    EXPECT_FALSE(stlgen_parse_shape("", &shape));
    EXPECT_FALSE(stlgen_parse_shape("tor", &shape));
}

TEST(StlGen, CountsFollowTheMeshFormulas) {
    struct Case {
        StlShape shape;
        int32_t wanted, count;
    };
    // The cube counts fit 12 x n x n: 30 lies exactly between 12 and 48 and takes the smaller, 31
    // takes 48. The torus fits 4 x n x n, so 4800 goes to 4900 (n = 35) rather than 4624. The
    // sphere fits 4 x n x (n - 1), where 1000 gives 960 (n = 16).
    const Case cases[] = {
        {STL_CUBE, 1, 12},       {STL_CUBE, 12, 12},
        {STL_CUBE, 30, 12},      {STL_CUBE, 31, 48},
        {STL_CUBE, 4800, 4800},  {STL_SPHERE, 1, 8},
        {STL_SPHERE, 24, 24},    {STL_SPHERE, 1000, 960},
        {STL_TORUS, 1, 36},      {STL_TORUS, 1000000, 1000000},
        {STL_TORUS, 4800, 4900}, {STL_LETTER, 1, 52},
        {STL_LETTER, 208, 208},  {STL_LETTER, 5000, 5200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stlgen_count(c.shape, c.wanted), c.count) << c.shape << " " << c.wanted;
    // Near the top of the range the count stays an int32 and within 2x.
    for (StlShape shape : SHAPES) {
        int32_t count = stlgen_count(shape, INT32_MAX);
        // A count that wrapped to a negative number would fail here as well.
        EXPECT_GT(count, INT32_MAX / 2) << shape;
        // The factor of two cannot hold for tiny requests, since one wanted letter facet already
        // gives 52; hence the start at 100.
        for (int32_t wanted : {100, 777, 5000, 123456}) {
            int32_t n = stlgen_count(shape, wanted);
            EXPECT_LE(n, 2 * wanted) << shape << " " << wanted;
            EXPECT_GE(2 * n, wanted) << shape << " " << wanted;
        }
    }
}

// Every directed edge once, and its reverse once: closed, consistently wound.
void expect_closed(const std::vector<Facet>& facets, const char* what) {
    std::map<std::pair<Key, Key>, int> edges;
    for (const Facet& f : facets)
        for (int k = 0; k < 3; k++)
            edges[{key_of(f.vertex[k]), key_of(f.vertex[(k + 1) % 3])}]++;
    int bad = 0;
    // Two facets that share an edge walk it in opposite directions. Turning one facet round would
    // make its three edges appear twice and leave their reverses missing, so both kinds of error
    // show up here.
    for (const auto& e : edges) {
        auto reverse = edges.find({e.first.second, e.first.first});
        if (e.second != 1 || reverse == edges.end() || reverse->second != 1)
            bad++;
    }
    EXPECT_EQ(bad, 0) << what;
}

// Volume by the divergence theorem: positive only if the facets face outward.
double signed_volume(const std::vector<Facet>& facets) {
    double volume = 0;
    for (const Facet& f : facets) {
        const float* a = f.vertex[0];
        const float* b = f.vertex[1];
        const float* c = f.vertex[2];
        // Each facet spans a tetrahedron with the origin, of signed volume a . (b x c) / 6. The
        // parts outside the mesh cancel, so the origin need not lie inside, but the mesh must be
        // closed.
        volume += (a[0] * ((double)b[1] * c[2] - (double)b[2] * c[1]) -
                   a[1] * ((double)b[0] * c[2] - (double)b[2] * c[0]) +
                   a[2] * ((double)b[0] * c[1] - (double)b[1] * c[0])) /
                  6.0;
    }
    return volume;
}

TEST(StlGen, MeshesAreClosedWithOutwardVolume) {
    const double pi = 3.14159265358979;
    struct Case {
        StlShape shape;
        int32_t wanted;
        double volume, tolerance;
    };
    // The cube has side 2, the 8-facet sphere is an octahedron of radius 1 with volume 4/3, and
    // the torus has radii 1 and 0.4, hence 0.4 x 0.4 = 0.16. Tolerances are relative; the fine
    // round shapes get 0.005 because flat facets only approach the curved volume.
    const Case cases[] = {
        {STL_CUBE, 12, 8.0, 1e-6},
        {STL_CUBE, 1200, 8.0, 1e-5},
        {STL_SPHERE, 8, 4.0 / 3.0, 1e-6},
        {STL_SPHERE, 20000, 4.0 / 3.0 * pi, 0.005},
        {STL_TORUS, 40000, 2 * pi * pi * 0.16, 0.005},
        {STL_LETTER, 52, 18.5 / 3 * 0.064, 1e-6},
        {STL_LETTER, 52 * 49, 18.5 / 3 * 0.064, 1e-5},
    };
    for (const Case& c : cases) {
        std::vector<Facet> facets = make(c.shape, c.wanted);
        expect_closed(facets, NAMES[c.shape]);
        double volume = signed_volume(facets);
        EXPECT_GT(volume, 0.0) << NAMES[c.shape] << " " << c.wanted;
        EXPECT_NEAR(volume, c.volume, c.tolerance * c.volume) << NAMES[c.shape] << " " << c.wanted;
    }
    // The smallest mesh of each shape, where seams and poles meet soonest.
    for (StlShape shape : SHAPES) {
        std::vector<Facet> facets = make(shape, 1);
        expect_closed(facets, NAMES[shape]);
        EXPECT_GT(signed_volume(facets), 0.0) << NAMES[shape];
    }
}

TEST(StlGen, NormalsAreUnitAndAlongTheWinding) {
    for (StlShape shape : SHAPES) {
        for (const Facet& f : make(shape, 3000)) {
            double u[3], v[3];
            for (int a = 0; a < 3; a++) {
                u[a] = (double)f.vertex[1][a] - f.vertex[0][a];
                v[a] = (double)f.vertex[2][a] - f.vertex[0][a];
            }
            // The cross product of the two edges from vertex 0 points to the side from which the
            // corners run counter-clockwise.
            double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            double length = sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            // Must come before the division by length below.
            ASSERT_GT(length, 0.0) << NAMES[shape] << ": degenerate facet";
            double n2 = 0, along = 0;
            for (int a = 0; a < 3; a++) {
                n2 += (double)f.normal[a] * f.normal[a];
                along += f.normal[a] * cross[a] / length;
            }
            ASSERT_NEAR(n2, 1.0, 1e-6) << NAMES[shape];
            // along is the cosine between the stored normal and the winding's, so 0.9999 allows a
            // little under one degree.
            ASSERT_GT(along, 0.9999) << NAMES[shape];
        }
    }
}

TEST(StlGen, ConvexShapesFaceAwayFromTheirCentre) {
    // The vertex sum below is three times the facet's centre, seen from the origin. Its dot
    // product with the normal is positive for a convex shape around the origin; facets on the
    // inner side of a torus would fail.
    for (StlShape shape : {STL_CUBE, STL_SPHERE}) {
        for (const Facet& f : make(shape, 2000)) {
            double out = 0;
            for (int a = 0; a < 3; a++)
                out += f.normal[a] * ((double)f.vertex[0][a] + f.vertex[1][a] + f.vertex[2][a]);
            ASSERT_GT(out, 0.0) << NAMES[shape];
        }
    }
}

// The series sines: every point lies on its surface to float precision.
TEST(StlGen, SphereAndTorusPointsLieOnTheirSurfaces) {
    double worst_sphere = 0, worst_torus = 0;
    for (const Facet& f : make(STL_SPHERE, 100000))
        for (int k = 0; k < 3; k++) {
            const float* p = f.vertex[k];
            double r = sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]);
            worst_sphere = fmax(worst_sphere, fabs(r - 1.0));
        }
    for (const Facet& f : make(STL_TORUS, 100000))
        for (int k = 0; k < 3; k++) {
            const float* p = f.vertex[k];
            // Distance from the z axis less the ring radius 1. The point (0.6, 0, 0) gives -0.4,
            // and the square root below turns that into the tube radius 0.4.
            double ring = sqrt((double)p[0] * p[0] + (double)p[1] * p[1]) - 1.0;
            double r = sqrt(ring * ring + (double)p[2] * p[2]);
            worst_torus = fmax(worst_torus, fabs(r - 0.4));
        }
    EXPECT_LT(worst_sphere, 2e-7);
    EXPECT_LT(worst_torus, 2e-7);
}

// The letter must show any mirror: no axis flip about its centre maps its
// vertex set onto itself.
TEST(StlGen, LetterHasNoMirrorSymmetry) {
    std::vector<Facet> facets = make(STL_LETTER, 52);
    double centre[3] = {0, 0, 0};
    for (const Facet& f : facets)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                centre[a] += f.vertex[k][a] / (3.0 * facets.size());
    std::set<std::tuple<long, long, long>> points;
    // Rounding to thousandths lets a flipped point find its partner despite the small errors of
    // subtracting the centre.
    auto q = [](double x) { return lround(x * 1000); };
    for (const Facet& f : facets)
        for (int k = 0; k < 3; k++)
            points.insert(
                {q(f.vertex[k][0] - centre[0]), q(f.vertex[k][1] - centre[1]), q(f.vertex[k][2] - centre[2])});
    for (int axis = 0; axis < 3; axis++) {
        int mapped = 0;
        for (const auto& p : points) {
            long c[3] = {std::get<0>(p), std::get<1>(p), std::get<2>(p)};
            c[axis] = -c[axis];
            // A flip never sends two points to the same place, so mapped equals the set's size
            // only when the whole set maps onto itself.
            mapped += points.count({c[0], c[1], c[2]}) > 0;
        }
        EXPECT_LT(mapped, (int)points.size()) << "mirror in axis " << axis;
    }
}

// The hash takes the facets' raw bytes, so one changed bit or a different facet order alters it.
// Changing either constant invalidates all four stored values.
uint64_t fnv1a(const std::vector<Facet>& facets) {
    uint64_t h = 1469598103934665603ull;
    const unsigned char* p = (const unsigned char*)facets.data();
    for (size_t i = 0; i < facets.size() * sizeof(Facet); i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Fixed fingerprints: the Windows build must make the very same bits as the
// Linux build, or stored images would differ between them. After a deliberate
// change of a mesh, print the new values with --gtest_also_run_disabled_tests.
TEST(StlGen, BitsAreTheSameOnEveryBuild) {
    struct Case {
        StlShape shape;
        int32_t wanted;
        uint64_t hash;
    };
    const Case cases[] = {
        {STL_CUBE, 4800, 0xcca69072f56deb93ull},
        {STL_SPHERE, 4800, 0xe3945cb639ddb943ull},
        {STL_TORUS, 4800, 0x95f765bbe90ffd73ull},
        {STL_LETTER, 4800, 0x0c1479b52ad86137ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnv1a(make(c.shape, c.wanted)), c.hash) << NAMES[c.shape];
}

// Googletest skips names that start with DISABLED_ unless told otherwise. The 4800 must match the
// table above, or the printed values belong to other meshes.
TEST(StlGen, DISABLED_PrintFingerprints) {
    for (StlShape shape : SHAPES)
        printf("%s 0x%016llxull\n", NAMES[shape], (unsigned long long)fnv1a(make(shape, 4800)));
}

TEST(StlGen, ModelAndFileHoldTheFacets) {
    Model model;
    ASSERT_TRUE(stlgen_model(STL_LETTER, 200, &model));
    std::vector<Facet> facets = make(STL_LETTER, 200);
    ASSERT_EQ(model.count, (int32_t)facets.size());
    EXPECT_EQ(memcmp(model.facets, facets.data(), facets.size() * sizeof(Facet)), 0);
    std::string path = ::testing::TempDir() + "stlview_gen_" + std::to_string(rand()) + ".stl";
    ASSERT_TRUE(stlgen_write_stl(path.c_str(), model.facets, model.count));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f != nullptr);
    // The spare byte lets fread return more than the expected size if the file is too long.
    std::vector<unsigned char> bytes(84 + 50 * facets.size() + 1);
    size_t size = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    // Removed before the checks, so a failed ASSERT leaves no file behind.
    remove(path.c_str());
    ASSERT_EQ(size, 84 + 50 * facets.size());
    EXPECT_NE(memcmp(bytes.data(), "solid", 5), 0);  // never mistaken for text
    uint32_t count;
    memcpy(&count, &bytes[80], 4);
    EXPECT_EQ(count, facets.size());
    for (size_t i = 0; i < facets.size(); i++) {
        // A record is 50 bytes: the facet's twelve floats exactly as in memory, then two bytes
        // that must be zero.
        ASSERT_EQ(memcmp(&bytes[84 + 50 * i], &facets[i], 48), 0) << i;
        ASSERT_EQ(bytes[84 + 50 * i + 48] | bytes[84 + 50 * i + 49], 0) << i;
    }
    free(model.facets);
}

}  // namespace
