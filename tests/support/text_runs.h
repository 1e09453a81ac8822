// Finds in a block of memory any 16 characters in a row of one of a few
// texts, in any of the forms a program holds text in: UTF-8, UTF-16 and
// UTF-32 (the toolkit's wide characters), in the machine's byte order and
// starting at any byte. A text shorter than that counts only whole. Sixteen
// characters are at least 16 bytes in every form; 16 bytes of UTF-32 would be
// four characters, which unrelated texts share by chance (four hex digits of
// a key turn up in any hex number shown).
//
// Built for the allocator's own entry points: adding texts and searching
// allocate nothing, and one with static storage starts empty without any
// code run (its tables are large: give it static storage, or call clear()
// first). Each run of each form is a pattern; a table keyed by a
// pattern's first eight bytes finds the candidates at each place in a block.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvtest {

class TextRuns {
public:
    static constexpr std::size_t run = 16;
    static constexpr std::size_t max_texts = 8;
    static constexpr std::size_t max_chars = 320;

    void clear() {
        text_count_ = 0;
        pattern_count_ = 0;
        shortest_ = 0;
        for (slot& s : table_) s = slot{0, -1};
    }

    // Adds a text given in UTF-8 (its first max_chars characters); false
    // when the list is full or the bytes are not UTF-8.
    bool add_utf8(const char* utf8, std::size_t n) {
        if (text_count_ == max_texts) return false;
        form* forms = forms_[text_count_];
        for (std::size_t k = 0; k < 3; ++k) forms[k].size = 0;
        const auto* s = reinterpret_cast<const unsigned char*>(utf8);
        std::size_t chars = 0;
        for (std::size_t i = 0; i < n && chars < max_chars; ++chars) {
            std::size_t len = s[i] < 0x80 ? 1 : (s[i] >> 5) == 6 ? 2 : (s[i] >> 4) == 14 ? 3 : (s[i] >> 3) == 30 ? 4 : 0;
            if (len == 0 || i + len > n) return false;
            std::uint32_t c = len == 1 ? s[i] : s[i] & (0x7F >> len);
            for (std::size_t j = 1; j < len; ++j) {
                if ((s[i + j] & 0xC0) != 0x80) return false;
                c = (c << 6) | (s[i + j] & 0x3F);
            }
            append(forms[0], s + i, len);
            if (c > 0xFFFF) {
                const std::uint16_t pair[2] = {static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                               static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
                append(forms[1], pair, sizeof pair);
            } else {
                const auto unit = static_cast<std::uint16_t>(c);
                append(forms[1], &unit, sizeof unit);
            }
            append(forms[2], &c, sizeof c);
            i += len;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const form& f = forms[k];
            // Fewer than eight bytes cannot be told from chance.
            const std::size_t size = std::min(f.size, run * unit_size(k));
            if (size < sizeof(std::uint64_t)) continue;
            shortest_ = shortest_ == 0 ? size : std::min(shortest_, size);
            for (std::size_t i = 0; i + size <= f.size; ++i) add_pattern(f.bytes + i, size, static_cast<int>(text_count_));
        }
        ++text_count_;
        return true;
    }

    // The index (in the order added) of a text that `block` holds a run of,
    // or -1.
    int find_in(const void* block, std::size_t n) const {
        if (pattern_count_ == 0 || n < shortest_) return -1;
        const auto* b = static_cast<const unsigned char*>(block);
        for (std::size_t i = 0; i + shortest_ <= n; ++i) {
            const std::uint64_t key = key_at(b + i);
            std::size_t s = slot_of(key);
            while (table_[s].first >= 0 && table_[s].key != key) s = (s + 1) % table_size;
            for (int p = table_[s].first; p >= 0; p = patterns_[p].next) {
                const pattern& q = patterns_[p];
                if (i + q.size <= n && std::memcmp(b + i, q.at, q.size) == 0) return q.text;
            }
        }
        return -1;
    }

private:
    static constexpr std::size_t form_bytes = 4 * max_chars;
    struct form {
        unsigned char bytes[form_bytes];
        std::size_t size;
    };
    struct pattern {
        const unsigned char* at;
        std::size_t size;
        int text;
        int next;  // the next pattern with the same first eight bytes, or -1
    };
    static constexpr std::size_t max_patterns = max_texts * 3 * form_bytes;
    static constexpr unsigned table_bits = 16;
    static constexpr std::size_t table_size = std::size_t(1) << table_bits;  // above max_patterns
    struct slot {
        std::uint64_t key;
        int first;  // -1: an empty slot
    };

    static std::size_t unit_size(std::size_t form_index) { return std::size_t(1) << form_index; }
    static std::size_t slot_of(std::uint64_t key) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - table_bits));
    }
    static std::uint64_t key_at(const unsigned char* p) {
        std::uint64_t k;
        std::memcpy(&k, p, sizeof k);
        return k;
    }
    static void append(form& f, const void* p, std::size_t n) {
        std::memcpy(f.bytes + f.size, p, n);
        f.size += n;
    }
    void add_pattern(const unsigned char* at, std::size_t size, int text) {
        const std::uint64_t key = key_at(at);
        std::size_t i = slot_of(key);
        while (table_[i].first >= 0 && table_[i].key != key) i = (i + 1) % table_size;
        patterns_[pattern_count_] = {at, size, text, table_[i].first};
        table_[i] = {key, static_cast<int>(pattern_count_)};
        ++pattern_count_;
    }

    form forms_[max_texts][3];  // UTF-8, UTF-16, UTF-32 of each text
    std::size_t text_count_;
    pattern patterns_[max_patterns];
    std::size_t pattern_count_;
    std::size_t shortest_;
    slot table_[table_size];
};

}  // namespace qvtest
