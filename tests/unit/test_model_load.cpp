// The binary STL loader on small fixtures written here, and the centring against a
// literal single-precision reference.
#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "pool/pool.h"
#include "tools/stl_gen.h"
#include "viewer/viewer.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct Record {
    float v[12];  // normal, then three vertices
    uint16_t attribute;
};

Record record_of(uint32_t seed) {
    Record r;
    for (int i = 0; i < 12; i++)
        r.v[i] = (float)(seed * 12 + i) * 0.25f - 7.0f;
    r.attribute = 0;
    return r;
}

void append_u32(Bytes* bytes, uint32_t value) {
    for (int i = 0; i < 4; i++)
        bytes->push_back((unsigned char)(value >> (8 * i)));
}

void append_record(Bytes* bytes, const Record& r) {
    const unsigned char* p = (const unsigned char*)r.v;
    bytes->insert(bytes->end(), p, p + 48);
    bytes->push_back((unsigned char)(r.attribute & 0xFF));
    bytes->push_back((unsigned char)(r.attribute >> 8));
}

// 80-byte header starting with `text`, the count, then the records.
Bytes stl_bytes(uint32_t count, const std::vector<Record>& records, const char* text = "") {
    Bytes bytes(80, 0);
    memcpy(bytes.data(), text, strlen(text));
    append_u32(&bytes, count);
    for (const Record& r : records)
        append_record(&bytes, r);
    return bytes;
}

std::vector<Record> records_of(int n) {
    std::vector<Record> out;
    for (int i = 0; i < n; i++)
        out.push_back(record_of((uint32_t)i));
    return out;
}

// A fixture path of this process: parallel test processes never share one.
std::string fixture_path(const char* name) {
    return ::testing::TempDir() + "stlview_load_" + std::to_string((long)getpid()) + "_" + name;
}

std::string write_fixture(const char* name, const Bytes& bytes) {
    std::string path = fixture_path(name);
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_TRUE(f != nullptr) << path;
    if (f) {
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// Loads bytes through a fixture file, which is removed afterwards.
ModelLoadResult load_bytes(const Bytes& bytes, Model* model) {
    std::string path = write_fixture("case.stl", bytes);
    ModelLoadResult result = model_load(path.c_str(), model);
    remove(path.c_str());
    return result;
}

bool facets_equal_records(const Model& model, const std::vector<Record>& records) {
    for (int32_t i = 0; i < model.count; i++)
        if (memcmp(&model.facets[i], records[i].v, 48) != 0)
            return false;
    return true;
}

TEST(ModelLoad, NonexistentPathCannotOpen) {
    Model model = {(Facet*)&model, 77};
    std::string path = fixture_path("no_such_file.stl");
    EXPECT_EQ(model_load(path.c_str(), &model), MODEL_CANNOT_OPEN);
    EXPECT_EQ(model.facets, nullptr);
    EXPECT_EQ(model.count, 0);
}

struct ShapeCase {
    const char* what;
    Bytes bytes;
    int32_t records;  // facets expected: the first `records` of records_of(...)
};

Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes with_tail(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Files that end early, run on, or claim more than they hold: the model is
// the whole records within both the count and the file.
TEST(ModelLoad, KeepsTheWholeRecordsWithinCountAndFile) {
    const Bytes three = stl_bytes(3, records_of(3));
    const Bytes block = stl_bytes(2700, records_of(2700));  // beyond two read blocks
    const ShapeCase cases[] = {
        {"empty file", Bytes(), 0},
        {"header cut short", Bytes(50, 'x'), 0},
        {"count cut short", cut(three, 82), 0},
        {"84 bytes, count 0", stl_bytes(0, {}), 0},
        {"84 bytes, count 5", stl_bytes(5, {}), 0},
        {"cut inside the third record", cut(three, 84 + 2 * 50 + 30), 2},
        {"cut inside the attribute bytes", cut(three, 84 + 3 * 50 - 1), 2},
        {"cut inside the first record", cut(three, 84 + 20), 0},
        {"exact", three, 3},
        {"trailing bytes", with_tail(three, Bytes(17, 0xEE)), 3},
        {"count 0 with records after it", stl_bytes(0, records_of(2)), 0},
        {"count 1 with records after it", stl_bytes(1, records_of(2)), 1},
        {"appended second model", with_tail(stl_bytes(2, records_of(2)), stl_bytes(3, records_of(3))), 2},
        {"claims 2^31 - 1 in a tiny file", stl_bytes(0x7FFFFFFF, records_of(3)), 3},
        {"claims 1000 but holds 4", stl_bytes(1000, records_of(4)), 4},
        {"2700 records", block, 2700},
        {"block boundary 1310", stl_bytes(1310, records_of(1310)), 1310},
        {"block boundary 1311", stl_bytes(1311, records_of(1311)), 1311},
        {"2700 claimed, cut in record 2621", cut(block, 84 + 2620 * 50 + 10), 2620},
        {"2700 claimed, 1310 held", cut(block, 84 + 1310 * 50), 1310},
        {"header starting with solid", stl_bytes(3, records_of(3), "solid binary"), 3},
    };
    const std::vector<Record> reference = records_of(2700);
    for (const ShapeCase& c : cases) {
        if (sizeof(size_t) == 4 && strstr(c.what, "2^31"))
            continue;  // a 32-bit size_t cannot hold that count's storage: tested below
        Model model = {nullptr, -5};
        ASSERT_EQ(load_bytes(c.bytes, &model), MODEL_LOADED) << c.what;
        EXPECT_EQ(model.count, c.records) << c.what;
        if (c.records == 0) {
            EXPECT_EQ(model.facets, nullptr) << c.what;
        }
        EXPECT_TRUE(facets_equal_records(model, reference)) << c.what;
        free(model.facets);
    }
}

// Counts of 2^31 and more are negative: reported as the signed count. Counts
// whose storage a 32-bit size_t cannot hold are reported there too.
TEST(ModelLoad, UnallocatableCountsAreReportedSigned) {
    struct Case {
        uint32_t count;
        bool fails_everywhere;
    };
    const uint32_t max32 = (uint32_t)(SIZE_MAX / 48 < 0x7FFFFFFF ? SIZE_MAX / 48 : 0x7FFFFFFF);
    const Case cases[] = {
        {0x80000000u, true},  {0xFFFFFFFFu, true}, {0xC0000000u, true},
        {0x7FFFFFFFu, false}, {89478486u, false},  {89478485u, false},
    };
    for (const Case& c : cases) {
        Model model = {nullptr, 0};
        ModelLoadResult result = load_bytes(stl_bytes(c.count, records_of(2)), &model);
        bool fails = c.fails_everywhere || c.count > max32;
        if (fails) {
            EXPECT_EQ(result, MODEL_CANNOT_ALLOCATE) << c.count;
            EXPECT_EQ(model.count, (int32_t)c.count) << c.count;
            EXPECT_EQ(model.facets, nullptr);
        } else {
            EXPECT_EQ(result, MODEL_LOADED) << c.count;
            EXPECT_EQ(model.count, 2) << c.count;
            free(model.facets);
        }
    }
    if (sizeof(size_t) == 4) {
        EXPECT_EQ(max32, 89478485u);  // 89478486 * 48 is 2^32 + 32
    }
}

// Descriptors open in this process on Linux; -1 elsewhere (under Wine the
// directory lists the emulator's own, which come and go).
int open_descriptors() {
#ifdef __linux__
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int n = 0;
    while (readdir(dir))
        n++;
    closedir(dir);
    return n;
#else
    return -1;
#endif
}

TEST(ModelLoad, AllocationFailureLeavesTheFileClosed) {
    std::string path = write_fixture("negative.stl", stl_bytes(0xFFFFFFF0u, records_of(1)));
    int before = open_descriptors();
    Model model;
    EXPECT_EQ(model_load(path.c_str(), &model), MODEL_CANNOT_ALLOCATE);
    EXPECT_EQ(model.count, -16);
    EXPECT_EQ(open_descriptors(), before);
    // Windows refuses to remove a file that is still open.
    EXPECT_EQ(remove(path.c_str()), 0);
}

// Sets or (with an empty value) removes an environment variable.
void set_environment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    if (*value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// The programs end after a refused model: the entry says why in its own
// words and joins the workers it started for the reading, so that no thread
// is still starting when the process ends.
TEST(ViewerOpenModel, ARefusedModelSaysWhyAndLeavesNoWorkers) {
    struct Case {
        const char* what;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"no file", fixture_path("absent.stl"), "\nUnable to Open FILE"},
        {"count -1", write_fixture("minus_one.stl", stl_bytes(0xFFFFFFFFu, records_of(1))),
         "\nUnable to allocate Memory for -1 Facets"},
    };
    set_environment("STLVIEW_THREADS", "4");
    for (const Case& c : cases) {
        pool_stop();
        Model model = {nullptr, 0};
        testing::internal::CaptureStdout();
        int opened = viewer_open_model(c.path.c_str(), &model);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(opened, 0) << c.what;
        EXPECT_EQ(pool_workers(), 1) << c.what;
        remove(c.path.c_str());
    }
    set_environment("STLVIEW_THREADS", "");
}

TEST(ModelLoad, FacetsAreTheFileBytesWhateverTheirValues) {
    std::vector<Record> records = records_of(4);
    records[0].v[3] = std::numeric_limits<float>::quiet_NaN();
    records[1].v[7] = std::numeric_limits<float>::infinity();
    records[2].v[11] = -std::numeric_limits<float>::infinity();
    uint32_t payload_nan = 0x7FA12345u;  // signalling NaN with a payload
    memcpy(&records[3].v[5], &payload_nan, 4);
    records[3].v[0] = -0.0f;
    Model model;
    ASSERT_EQ(load_bytes(stl_bytes(4, records), &model), MODEL_LOADED);
    ASSERT_EQ(model.count, 4);
    EXPECT_TRUE(facets_equal_records(model, records));
    free(model.facets);
}

TEST(ModelLoad, AttributeBytesMakeNoDifference) {
    std::vector<Record> plain = records_of(5);
    std::vector<Record> marked = plain;
    for (size_t i = 0; i < marked.size(); i++)
        marked[i].attribute = (uint16_t)(0xFFFF - 0x1111 * i);
    Model a, b;
    ASSERT_EQ(load_bytes(stl_bytes(5, plain), &a), MODEL_LOADED);
    ASSERT_EQ(load_bytes(stl_bytes(5, marked), &b), MODEL_LOADED);
    ASSERT_EQ(a.count, 5);
    ASSERT_EQ(b.count, 5);
    EXPECT_EQ(memcmp(a.facets, b.facets, 5 * sizeof(Facet)), 0);
    free(a.facets);
    free(b.facets);
}

// A header that begins like text, a solid line and then binary bytes, with
// a size that does not fit the count: still binary, read as before.
TEST(ModelLoad, SolidLineWithoutFacetIsReadAsBinary) {
    Bytes bytes = stl_bytes(3, records_of(3), "solid part\n\x01\x02 binary after the line");
    bytes.push_back(0x55);  // one trailing byte: the size no longer fits the count
    Model model;
    ASSERT_EQ(load_bytes(bytes, &model), MODEL_LOADED);
    ASSERT_EQ(model.count, 3);
    EXPECT_TRUE(facets_equal_records(model, records_of(3)));
    free(model.facets);
}

TEST(ModelLoad, GeneratedFileRoundTrips) {
    Model made;
    ASSERT_TRUE(stlgen_model(STL_TORUS, 3000, &made));
    std::string path = fixture_path("torus.stl");
    ASSERT_TRUE(stlgen_write_stl(path.c_str(), made.facets, made.count));
    Model loaded;
    EXPECT_EQ(model_load(path.c_str(), &loaded), MODEL_LOADED);
    remove(path.c_str());
    ASSERT_EQ(loaded.count, made.count);
    EXPECT_EQ(memcmp(loaded.facets, made.facets, (size_t)made.count * sizeof(Facet)), 0);
    free(made.facets);
    free(loaded.facets);
}

// ---- Centring.

// The centre step by step: nine float sums in array order, then their double
// sum over 3 x count, stored as float.
void reference_centre_of(const Facet* facets, int32_t count, float centre[3]) {
    float sums[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < count; i++) {
        for (int k = 0; k < 3; k++) {
            for (int a = 0; a < 3; a++) {
                volatile float sum = sums[3 * k + a] + facets[i].vertex[k][a];
                sums[3 * k + a] = sum;
            }
        }
    }
    for (int a = 0; a < 3; a++) {
        double total = (double)sums[a];
        total = total + (double)sums[3 + a];
        total = total + (double)sums[6 + a];
        centre[a] = (float)(total / (double)(3 * count));
    }
}

// The centring: that centre subtracted from every vertex, rounded to float.
void reference_centre(Model* model) {
    if (model->count == 0)
        return;
    float centre[3];
    reference_centre_of(model->facets, model->count, centre);
    for (int32_t i = 0; i < model->count; i++)
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                model->facets[i].vertex[k][a] = (float)(model->facets[i].vertex[k][a] - centre[a]);
}

TEST(ModelCentre, OneTriangleIsCentredOnItsMean) {
    Facet facet = {{0.25f, -0.5f, 1.0f}, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}};
    Model model = {&facet, 1};
    model_centre(&model);
    const float expected[3][3] = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
    for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(facet.vertex[k][a], expected[k][a]) << k << "," << a;
    EXPECT_EQ(facet.normal[0], 0.25f);
    EXPECT_EQ(facet.normal[1], -0.5f);
    EXPECT_EQ(facet.normal[2], 1.0f);
}

TEST(ModelCentre, EmptyModelIsLeftAlone) {
    Model model = {nullptr, 0};
    model_centre(&model);
    EXPECT_EQ(model.facets, nullptr);
    EXPECT_EQ(model.count, 0);
}

uint32_t next_random(uint32_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 17;
    *state ^= *state << 5;
    return *state;
}

// Finite floats over a wide range of magnitudes and both signs.
float random_coordinate(uint32_t* state) {
    uint32_t r = next_random(state);
    float mantissa = (float)(r & 0xFFFFFF) / (float)0x1000000;
    int exponent = (int)((r >> 24) % 40) - 20;
    float value = ldexpf(mantissa, exponent);
    return (r & 0x80000000u) ? -value : value;
}

std::vector<Facet> random_facets(int32_t count, uint32_t* state) {
    std::vector<Facet> facets((size_t)count);
    for (Facet& f : facets) {
        float offset = random_coordinate(state) * 1000.0f;
        for (int i = 0; i < 3; i++)
            f.normal[i] = random_coordinate(state);
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                f.vertex[k][a] = offset + random_coordinate(state);
    }
    return facets;
}

// Large models are shifted by several workers: the same bits for any team.
TEST(ModelCentre, FiniteModelsMatchTheReferenceBitForBit) {
    uint32_t state = 0x9E3779B9u;
    const int32_t counts[] = {1, 2, 3, 7, 100, 1000, 20000, 150001};
    for (int32_t count : counts) {
        for (int round = 0; round < (count > 100000 ? 3 : 20); round++) {
            pool_start(1 + round * 2);
            std::vector<Facet> facets = random_facets(count, &state);
            std::vector<Facet> expected = facets;
            Model model = {facets.data(), count};
            Model reference = {expected.data(), count};
            model_centre(&model);
            reference_centre(&reference);
            ASSERT_EQ(memcmp(facets.data(), expected.data(), facets.size() * sizeof(Facet)), 0)
                << count << " facets, round " << round;
        }
    }
}

TEST(ModelCentre, NonFiniteFacetsDoNotMoveTheCentreButAreShifted) {
    uint32_t state = 12345;
    std::vector<Facet> finite = random_facets(50, &state);
    std::vector<Facet> mixed;
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    std::vector<size_t> bad_at;
    for (size_t i = 0; i < finite.size(); i++) {
        if (i % 10 == 3) {
            Facet f = finite[i];
            f.vertex[i % 3][(i / 3) % 3] = bad[bad_at.size() % 3];
            bad_at.push_back(mixed.size());
            mixed.push_back(f);
        }
        mixed.push_back(finite[i]);
    }
    // The finite facets alone, centred by the reference.
    std::vector<Facet> alone = finite;
    Model reference = {alone.data(), (int32_t)alone.size()};
    reference_centre(&reference);
    float centre[3];
    reference_centre_of(finite.data(), (int32_t)finite.size(), centre);
    std::vector<Facet> before = mixed;
    Model model = {mixed.data(), (int32_t)mixed.size()};
    model_centre(&model);
    for (size_t i = 0; i < mixed.size(); i++) {
        for (int k = 0; k < 3; k++) {
            for (int a = 0; a < 3; a++) {
                float want = before[i].vertex[k][a] - centre[a];
                float got = mixed[i].vertex[k][a];
                if (isnan(want))
                    EXPECT_TRUE(isnan(got)) << i;
                else
                    EXPECT_EQ(got, want) << "facet " << i << " vertex " << k << " axis " << a;
            }
        }
    }
    // The finite facets land exactly where the reference put them.
    size_t f = 0;
    for (size_t i = 0; i < mixed.size(); i++) {
        if (f < bad_at.size() && bad_at[f] == i) {
            f++;
            continue;
        }
        ASSERT_EQ(memcmp(mixed[i].vertex, alone[i - f].vertex, sizeof alone[0].vertex), 0) << i;
    }
    EXPECT_EQ(f, bad_at.size());
}

TEST(ModelCentre, NothingMovesWithoutAFiniteFacet) {
    Facet facets[2] = {
        {{1, 2, 3}, {{NAN, 1, 2}, {3, 4, 5}, {6, 7, 8}}},
        {{1, 2, 3}, {{1, 2, 3}, {4, 5, 6}, {7, 8, INFINITY}}},
    };
    Facet before[2];
    memcpy(before, facets, sizeof facets);
    Model model = {facets, 2};
    model_centre(&model);
    EXPECT_EQ(memcmp(facets, before, sizeof facets), 0);
}

}  // namespace
