// Framebuffer captures and their text form.
#include "pixel_capture.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

#include "display/null/display_null.h"

// Captures are copied from the live framebuffer or from the headless display's last frame, built
// by hand with capture_store, and then counted, compared or turned into text. Each one holds
// FRAME_WIDTH * FRAME_HEIGHT colours in row-major order, and colour 0 means "nothing here"
// throughout. The text forms share one path: capture_rows and pixel_rows gather the columns of
// each row into a map, rows_text joins the rows, and row_runs folds neighbouring columns into
// ranges. capture_diff instead compares two captures pixel by pixel and draws the surroundings of
// the first difference.
PixelCapture capture_blank() {
    PixelCapture c;
    c.pixels.assign((size_t)FRAME_WIDTH * FRAME_HEIGHT, 0);
    return c;
}

static PixelCapture capture_of(const Color* p) {
    PixelCapture c;
    c.pixels.assign(p, p + (size_t)FRAME_WIDTH * FRAME_HEIGHT);
    return c;
}

PixelCapture capture_framebuffer() {
    return capture_of(gfx_pixels());
}

PixelCapture capture_presented() {
    return capture_of(display_null_frame());
}

void capture_framebuffer_into(PixelCapture* capture) {
    const Color* p = gfx_pixels();
    capture->pixels.assign(p, p + (size_t)FRAME_WIDTH * FRAME_HEIGHT);
}

void capture_clear(PixelCapture* capture) {
    capture->pixels.assign((size_t)FRAME_WIDTH * FRAME_HEIGHT, 0);
}

// The coordinates stay 64-bit until the bounds test has passed, so a far-off position is dropped
// without a sound and cannot wrap into a valid index.
void capture_store(PixelCapture* capture, int64_t x, int64_t y, Color color) {
    if (x >= 0 && x < FRAME_WIDTH && y >= 0 && y < FRAME_HEIGHT)
        capture->pixels[(size_t)y * FRAME_WIDTH + (size_t)x] = color;
}

Color capture_at(const PixelCapture& capture, int32_t x, int32_t y) {
    return capture.pixels[(size_t)y * FRAME_WIDTH + (size_t)x];
}

int64_t capture_count(const PixelCapture& capture) {
    int64_t n = 0;
    for (Color c : capture.pixels)
        n += c != 0;
    return n;
}

// Joins sorted, distinct columns of one row into "a-b c d-e".
static std::string row_runs(const std::vector<int64_t>& xs) {
    std::string out;
    char buf[64];
    // Each turn extends j to the end of the run that starts at i, then resumes after it. Columns
    // 2, 3, 4, 8 give "2-4 8". A column that came twice or out of order would split a run, hence
    // the need for sorted, distinct input.
    for (size_t i = 0; i < xs.size();) {
        size_t j = i;
        while (j + 1 < xs.size() && xs[j + 1] == xs[j] + 1)
            j++;
        if (j == i)
            snprintf(buf, sizeof buf, "%s%lld", out.empty() ? "" : " ", (long long)xs[i]);
        else
            snprintf(buf, sizeof buf, "%s%lld-%lld", out.empty() ? "" : " ", (long long)xs[i], (long long)xs[j]);
        out += buf;
        i = j + 1;
    }
    return out;
}

static std::string rows_text(const std::map<int64_t, std::vector<int64_t>>& rows) {
    std::string out;
    for (const auto& r : rows) {
        if (!out.empty())
            out += " | ";
        out += std::to_string(r.first) + ": " + row_runs(r.second);
    }
    return out;
}

std::string capture_rows(const PixelCapture& capture) {
    // Only rows with a non-black pixel get an entry, so blank rows are left out and a black
    // capture gives "". The scan runs left to right, which gives row_runs its ascending columns.
    std::map<int64_t, std::vector<int64_t>> rows;
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++)
            if (capture_at(capture, x, y) != 0)
                rows[y].push_back(x);
    return rows_text(rows);
}

std::string pixel_rows(const std::vector<PixelXY>& pixels) {
    // The pair is (y, x), so the set drops duplicates and also orders the pixels by row and then
    // column, as row_runs requires.
    std::set<std::pair<int64_t, int64_t>> seen;
    for (const PixelXY& p : pixels)
        seen.insert({p.y, p.x});
    std::map<int64_t, std::vector<int64_t>> rows;
    for (const auto& p : seen)
        rows[p.first].push_back(p.second);
    return rows_text(rows);
}

// One row of the frame as text, '.' black, '#' want and got agree on a
// colour, 'g' only got has it, 'w' only want, 'x' both with different colours.
static std::string diff_row(const PixelCapture& got, const PixelCapture& want, int32_t y, int32_t x0, int32_t x1) {
    std::string s;
    for (int32_t x = x0; x <= x1; x++) {
        Color g = capture_at(got, x, y), w = capture_at(want, x, y);
        // Zero is tested as absence: a mismatch is 'x' only when neither side is black.
        s += g == w ? (g ? '#' : '.') : (!w ? 'g' : !g ? 'w' : 'x');
    }
    return s;
}

std::string capture_diff(const PixelCapture& got, const PixelCapture& want) {
    // The length comes from got alone, so want must hold at least as many pixels. Equal captures
    // leave here without the slower scan.
    if (memcmp(got.pixels.data(), want.pixels.data(), got.pixels.size() * sizeof(Color)) == 0)
        return "";
    int64_t count = 0;
    int32_t fx = -1, fy = -1;
    std::string first;
    char buf[128];
    for (int32_t y = 0; y < FRAME_HEIGHT; y++)
        for (int32_t x = 0; x < FRAME_WIDTH; x++) {
            Color g = capture_at(got, x, y), w = capture_at(want, x, y);
            if (g == w)
                continue;
            // Only the first eight differences are spelled out, which keeps the message short, but
            // count goes on to the full total.
            if (count < 8) {
                snprintf(buf, sizeof buf, " (%d, %d) got %08x want %08x;", x, y, g, w);
                first += buf;
            }
            if (count == 0) {
                fx = x;
                fy = y;
            }
            count++;
        }
    if (count == 0)
        return "";
    std::string out = std::to_string(count) + " pixels differ:" + first + "\n";
    // The window reaches 30 columns to each side of the first difference and is cut at the frame
    // edges: a difference at column 10 shows columns 0-40.
    int32_t x0 = std::max(0, fx - 30), x1 = std::min(FRAME_WIDTH - 1, fx + 30);
    snprintf(buf, sizeof buf, "columns %d-%d ('g' got only, 'w' want only, 'x' colours differ):\n", x0, x1);
    out += buf;
    for (int32_t y = std::max(0, fy - 3); y <= std::min(FRAME_HEIGHT - 1, fy + 3); y++) {
        snprintf(buf, sizeof buf, "%4d ", y);
        out += buf + diff_row(got, want, y, x0, x1) + "\n";
    }
    return out;
}
