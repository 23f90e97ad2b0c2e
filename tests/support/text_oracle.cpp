// The literal text reading: no buffer, no fast paths.
#include "support/text_oracle.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

namespace {

const size_t LONGEST_NUMBER = 4096;  // a longer word is no number

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string lower(const std::string& word) {
    std::string out = word;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return out;
}

bool digits(const std::string& s, size_t* at) {
    size_t start = *at;
    while (*at < s.size() && s[*at] >= '0' && s[*at] <= '9')
        ++*at;
    return *at > start;
}

// [digits][.digits][e[sign]digits] with a digit before the exponent.
bool decimal_form(const std::string& s) {
    size_t at = 0;
    bool whole = digits(s, &at);
    bool fraction = false;
    if (at < s.size() && s[at] == '.') {
        at++;
        fraction = digits(s, &at);
    }
    if (!whole && !fraction)
        return false;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        at++;
        if (at < s.size() && (s[at] == '+' || s[at] == '-'))
            at++;
        if (!digits(s, &at))
            return false;
    }
    return at == s.size();
}

struct Words {
    std::vector<std::string> list;
    std::vector<bool> ends_line;  // a line feed follows before the next word
};

Words split(const std::string& text) {
    Words words;
    size_t i = text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i]))
            i++;
        size_t start = i;
        while (i < text.size() && !is_space(text[i]))
            i++;
        if (i > start) {
            words.list.push_back(text.substr(start, i - start));
            words.ends_line.push_back(false);
        }
        // The position of the next line feed decides where a name ends, so
        // keep it for the words before it.
        size_t j = i;
        while (j < text.size() && is_space(text[j]) && text[j] != '\n')
            j++;
        if (j < text.size() && text[j] == '\n' && !words.ends_line.empty())
            words.ends_line.back() = true;
    }
    return words;
}

}  // namespace

int text_oracle_number(const std::string& word, float* value) {
    if (word.empty() || word.size() > LONGEST_NUMBER)
        return 0;
    bool negative = word[0] == '-';
    std::string rest = (word[0] == '-' || word[0] == '+') ? word.substr(1) : word;
    std::string name = lower(rest);
    float magnitude;
    if (name == "nan" || name == "inf" || name == "infinity") {
        magnitude = name == "nan" ? NAN : INFINITY;
    } else {
        if (!decimal_form(rest))
            return 0;
        std::from_chars_result r = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
        if (r.ptr != rest.data() + rest.size())
            return 0;
        if (r.ec == std::errc::result_out_of_range)
            magnitude = fabs(strtod(rest.c_str(), nullptr)) >= 1.0 ? INFINITY : 0.0f;
    }
    *value = negative ? -magnitude : magnitude;
    return 1;
}

std::vector<Facet> text_oracle_facets(const std::string& text) {
    Words words = split(text);
    std::vector<Facet> facets;
    const std::vector<std::string>& w = words.list;
    size_t i = 0;
    while (i < w.size()) {
        std::string word = lower(w[i]);
        if (word == "solid" || word == "endsolid") {
            // The rest of the line is the name: skip to the word after the line feed.
            while (i < w.size() && !words.ends_line[i])
                i++;
            i++;
            continue;
        }
        if (word != "facet") {
            i++;
            continue;
        }
        // facet normal n n n outer loop (vertex n n n) x 3 endloop endfacet
        static const char* const SHAPE[21] = {
            "facet",  "normal", "#", "#", "#",      "outer", "loop", "vertex", "#",       "#",        "#",
            "vertex", "#",      "#", "#", "vertex", "#",     "#",    "#",      "endloop", "endfacet",
        };
        Facet f;
        float* slots[12] = {&f.normal[0], &f.normal[1], &f.normal[2]};
        for (int k = 0; k < 3; k++)
            for (int a = 0; a < 3; a++)
                slots[3 + 3 * k + a] = &f.vertex[k][a];
        int n = 0;
        size_t j = 1;
        bool good = true;
        for (; j < 21; j++) {
            if (i + j >= w.size()) {
                good = false;
                break;
            }
            if (SHAPE[j][0] == '#') {
                if (!text_oracle_number(w[i + j], slots[n++])) {
                    good = false;
                    break;
                }
            } else if (lower(w[i + j]) != SHAPE[j]) {
                good = false;
                break;
            }
        }
        if (good) {
            facets.push_back(f);
            i += 21;
        } else {
            i += j;  // the word that broke it is looked at again
        }
    }
    return facets;
}
