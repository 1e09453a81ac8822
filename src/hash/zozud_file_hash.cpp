/*
 * Hashes a file block by block into a longnumber. The four public functions only pick a Kind and
 * hand over to one frame, which opens the file, passes over the leading bytes and works out the
 * block count. A file of one block is padded and developed three times; a longer one develops its
 * first block and then uses each result as the key for the next block read. The kind selects the
 * mixing functions, the error texts and some of the messages shown without `show`. Working state
 * lives in local blocks, so nothing is kept between calls.
 */
#include "zozud_file_hash.h"


#include <cstring>
#include <memory>

#include "developments.h"
#include "file_reader.h"
#include "keyed.h"
#include "longnumber.h"
#include "messages.h"
#include "mixers.h"

// The `extern` declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be local to its file. These characters are themselves the value,
// so changing even one changes what empty files yield.
const char* const empty_file_text =
    "Empty File. Inserting dummy value for empty file. This is a very short value compared to the regular "
    "value!";

void set_empty_file_value(longnumber& result) { result.from_string_bytes(wxString::FromUTF8(empty_file_text)); }

namespace {

using hash_io::Block;

// A new kind needs a case in every switch below, and a decision at each place in zozud_frame that
// compares `kind` directly.
enum class Kind { mjifs, zozud_3, zozud_4, zozud_5 };

// The one-way steps of each hash. `spare` is a second block for the mixers
// that write into a separate block; the result is always left in `w`.
bool single_step(Kind kind, Block& w, Block& spare, int n) {
    switch (kind) {
    case Kind::mjifs:
        if (!bytmix(n, w.data(), spare.data())) return false;
        // The mixer wrote to `spare`, so the blocks trade places; a following step then reads the
        // new bytes from `w` and may overwrite the old ones.
        w.swap(spare);
        return true;
    case Kind::zozud_3: return develop_b(w.data(), n, 2);
    case Kind::zozud_4: return develop_e(w.data(), n, 2);
    // Two rounds over five paths: develop_x_f5 chains and mixes five copies of the block, each
    // from a different start and step, and XORs them together.
    case Kind::zozud_5: return develop_x_f5(w.data(), n, 2, 5);
    }
    return false;
}

// Mjifs takes two plain mixing steps here, where the other kinds take one development that already
// runs two rounds inside.
bool first_block(Kind kind, Block& w, Block& spare, int n) {
    if (kind == Kind::mjifs) return single_step(kind, w, spare, n) && single_step(kind, w, spare, n);
    return single_step(kind, w, spare, n);
}

bool keyed_step(Kind kind, Block& w, Block& spare, const Block& m, int n, int rounds) {
    switch (kind) {
    case Kind::mjifs:
        // Every round keyed anew with the chaining value.
        for (int i = 0; i < rounds; ++i) {
            if (!kbytmixx_xor(n, w.data(), spare.data(), n, m.data())) return false;
            w.swap(spare);
        }
        return true;
    // The key enters once, before the rounds: k_develop_b XORs the block into a key block, runs
    // develop_b on that and copies the outcome back to `w`.
    case Kind::zozud_3: return k_develop_b(w.data(), n, m.data(), n, rounds);
    case Kind::zozud_4: return k_develop_f4(n, w.data(), n, m.data(), n, m.data(), rounds, 0, nullptr);
    // Differs from the Zozud_4 call only in the argument after `rounds`, 1 instead of 0.
    case Kind::zozud_5: return k_develop_f4(n, w.data(), n, m.data(), n, m.data(), rounds, 1, nullptr);
    }
    return false;
}

// The number in the Zozud texts tells the stage that failed: 1 for a one-block file, 2 for the
// first block of a longer one, 3 for a chained block. Mjifs has the same text for all three.
wxString single_failure(Kind kind) {
    switch (kind) {
    case Kind::mjifs: return qv::tr("Unknown Error in Hashing");
    case Kind::zozud_3: return qv::tr("Unknown Error 1 in Hashing Zozud_3");
    case Kind::zozud_4: return qv::tr("Unknown Error 1 in Hashing Zozud_4");
    case Kind::zozud_5: return qv::tr("Unknown Error 1 in Hashing Zozud_5");
    }
    return wxString();
}

wxString first_failure(Kind kind) {
    switch (kind) {
    case Kind::mjifs: return qv::tr("Unknown Error in Hashing");
    case Kind::zozud_3: return qv::tr("Unknown Error 2 in Hashing Zozud_3");
    case Kind::zozud_4: return qv::tr("Unknown Error 2 in Hashing Zozud_4");
    case Kind::zozud_5: return qv::tr("Unknown Error 2 in Hashing Zozud_5");
    }
    return wxString();
}

wxString chain_failure(Kind kind) {
    switch (kind) {
    case Kind::mjifs: return qv::tr("Unknown Error in Hashing");
    case Kind::zozud_3: return qv::tr("Unknown Error 3 in Hashing Zozud_3");
    case Kind::zozud_4: return qv::tr("Unknown Error 3 in Hashing Zozud_4");
    case Kind::zozud_5: return qv::tr("Unknown Error 3 in Hashing Zozud_5");
    }
    return wxString();
}

void too_small_notice(Kind kind, bool show) {
    const wxString text = qv::tr("warning!!\n File is too small!!\npadding necessary");
    switch (kind) {
    case Kind::mjifs:
        if (show) show_news(text);
        break;
    case Kind::zozud_3:
    case Kind::zozud_4:
        if (show) show_timed_message(text, 3);
        break;
    // Zozud_5 shows this notice even when `show` is false.
    case Kind::zozud_5: show_news(text); break;
    }
}

// Reads one block at a time, so its own buffers stay at three blocks of `n` bytes however long the
// file is.
bool zozud_frame(Kind kind, longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip) {
    // The developments refuse blocks under two bytes, and the upper bound keeps the cast to int
    // below positive. This refusal shows no message, even with `show`.
    if (n < 2 || n > 0x3fffffffu) return false;
    const int in = static_cast<int>(n);

    hash_io::FileReader file(path);
    // A negative length must be caught before the cast to unsigned, which would turn it into a
    // huge one.
    if (!file.is_open() || file.length() < 0) {
        if (show || kind == Kind::zozud_5) show_news(qv::tr("plainfile \n not opened error"));
        return false;
    }
    const uint64_t file_length = static_cast<uint64_t>(file.length());
    // Checked before the subtraction below, which would wrap around in unsigned arithmetic. A
    // length equal to `skip` passes and ends in the empty-file case.
    if (file_length < skip) {
        show_news(qv::tr("error!\nplainfile too short."));
        return false;
    }
    if (!file.skip(skip)) {
        show_news(qv::tr("cipher file read error\ncannot continue"));
        return false;
    }
    const uint64_t L = file_length - skip;
    if (L == 0) {
        if (show)
            show_timed_message(qv::tr("Warning:\nCannot determine hash of empty (or near empty) file\nreturning dummy!"),
                               10);
        set_empty_file_value(result);
        return false;
    }

    // Rounds up: 150 bytes with n = 64 give 213 / 64 = 3 blocks, and 128 bytes give 191 / 64 = 2.
    // The sum is formed in 64 bits.
    const uint64_t blocks = (L + n - 1) / n;
    Block w(n), m(n), spare(n);
    std::unique_ptr<qv::Progress> progress;
    // For the other kinds, or without `show`, the pointer stays null, which the loop tests before
    // reporting.
    if (kind == Kind::zozud_5 && show)
        progress = qv::begin_progress(qv::tr("Hashing Progress"), qv::tr("Hashing time is the bottleneck :-)"), 100, false);
    const wxString read_error = qv::tr("Error reading File 8-O");

    // A file of exactly `n` bytes also comes here.
    if (blocks == 1) {
        too_small_notice(kind, show);
        const std::size_t got = file.read(w.data(), static_cast<std::size_t>(L));
        if (got < L) {
            // A file that ends early is not hashed as if it were shorter.
            if (show || kind != Kind::zozud_4) show_news(read_error);
            return false;
        }
        hash_io::pad_block(w.data(), got, n);
        for (int i = 0; i < 3; ++i) {
            if (!single_step(kind, w, spare, in)) {
                if (show) show_news(single_failure(kind));
                return false;
            }
        }
    } else {
        // What the full blocks leave over goes first: 150 bytes with n = 64 give 150 - 2 * 64 =
        // 22, then two blocks of 64. An exact multiple gives a full first block, so `first` runs
        // from 1 to `n` and the loop reads only whole blocks.
        const uint64_t first = L - (blocks - 1) * n;
        const std::size_t got = file.read(w.data(), static_cast<std::size_t>(first));
        if (got < first) {
            // Only Zozud_5 reports this without `show`, whereas in the one-block branch every kind
            // but Zozud_4 does.
            if (show || kind == Kind::zozud_5) show_news(read_error);
            return false;
        }
        hash_io::pad_block(w.data(), got, n);
        if (!first_block(kind, w, spare, in)) {
            if (show) show_news(first_failure(kind));
            return false;
        }
        // `m` holds the chaining value, since the next read overwrites `w`.
        std::memcpy(m.data(), w.data(), n);

        bool going = true;
        uint64_t last = 0;
        for (uint64_t k = 2; k <= blocks; ++k) {
            if (progress) {
                // The divisor is at least 1 because this branch has two or more blocks. With 5
                // blocks the values run 25, 50, 75, 100.
                const uint64_t pct = 100 * (k - 1) / (blocks - 1);
                // Updates only when the percentage has risen. Once update returns false the window
                // gets no more calls, but the hashing goes on to the end.
                if (pct > last && going) going = progress->update(static_cast<int>(pct));
                last = pct;
            }
            if (file.read(w.data(), n) < n) {
                if (show) show_news(read_error);
                return false;
            }
            // The loop runs at least once, so the last block always gets its third round.
            const int rounds = k == blocks ? 3 : 2;
            if (!keyed_step(kind, w, spare, m, in, rounds)) {
                if (show) show_news(chain_failure(kind));
                return false;
            }
            std::memcpy(m.data(), w.data(), n);
        }
    }

    // Apart from the empty-file case, `result` is first written here, after every step that can
    // fail.
    result.set_bytes(w.data(), in);
    result.setsize(1);
    result.grow(4);
    return true;
}

}  // namespace

// All four functions run the same frame, so a change to its block cutting, padding or round counts
// alters the values of all four hashes.
bool mjifs_0_5_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip) {
    return zozud_frame(Kind::mjifs, result, path, n, show, skip);
}

bool zozud_3_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip) {
    return zozud_frame(Kind::zozud_3, result, path, n, show, skip);
}

bool zozud_4_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip) {
    return zozud_frame(Kind::zozud_4, result, path, n, show, skip);
}

bool zozud_5_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip) {
    return zozud_frame(Kind::zozud_5, result, path, n, show, skip);
}
