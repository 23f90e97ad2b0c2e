// The text STL reader: the format's detection, its numbers, small fixtures of
// the forms files in the wild take, a round trip through the generator's
// text, and large files read by several workers against the literal oracle.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "pool/pool.h"
#include "support/text_oracle.h"
#include "tools/stl_gen.h"

namespace {

// Writes small or large STL texts to a temporary file, reads them back and compares the facets bit
// by bit with hand-written values, with the generator's own facets or with a second, literal
// reading from text_oracle. Most tests go through model_load and so through format detection too;
// the prefix test calls model_read_text directly. Float parsing is also tested alone with words
// near rounding limits. The process id in the path keeps test processes that run at once apart,
// while tests in one process reuse names and remove each file after use.
std::string fixture_path(const char* name) {
    return ::testing::TempDir() + "stlview_text_" + std::to_string((long)getpid()) + "_" + name;
}

void write_file(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as given, so the CRLF cases reach the reader unchanged.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The file is gone before the caller looks at the model, so the facets must live in memory of
// their own; the caller frees them.
ModelLoadResult load_text(const std::string& bytes, Model* model) {
    std::string path = fixture_path("case.stl");
    write_file(path, bytes);
    ModelLoadResult result = model_load(path.c_str(), model);
    remove(path.c_str());
    return result;
}

ModelFormat detect(const std::string& bytes) {
    std::string path = fixture_path("detect.stl");
    write_file(path, bytes);
    FILE* f = fopen(path.c_str(), "rb");
    ModelSource source;
    // The source is built on the open file, so the file is closed only after detection.
    model_file_source(f, &source);
    ModelFormat format = model_detect_format(&source);
    fclose(f);
    remove(path.c_str());
    return format;
}

// Comparing bits tells -0 from 0 and one NaN from another, where == would call the zeros equal and
// a NaN unequal to itself.
uint32_t bits_of(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The twelve values of a facet as written, in order.
struct Values {
    float v[12];
};

// Copies twelve floats over the whole struct, which relies on a Facet being the normal followed by
// three vertices with nothing between them.
Facet facet_of(const Values& values) {
    Facet f;
    memcpy(&f, values.v, sizeof f);
    return f;
}

// The numbers come in as text, so a test can place a malformed or unusual word exactly as a file
// would spell it.
std::string facet_text(const char* normal, const char* v0, const char* v1, const char* v2) {
    return std::string("facet normal ") + normal + "\nouter loop\nvertex " + v0 + "\nvertex " + v1 + "\nvertex " + v2 +
           "\nendloop\nendfacet\n";
}

// NOLINTNEXTLINE(cert-err58-cpp): test fixtures, made before any test runs
const std::string A = facet_text("0 0 1", "0 0 0", "1 0 0", "0 1 0");
// NOLINTNEXTLINE(cert-err58-cpp): test fixtures, made before any test runs
const std::string B = facet_text("1 0 0", "2 2 2", "3 3 3", "4 4 4");
// VA and VB must stay in step with the texts A and B. Their values are small whole numbers, so no
// rounding takes part.
const Values VA = {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}};
const Values VB = {{1, 0, 0, 2, 2, 2, 3, 3, 3, 4, 4, 4}};

// A file whose size cannot fit its count: the text rules decide.
TEST(TextDetect, TextOnlyWhenASolidLineIsFollowedByAFacetOrItsEnd) {
    // Builds a file of 184 bytes whose first 80 read as a proper text start. Only the agreement of
    // size and count makes it binary, which shows that this rule goes before the words.
    std::string exact(84 + 50 * 2, ' ');  // size 84 + 50 x count with count 2
    std::string header = "solid fits\n" + A;
    // Both lengths are cut to 80, so the replacement swaps equal amounts and the total size stays
    // 184.
    exact.replace(0, header.size() < 80 ? header.size() : 80, header.substr(0, 80));
    // The count 2 as four bytes, lowest first.
    exact[80] = 2, exact[81] = 0, exact[82] = 0, exact[83] = 0;
    struct Case {
        const char* what;
        std::string bytes;
        ModelFormat format;
    };
    // A solid's name runs to the end of its line, so a facet on that same line is part of the name
    // and the file is not text. The byte-order mark is accepted only as the very first bytes. The
    // case with zero bytes passes its length of 12, since a plain literal would end at the first
    // zero.
    const Case cases[] = {
        {"solid line then facet", "solid a\n" + A, MODEL_TEXT},
        {"upper case", "SOLID A\nFACET NORMAL 0 0 1", MODEL_TEXT},
        {"leading whitespace and CRLF", " \r\n\t solid a\r\n\r\n  endsolid a\r\n", MODEL_TEXT},
        {"byte-order mark", "\xEF\xBB\xBFsolid a\nfacet normal", MODEL_TEXT},
        {"nameless solid", "solid\nendsolid", MODEL_TEXT},
        {"ends right after the facet word", "solid a\nfacet", MODEL_TEXT},
        {"a vertex after the solid line", "solid a\nvertex 1 2 3\n", MODEL_BINARY},
        {"facets as part of a longer word", "solid a\nfacets\n", MODEL_BINARY},
        {"solid as part of a longer word", "solidworks a\nfacet normal", MODEL_BINARY},
        {"everything on the solid's line", "solid a facet normal 0 0 1 outer loop", MODEL_BINARY},
        {"solid line only", "solid a\n", MODEL_BINARY},
        {"binary bytes after the solid line", std::string("solid a\n\x01\x7f\0\0", 12), MODEL_BINARY},
        {"no solid", "facet normal 0 0 1\n", MODEL_BINARY},
        {"the size fits the count", exact, MODEL_BINARY},
        {"empty file", "", MODEL_BINARY},
        {"mark in the middle", " \xEF\xBB\xBFsolid a\nfacet", MODEL_BINARY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect(c.bytes), c.format) << c.what;
}

// An empty facets list stands for a successful load of no facets, not for a failure.
struct FixtureCase {
    const char* what;
    std::string text;
    std::vector<Values> facets;
};

// Facets kept, dropped and in what order, for the forms the format takes.
TEST(TextReader, KeepsEveryWellFormedFacetInOrder) {
    const float inf = std::numeric_limits<float>::infinity();
    std::string crlf_tabs =
        "solid\tx\r\n\tfacet\tnormal 0\t0 1\r\n\t\touter  loop\r\n"
        "vertex 0 0 0\r\nvertex 1 0 0\r\n vertex\t0 1 0\r\nendloop\r\nendfacet\r\nendsolid x\r\n";
    std::string shouting =
        "SOLID X\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 0\n"
        "EndLoop\nEndFacet\nENDSOLID X\n";
    // A fourth vertex spoils the whole facet; the reader does not keep the first three.
    std::string four =
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
        "vertex 9 9 9\nendloop\nendfacet\n";
    // 1e39 is beyond the float range and becomes infinity, while 1e-50 is too small and becomes a
    // zero that keeps its sign. Both are valid numbers, so the facet stays.
    std::string big = facet_text("nan -NaN 1e39", "-1e39 inf -INF", "Infinity 1e-50 -1e-50", "+3 -0 .5");
    std::string forms = facet_text("1 -1.5E+02 .5", "1. 0.25e1 -7e-1", "00012.500 1E0 2e+0", "1e-3 -0.0 3.");
    // Each word begins or looks like a number but does not parse as one to its end.
    std::string bad_numbers[] = {"1.2.3", "1e", "0x10", "+-1", "--1", "1e+", ".", "e5", "1,5", "nan1", "1f"};
    // In the case of names holding keywords, "endsolid facet " swallows the first line of the B
    // after it. The rest of that B is stray words, so only the B after "solid x" counts and the
    // result has one VB. A broken facet costs only itself: the next facet word starts afresh, even
    // with no new solid line after an endsolid.
    FixtureCase cases[] = {
        {"one facet", "solid a\n" + A + "endsolid a\n", {VA}},
        {"CRLF and tabs", crlf_tabs, {VA}},
        {"keywords in any case", shouting, {VA}},
        {"two solids", "solid one\n" + A + "endsolid one\nsolid two\n" + B + "endsolid two\n", {VA, VB}},
        {"no endsolid", "solid a\n" + A + B, {VA, VB}},
        {"empty solid", "solid empty\nendsolid empty\n", {}},
        {"a facet cut at the end", "solid a\n" + A + B.substr(0, 40), {VA}},
        {"a facet cut by the next", "solid a\n" + B.substr(0, 60) + "\n" + A + "endsolid\n", {VA}},
        {"four vertices", "solid a\n" + four + B, {VB}},
        {"names holding keywords",
         "solid facet normal 1 2 3\n" + A + "endsolid facet " + B + "solid x\n" + B,
         {VA, VB}},
        {"stray words between facets", "solid a\n" + A + "hello vertex 1 2 3 endloop\n" + B, {VA, VB}},
        {"endsolid inside a facet", "solid a\n" + B.substr(0, 50) + "\nendsolid a\n" + A, {VA}},
        {"binary bytes in a facet",
         "solid a\n" + B.substr(0, 30) + std::string("\x01\xff\0 ", 4) + B.substr(30) + A,
         {VA}},
        {"special values and range",
         "solid a\n" + big,
         {{{NAN, -NAN, inf, -inf, inf, -inf, inf, 0.0f, -0.0f, 3.0f, -0.0f, 0.5f}}}},
        {"decimal forms", "solid a\n" + forms, {{{1, -150, 0.5f, 1, 2.5f, -0.7f, 12.5f, 1, 2, 1e-3f, -0.0f, 3}}}},
    };
    for (FixtureCase& c : cases) {
        // No case expects -1, so a load that never sets the count fails even for the empty solid.
        Model model = {nullptr, -1};
        ASSERT_EQ(load_text(c.text, &model), MODEL_LOADED) << c.what;
        ASSERT_EQ(model.count, (int32_t)c.facets.size()) << c.what;
        if (c.facets.empty()) {
            EXPECT_EQ(model.facets, nullptr) << c.what;
        }
        for (size_t i = 0; i < c.facets.size(); i++) {
            Facet want = facet_of(c.facets[i]);
            // Walks all twelve floats from the normal on, which names the exact value that
            // differs.
            const float* got = &model.facets[i].normal[0];
            for (int v = 0; v < 12; v++)
                EXPECT_EQ(bits_of(got[v]), bits_of((&want.normal[0])[v]))
                    << c.what << ": facet " << i << " value " << v;
        }
        free(model.facets);
    }
    for (const std::string& bad : bad_numbers) {
        Model model;
        // The bad word is the only fault in its facet, so if that facet is kept the word was taken
        // as a number. B behind it shows that reading goes on.
        std::string text = "solid a\n" + facet_text(("0 " + bad + " 1").c_str(), "0 0 0", "1 0 0", "0 1 0") + B;
        ASSERT_EQ(load_text(text, &model), MODEL_LOADED) << bad;
        ASSERT_EQ(model.count, 1) << bad << " is no number: only the second facet is kept";
        EXPECT_EQ(memcmp(&model.facets[0], VB.v, sizeof(Facet)), 0) << bad;
        free(model.facets);
    }
}

// Decimal words near and at the points half-way between two floats, where
// a double's rounding can differ from the float's, and words of every
// length, against std::from_chars.
TEST(TextNumber, RoundsLikeFromChars) {
    // A fixed start makes each run test the same words. It must not be zero, because shifts and
    // exclusive-ors would then give zero for ever.
    uint32_t state = 0x2545F491u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    char text[64];
    int checked = 0;
    for (int i = 0; i < 200000; i++) {
        // Clears the sign bit, so the random words are not negative; signs are covered by the list
        // further down.
        uint32_t bits = next() & 0x7FFFFFFFu;
        // An exponent of all ones means infinity or NaN. About one pattern in 256 is skipped, some
        // 780 of 200000, well within the floor of 190000 checked at the end.
        if ((bits >> 23) == 0xFF)
            continue;
        float f;
        memcpy(&f, &bits, 4);
        float g = nextafterf(f, INFINITY);
        double middle = ((double)f + (double)g) / 2;  // exact in double
        std::to_chars_result r;
        // Case 1 writes the middle with 17 significant digits, case 2 the float itself with 1 to
        // 10. The default moves the float by at most about one part in 1e9, far less than half a
        // float step, which gives long words that still belong near f.
        switch (i % 4) {
        case 0: r = std::to_chars(text, text + sizeof text, middle); break;  // shortest: near the middle
        case 1: r = std::to_chars(text, text + sizeof text, middle, std::chars_format::scientific, 16); break;
        case 2:
            r = std::to_chars(text, text + sizeof text, f, std::chars_format::scientific, (int)(next() % 10));
            break;
        default: r = std::to_chars(text, text + sizeof text, (double)f * (1 + (double)(next() % 1000) * 1e-12)); break;
        }
        // std::to_chars writes no terminating zero, so the length comes from the end pointer.
        size_t length = (size_t)(r.ptr - text);
        float want = 0, got = 0;
        ASSERT_TRUE(text_oracle_number(std::string(text, length), &want)) << text;
        ASSERT_TRUE(model_parse_float(text, length, &got)) << std::string(text, length);
        ASSERT_EQ(bits_of(got), bits_of(want)) << std::string(text, length);
        checked++;
    }
    EXPECT_GT(checked, 190000);
    // 16777217 lies half-way between two floats and goes to the even 16777216. The point where
    // rounding reaches infinity is near 3.40282357e38, so 3.4028235e38 stays finite and
    // 3.4028236e38 does not. Half the smallest float is about 7.006e-46, so 7.1e-46 rounds up to
    // it and 7e-46 down to zero.
    const char* const words[] = {
        "0",
        "-0",
        "+0.000",
        "1",
        "16777217",
        "3.4028235e38",
        "3.4028236e38",
        "3.40282357e38",
        "-3.5e38",
        "1.17549435e-38",
        "1.1754942e-38",
        "1.4e-45",
        "7.1e-46",
        "7e-46",
        "1e-46",
        "123456789012345678901234567890",
        "0.000000000000000000000000000000000000000000001",
        "4.9406564584124654e-324",
        "1e400",
        "-1e-400",
        "999999999999999999999e-21",
        "0.1",
        "0.2",
        "0.3",
        "9.99999997e-07",
        "1e22",
        "1e23",
        "1e-22",
        "1e-23",
    };
    for (const char* w : words) {
        float want = 0, got = 0;
        ASSERT_TRUE(text_oracle_number(w, &want)) << w;
        ASSERT_TRUE(model_parse_float(w, strlen(w), &got)) << w;
        EXPECT_EQ(bits_of(got), bits_of(want)) << w;
    }
}

// Every value written with 9 significant digits reads back as the same float.
TEST(TextReader, GeneratedTextReadsBackBitForBit) {
    struct Case {
        StlShape shape;
        int32_t facets;
        float scale;
    };
    // The scales push vertices towards both ends of the float range, so the text needs large
    // exponents of either sign. 3e37 times the cube's corners still stays finite.
    const Case cases[] = {
        {STL_TORUS, 3000, 1.0f}, {STL_LETTER, 500, 80.0f}, {STL_SPHERE, 800, 1e-30f}, {STL_CUBE, 300, 3e37f}};
    for (const Case& c : cases) {
        Model made;
        ASSERT_TRUE(stlgen_model(c.shape, c.facets, &made));
        for (int32_t i = 0; i < made.count; i++)
            for (int k = 0; k < 3; k++)
                for (int a = 0; a < 3; a++)
                    made.facets[i].vertex[k][a] *= c.scale;
        // Three special values go into three different facets, so each mesh needs at least three.
        // The memcmp below then asks for the NaN's exact bits as well.
        made.facets[0].vertex[1][2] = -std::numeric_limits<float>::infinity();
        made.facets[1].normal[0] = std::numeric_limits<float>::quiet_NaN();
        made.facets[2].vertex[0][0] = std::numeric_limits<float>::denorm_min();
        std::string path = fixture_path("generated.stl");
        ASSERT_TRUE(stlgen_write_stl_text(path.c_str(), made.facets, made.count));
        Model loaded;
        // Not an ASSERT, so the file is removed even when the load fails.
        EXPECT_EQ(model_load(path.c_str(), &loaded), MODEL_LOADED);
        remove(path.c_str());
        ASSERT_EQ(loaded.count, made.count);
        EXPECT_EQ(memcmp(loaded.facets, made.facets, (size_t)made.count * sizeof(Facet)), 0) << c.shape;
        free(made.facets);
        free(loaded.facets);
    }
}

// A large file of well-formed, broken and oddly spaced facets, several
// solids, names holding keywords, and facets spread over lines or not.
std::string messy_text(size_t bytes, uint32_t seed) {
    std::string out = "solid first facet normal\n";
    char number[32];
    while (out.size() < bytes) {
        // A linear congruential step, so the text depends on nothing but size and seed. The kind
        // comes from the top four bits because the low bits of such a sequence repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        uint32_t kind = seed >> 28;
        if (kind == 0) {
            out += "endsolid first facet\nsolid next\n";
            continue;
        }
        // Odd kinds put parts on new lines, kinds 2, 6, 10 and 14 keep the whole facet on one
        // line, and 4, 8 and 12 use CRLF.
        const char* gap = (kind & 1) ? "\n  " : (kind & 2) ? " \t" : "\r\n";
        std::string facet = "facet normal";
        for (int v = 0; v < 12; v++) {
            seed = seed * 1664525u + 1013904223u;
            // Covers about -27900 to 27900, with both signs and varied digit counts.
            float value = (float)((int32_t)seed) * 1.3e-5f;
            std::to_chars_result r = std::to_chars(number, number + sizeof number, value);
            facet += " ";
            facet.append(number, r.ptr);
            // After the third number this adds "outer loop" and the next condition adds the first
            // "vertex", so the two must stay in this order.
            if (v == 2)
                facet += std::string(gap) + "outer loop";
            if (v % 3 == 2 && v < 11)
                facet += std::string(gap) + "vertex";
            if (v == 11)
                facet += std::string(gap) + "endloop" + gap + "endfacet" + gap;
        }
        // Kind 3 uses newline gaps, but the cut drops whatever would end the facet, so the next
        // piece of text may stick to its last word.
        if (kind == 3)
            facet.resize(facet.size() / 2);  // cut: the next facet breaks it
        // The insertion point is a plain byte offset and may fall inside a keyword or a number.
        if (kind == 5)
            facet.insert(facet.size() / 3, " 1.5 ");  // a stray number
        out += facet;
    }
    return out + "endsolid\n";
}

// Several workers read a large file in parts: the same facets as one worker
// and as the literal reading, for team sizes that split it unevenly.
TEST(TextReader, AnyNumberOfWorkersReadsTheSameFacets) {
    std::string text = messy_text(9u << 20, 7);
    std::vector<Facet> expected = text_oracle_facets(text);
    // Makes sure the text really holds many whole facets, so that equal results mean something.
    ASSERT_GT(expected.size(), 20000u);
    std::string path = fixture_path("messy.stl");
    write_file(path, text);
    // The team grows and then shrinks, so pool_start is also called with fewer workers than
    // before. The parts must be joined in file order for the memcmp to hold.
    for (int threads : {1, 3, 5, 2}) {
        pool_start(threads);
        Model model;
        ASSERT_EQ(model_load(path.c_str(), &model), MODEL_LOADED) << threads;
        ASSERT_EQ(model.count, (int32_t)expected.size()) << threads;
        EXPECT_EQ(memcmp(model.facets, expected.data(), expected.size() * sizeof(Facet)), 0) << threads;
        free(model.facets);
    }
    // Leaves the shared pool with one worker for the tests that follow.
    pool_start(1);
    remove(path.c_str());
}

// Small files against the literal reading, cut at every length.
TEST(TextReader, EveryPrefixMatchesTheLiteralReading) {
    // Holds a stray vertex line, a nameless solid, an overflowing number and a last line without a
    // newline, so the cuts fall in each of these too.
    std::string text = "solid a b\n" + A + "vertex 1 2 3\n" + B + "endsolid a\nsolid\n" +
                       facet_text("1e39 -nan .5", "1 2 3", "4 5 6", "7 8 9") + "endsolid";
    // Runs from the empty text to the whole one, both included.
    for (size_t n = 0; n <= text.size(); n++) {
        std::string prefix = text.substr(0, n);
        std::vector<Facet> expected = text_oracle_facets(prefix);
        Model model;
        std::string path = fixture_path("prefix.stl");
        write_file(path, prefix);
        FILE* f = fopen(path.c_str(), "rb");
        ModelSource source;
        model_file_source(f, &source);
        // Skips detection, which would call many short prefixes binary, such as a solid line with
        // nothing after it.
        ASSERT_EQ(model_read_text(&source, &model), MODEL_LOADED);
        fclose(f);
        remove(path.c_str());
        ASSERT_EQ(model.count, (int32_t)expected.size()) << n;
        // With no facets there is nothing to compare and the pointer may be null, which free
        // accepts.
        if (model.count > 0) {
            EXPECT_EQ(memcmp(model.facets, expected.data(), expected.size() * sizeof(Facet)), 0) << n;
        }
        free(model.facets);
    }
}

}  // namespace
