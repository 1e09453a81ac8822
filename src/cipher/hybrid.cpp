/*
 * Appends an enciphered body, a first-level header file followed by a plaintext, to an existing
 * cipher file, and deciphers such bodies again. Appending copies the present cipher bytes into a
 * replacement, enciphers header and plaintext behind them as one stream, and commits at the end.
 * Deciphering starts at the caller's offset: one sink cuts the stream at the header's closing
 * text, another asks a callback where the plaintext belongs, and the block family can also leave
 * the whole body in one file. The algorithm name chooses the engine; for three counter names the
 * thread setting decides between one worker and several.
 */
#include "hybrid.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "algorithms.h"
#include "block_engine.h"
#include "cipher_support.h"
#include "file_ciphers.h"
#include "messages.h"
#include "path_text.h"
#include "secure_buffer.h"
#include "stream_core.h"

using namespace qv_cipher;

namespace {

// The first-level header file's bytes, then the plaintext's, each exactly as
// long as measured before reading.
class HeaderThenPlain : public ByteSource {
public:
    // Keeps references only, so both files must outlive this object, and the header must still be
    // at its start because left_ begins at its full size.
    HeaderThenPlain(InFile& header, InFile& plain) : header_(header), plain_(plain), left_(header.size()) {}
    long long read(unsigned char* buf, std::size_t n) override {
        std::size_t got = 0;
        if (left_ > 0) {
            // With 10 header bytes left and n = 65536, this takes 10 and the plaintext read below
            // adds up to 65526, so one buffer may span the joint. While the header can fill the
            // whole buffer, the plaintext is not touched.
            const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(n)));
            const long long r = header_.read(buf, take);
            // A header shorter than measured must fail: the engine was told the total length
            // beforehand, and plaintext would otherwise move up into the header's place.
            if (r != static_cast<long long>(take)) return -1;
            left_ -= r;
            got = take;
        }
        if (got < n) {
            const long long r = plain_.read(buf + got, n - got);
            if (r < 0) return -1;
            got += static_cast<std::size_t>(r);
        }
        return static_cast<long long>(got);
    }

private:
    InFile& header_;
    InFile& plain_;
    std::int64_t left_;
};

struct BodyFiles {
    InFile cipher, header, plain;
};

// The three files exist and open, in the order and words of the body writers.
bool open_body_files(const std::string& cipher_path, const std::string& header_path, const std::string& plain_path,
                     BodyFiles& f) {
    if (!qv::file_exists(cipher_path)) {
        show_timed_message(tr("File to append cipher to does not exist!!\nAborting."), 2);
        return false;
    }
    if (!qv::file_exists(header_path)) {
        show_timed_message(tr("File for first level header does not exist!!\nAborting."), 2);
        return false;
    }
    if (!qv::file_exists(plain_path)) {
        show_timed_message(tr("Plainfile does not exist!!\nAborting."), 2);
        return false;
    }
    if (!f.cipher.open(cipher_path)) {
        show_timed_message(tr("could not open cipherfile"), 2);
        return false;
    }
    if (!f.plain.open(plain_path)) {
        show_timed_message(tr("could not open plainfile"), 2);
        return false;
    }
    if (!f.header.open(header_path)) {
        show_timed_message(tr("could not open header_1_file"), 2);
        return false;
    }
    return true;
}

// The row of a stream-family body name whose engine takes this block length;
// nullptr after the message.
const algorithm_row* stream_body_row(const wxString& name, std::int32_t M, const char* unknown) {
    const algorithm_row* row = find_algorithm(name);
    if (!row || (row->kind != engine_kind::counter && row->kind != engine_kind::threefish &&
                 row->kind != engine_kind::chimera)) {
        show_news(tr(unknown));
        return nullptr;
    }
    if (row->kind == engine_kind::chimera && M != 512) {
        show_timed_message(tr("blocklength error  in chimera call"), 10);
        return nullptr;
    }
    if (row->kind == engine_kind::threefish && !threefish_block_ok(M)) return nullptr;
    return row;
}

// The cipher file's present bytes copied into its replacement.
bool copy_all(InFile& in, ByteSink& out) {
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        const long long n = in.read(buf.data(), buf.size());
        if (n < 0) return false;
        if (n == 0) return true;
        if (!out.write(buf.data(), static_cast<std::size_t>(n))) return false;
    }
}

// Opens and checks everything before the replacement is begun, so a refusal leaves the cipher file
// alone. Reading the old bytes while writing under the same path works because OutFile fills a
// temporary until commit(). A later failure returns without a commit, and the old cipher stays.
bool append_stream_body(const std::string& cipher_path, const std::string& header_path,
                        const std::string& plain_path, const unsigned char* key, std::int32_t keylen,
                        std::int32_t v, std::int32_t M, std::int32_t iv_mode, const wxString& name, bool show,
                        int workers, int maximum) {
    BodyFiles f;
    if (!open_body_files(cipher_path, header_path, plain_path, f)) return false;
    const algorithm_row* row = stream_body_row(name, M, "unknown algorithm! \n aborting (1)");
    if (!row) return false;
    if (!key || !usable_parameters(*row, keylen, 0, M)) return false;
    ProgressTicker progress("Enciphering Progress", maximum, show);
    OutFile out(cipher_path);
    // The old bytes go first, so the new body starts at the file's former length: behind 1000
    // present bytes it begins at offset 1000, which is what deciphering needs as its offset.
    if (!out.ok() || !copy_all(f.cipher, out)) return false;
    HeaderThenPlain data(f.header, f.plain);
    const std::uint64_t L = static_cast<std::uint64_t>(f.header.size() + f.plain.size());
    if (!stream_encipher(data, L, out, *row, key, keylen, v, M, iv_mode, workers, &progress, maximum)) return false;
    return out.commit();
}

}  // namespace

bool encipher_with_header(const std::string& cipher_path, const std::string& header_path,
                          const std::string& plain_path, const unsigned char* key, std::int32_t keylen,
                          std::int32_t v, std::int32_t M, std::int32_t iv_mode, const wxString& name,
                          bool show_progress) {
    // Threefish and chimera make their key stream on workers here too; the
    // counter names keep to the calling thread unless the pair hands over.
    const algorithm_row* row = find_algorithm(name);
    const int workers = row && row->kind != engine_kind::counter ? default_workers() : 1;
    return append_stream_body(cipher_path, header_path, plain_path, key, keylen, v, M, iv_mode, name,
                              show_progress, workers, 100);
}

bool encipher_cnt_pair(const std::string& cipher_path, const std::string& header_path,
                       const std::string& plain_path, const unsigned char* key, std::int32_t keylen, std::int32_t v,
                       std::int32_t M, std::int32_t iv_mode, const wxString& name, bool show_progress) {
    const int mc = use_mc();
    // D_jeu_8d needs a setting of at least 9 to use several workers, F_cnt_1c 5 and F_cnt_1d 3.
    // With a setting of 4, F_cnt_1d gets them and the other two stay on the calling thread.
    // decipher_hybrid tests the same limits.
    if ((name == wxString("D_jeu_8d") && mc <= 8) || (name == wxString("F_cnt_1c") && mc <= 4) ||
        (name == wxString("F_cnt_1d") && mc <= 2))
        return encipher_with_header(cipher_path, header_path, plain_path, key, keylen, v, M, iv_mode, name,
                                    show_progress);
    const algorithm_row* row = find_algorithm(name);
    if (!row || row->kind != engine_kind::counter) {
        show_news(tr("unknown algorithm! \n aborting (1)"));
        return false;
    }
    return append_stream_body(cipher_path, header_path, plain_path, key, keylen, v, M, iv_mode, name,
                              show_progress, default_workers(), 50);
}

// Sends the stream names on with a fixed iv_mode of 2; w and chaining go unused there. For a block
// or AES row it repeats the steps of append_stream_body around encipher_blocks, so a change to the
// order of copying, enciphering and committing belongs in both places.
bool encipher_hybrid(const std::string& cipher_path, const std::string& header_path, const std::string& plain_path,
                     const unsigned char* key, std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                     std::int32_t chaining, const wxString& name, bool show_progress) {
    for (const char* n : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"})
        if (name == tr(n))
            return encipher_cnt_pair(cipher_path, header_path, plain_path, key, keylen, v, M, 2, name, show_progress);
    for (const char* n : {"flight", "flightx", "threefish", "chimera"})
        if (name == tr(n))
            return encipher_with_header(cipher_path, header_path, plain_path, key, keylen, v, M, 2, name,
                                        show_progress);
    const algorithm_row* row = find_algorithm(name);
    const bool aes = row && row->kind == engine_kind::aes;
    if (M <= 25 && !aes) return false;
    BodyFiles f;
    if (!open_body_files(cipher_path, header_path, plain_path, f)) return false;
    if (!row || (row->kind != engine_kind::block && !aes)) {
        show_news(tr("unknown algorithm! \n aborting (1)"));
        return false;
    }
    if (!key || !usable_parameters(*row, keylen, w, M)) return false;
    ProgressTicker progress("Enciphering Progress", 50, show_progress);
    OutFile out(cipher_path);
    if (!out.ok() || !copy_all(f.cipher, out)) return false;
    HeaderThenPlain data(f.header, f.plain);
    const std::uint64_t L = static_cast<std::uint64_t>(f.header.size() + f.plain.size());
    if (!encipher_blocks(data, L, out, key, keylen, w, v, M, chaining, *row, progress)) return false;
    return out.commit();
}

namespace qv_cipher {

// Returns the file name held in a first-level header, or an empty string when none can be used.
// Thirty bytes are passed over unread, then blanks, the tag and more blanks. If two blanks and
// "fnam: a.txt X:" follow the 30 bytes, the tag is found at index 32, the scan resumes at 37,
// skips one blank and collects "a.txt". The name ends at the next blank or after 400 bytes.
std::string stored_file_name(const std::string& header) {
    if (header.size() < 30) return std::string();
    std::size_t i = 30;
    auto space = [&](std::size_t k) {
        const unsigned char c = static_cast<unsigned char>(header[k]);
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    while (i < header.size() && space(i)) ++i;
    if (header.compare(i, 5, "fnam:") != 0) return std::string();
    i += 5;
    while (i < header.size() && space(i)) ++i;
    std::string name;
    while (i < header.size() && !space(i) && name.size() < 400) name += header[i++];
    // open_target joins the name to a folder, so a name that means the folder itself or its parent
    // is refused, and below also one that contains a separator.
    if (name.empty() || name == "." || name == "..") return std::string();
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed characters they would be
    // negative and count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return std::string();
    return name;
}

}  // namespace qv_cipher

namespace {

constexpr char closing[] = " X:";
// A first-level header is 30 bytes, the name and its blanks, whose count
// grows with the square root of the plaintext's length: some 66,000 for
// 1 GiB, two million for 1 TB. This much without its closing text means
// the stream is not one.
constexpr std::size_t header_bound = 16u << 20;

// Splits the deciphered stream at the first closing text: the header stays in
// memory, the rest goes to the plaintext's final name (written complete or
// not at all). Without a closing text but with a readable name, the stream is
// kept whole beside the cipher so that no data are lost.
class SplitSink : public ByteSink {
public:
    SplitSink(const std::string& cipher_path, const std::string& out_name)
        : cipher_path_(cipher_path), out_name_(out_name) {}

    // Works in three states: gathering the header byte by byte, passing bytes to the plaintext, or
    // passing them to the whole-stream copy. head_ lives across calls, so a closing text split
    // between two blocks, its colon arriving first in the second, is still found. Once found_ is
    // set, the same text inside the plaintext is ordinary data.
    bool write(const unsigned char* d, std::size_t n) override {
        std::size_t i = 0;
        while (!found_ && !spill_ && i < n) {
            head_.push_back(static_cast<char>(d[i++]));
            if (head_.size() >= 3 && head_.compare(head_.size() - 3, 3, closing) == 0) {
                found_ = true;
                if (!open_target()) return false;
            } else if (head_.size() > header_bound && !start_spill()) {
                return false;
            }
        }
        // Every byte went into the header, which is also so when the closing text ends exactly
        // with the block. The target is then open but empty, and if no more data follow, finish()
        // commits an empty plaintext.
        if (i == n) return true;
        return (found_ ? plain_ : spill_)->write(d + i, n - i);
    }

    // After the whole stream: the plaintext under its name, or false.
    bool finish(std::string& final_name) {
        // found_ is set before open_target runs, so plain_ is certain to exist only if no write()
        // has failed. decipher_body therefore calls finish() only after stream_decipher has
        // succeeded.
        if (found_) {
            if (!plain_->commit()) {
                show_timed_message(tr("error, could not rename plain file"), 5);
                return false;
            }
            if (!plain_->kept_old().empty())
                show_news(tr("Attention, File with orig name already exists\nwill rename to *_old and continue"));
            final_name = target_;
            return true;
        }
        // A stream that ended within header_bound without a closing text has not been spilled yet.
        // Even a copy that was kept gives false, as there is no plaintext under its own name.
        if (!spill_ && !start_spill()) return false;
        if (spill_->commit())
            show_news(tr("Error: the end of the file name header is damaged.\nThe deciphered data were kept in:\n") +
                      qv::path_text(spill_path_));
        return false;
    }

private:
    // The stored name must be readable even when the caller supplied out_name_, though it then
    // does not name the target. A supplied path replaces an existing file, while a name taken from
    // the header keeps the existing one aside.
    bool open_target() {
        std::string name = stored_file_name(head_);
        if (name.empty()) {
            show_timed_message(tr("Error could not read plain filename\n exiting without renaming!"), 5);
            return false;
        }
        bool replaced = false;
        for (char& c : name)
            if (c == '<' || c == '>') {
                c = '_';
                replaced = true;
            }
        if (replaced) show_timed_message(tr("problematic characters in filename \n >,< have been replaced by _"), 5);
        if (!out_name_.empty()) {
            target_ = out_name_;
            plain_ = std::make_unique<OutFile>(target_);
        } else {
            // For /d/x the folder is /d, for a bare x it is the current folder, and for /x it is
            // empty, so that adding the slash still gives a path in the root.
            const std::size_t cut = cipher_path_.find_last_of('/');
            const std::string folder = cut == std::string::npos ? std::string(".") : cipher_path_.substr(0, cut);
            target_ = folder + "/" + name;
            plain_ = std::make_unique<OutFile>(target_, qv::ExistingFile::keep_as_old);
        }
        if (target_ == cipher_path_ || !plain_->ok()) {
            show_timed_message(tr("Error, could not open plain file!\naborting."), 5);
            return false;
        }
        return true;
    }

    // Gives up on a stream whose header names no file. Otherwise the gathered bytes are written
    // first, so the kept copy starts with the stream's first byte and write() carries on behind
    // them.
    bool start_spill() {
        if (stored_file_name(head_).empty()) {
            show_timed_message(tr("Error could not read plain filename\n exiting without renaming!"), 5);
            return false;
        }
        spill_path_ = cipher_path_ + "_hl";
        spill_ = std::make_unique<OutFile>(spill_path_, qv::ExistingFile::keep_as_old);
        return spill_->ok() &&
               spill_->write(reinterpret_cast<const unsigned char*>(head_.data()), head_.size());
    }

    std::string cipher_path_, out_name_, target_, spill_path_;
    std::string head_;
    bool found_ = false;
    std::unique_ptr<OutFile> plain_, spill_;
};

// out_name is both input and output: a path given by the caller decides the target and stays,
// while an empty one receives the path built from the header, and only on success. A failing
// stream_decipher returns before finish(), so neither the plaintext nor the spilled copy is
// committed.
bool decipher_body(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                   const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                   std::int32_t iv_mode, const algorithm_row& row, bool show, int workers, int maximum) {
    if (M <= 0) return false;
    if (!qv::file_exists(cipher_path)) {
        show_timed_message(tr("Cipherfile does not exist!!\nAborting."), 2);
        return false;
    }
    if (!key || !usable_parameters(row, keylen, 0, M)) return false;
    InFile in;
    if (!in.open(cipher_path)) {
        show_timed_message(tr("couldn't open cipherfile\naborting"), 5);
        return false;
    }
    ProgressTicker progress("Deciphering Progress", maximum, show);
    SplitSink sink(cipher_path, out_name);
    if (!stream_decipher(in, offset, sink, row, key, keylen, rounds, M, iv_mode, workers, &progress, maximum))
        return false;
    std::string final_name;
    if (!sink.finish(final_name)) return false;
    if (out_name.empty()) out_name = final_name;
    return true;
}

}  // namespace

bool decipher_cnt_with_header(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                              const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                              std::int32_t iv_mode, const wxString& name, bool show_progress) {
    if (M <= 0) return false;
    const algorithm_row* row = find_algorithm(name);
    if (!row || row->kind != engine_kind::counter) {
        show_news(tr("unknown algorithm! \n aborting (2)"));
        return false;
    }
    return decipher_body(offset, cipher_path, out_name, key, keylen, rounds, M, iv_mode, *row, show_progress,
                         default_workers(), 50);
}

bool decipher_with_header(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                          const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                          std::int32_t iv_mode, const wxString& name, bool show_progress) {
    if (M <= 0) return false;
    const algorithm_row* row = stream_body_row(name, M, "unknown algorithm! \n aborting (2)");
    if (!row) return false;
    return decipher_body(offset, cipher_path, out_name, key, keylen, rounds, M, iv_mode, *row, show_progress,
                         row->kind == engine_kind::counter ? 1 : default_workers(), 50);
}

bool decipher_hybrid(std::int64_t offset, const std::string& cipher_path, std::string& out_name,
                     const unsigned char* key, std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                     std::int32_t chaining, const wxString& name, bool show_progress) {
    const int mc = use_mc();
    if (name == wxString("D_jeu_8d") || name == wxString("F_cnt_1c") || name == wxString("F_cnt_1d")) {
        const bool pair = (name == wxString("D_jeu_8d") && mc > 8) || (name == wxString("F_cnt_1c") && mc > 4) ||
                          (name == wxString("F_cnt_1d") && mc > 2);
        return pair ? decipher_cnt_with_header(offset, cipher_path, out_name, key, keylen, v, M, 2, name, show_progress)
                    : decipher_with_header(offset, cipher_path, out_name, key, keylen, v, M, 2, name, show_progress);
    }
    for (const char* n : {"flight", "flightx", "threefish", "chimera"})
        if (name == tr(n))
            return decipher_with_header(offset, cipher_path, out_name, key, keylen, v, M, 2, name, show_progress);
    // The block family: the deciphered body unsplit, in the private
    // temporary folder unless the caller names the file.
    const std::string intermediate = out_name.empty() ? qv::private_temp_path("dummy") : out_name;
    if (decipher_file(offset, cipher_path, intermediate, key, keylen, static_cast<std::int8_t>(w), v, M, chaining,
                      name, show_progress)) {
        // The file still holds header and plaintext joined; out_name tells the caller where to
        // find it.
        out_name = intermediate;
        return true;
    }
    show_timed_message(tr("deciphering failed!\nRemoving broken intermediate. "), 1);
    return false;
}

namespace {

// The head of a deciphered stream is looked at up to this many bytes; a
// first-level header's blanks grow with the square root of the plaintext's
// length and stay far below it.
constexpr std::size_t placed_head_limit = 4u << 20;

// Keeps the stream's head until `find` tells the plaintext's place, then
// writes the rest of the stream there.
class PlacingSink : public ByteSink {
public:
    explicit PlacingSink(const place_finder& find) : find_(find) {}

    // The callback sees the whole head gathered so far on each call and must answer false while
    // that is too short to decide. With 1 MiB blocks and no answer, three blocks are accepted; the
    // fourth brings the head to 4 MiB and stops the deciphering as undecided. Once the target is
    // open, blocks go straight through.
    bool write(const unsigned char* d, std::size_t n) override {
        if (plain_) return written(plain_->write(d, n));
        head_.append(reinterpret_cast<const char*>(d), n);
        if (find_(head_.data(), head_.size(), place_)) return open_target();
        if (head_.size() < placed_head_limit) return true;
        undecided_ = true;
        return false;
    }

    // After the whole stream.
    placed_body finish(std::string& target, std::string& kept_old) {
        if (undecided_) return placed_body::undecided;
        // The stream ended before a place was found. This last look also covers a stream that
        // brought no bytes.
        if (!plain_) {
            if (!find_(head_.data(), head_.size(), place_)) return placed_body::undecided;
            if (!open_target()) return undecided_ ? placed_body::undecided : placed_body::write_failed;
        }
        if (!plain_->commit()) return placed_body::write_failed;
        target = place_.target;
        kept_old = plain_->kept_old();
        return placed_body::placed;
    }

    // After a failed decipher_blocks_into these two tell the sink's own refusals from a failure of
    // the cipher body.
    bool undecided() const { return undecided_; }
    bool write_failed() const { return write_failed_; }

private:
    bool written(bool ok) {
        if (!ok) write_failed_ = true;
        return ok;
    }

    bool open_target() {
        struct stat st;
        const std::size_t at = static_cast<std::size_t>(place_.content);
        // content is the plaintext's offset within the head. It may equal the head's size; the
        // plaintext then starts with the next block. lstat looks at a link itself, so an existing
        // link, folder or device makes the result undecided, while a path with nothing there is
        // accepted.
        if (place_.target.empty() || place_.content < 0 || at > head_.size() ||
            (::lstat(place_.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
            undecided_ = true;
            return false;
        }
        plain_ = std::make_unique<OutFile>(place_.target, qv::ExistingFile::keep_as_old);
        if (!plain_->ok()) return written(false);
        // With 5000 bytes gathered and content at 300, the first 4700 plaintext bytes are written
        // here; write() delivers the rest.
        const bool ok = plain_->write(reinterpret_cast<const unsigned char*>(head_.data()) + at, head_.size() - at);
        head_ = qv::secure_string();
        return written(ok);
    }

    const place_finder& find_;
    qv::secure_string head_;
    stream_place place_;
    bool undecided_ = false, write_failed_ = false;
    std::unique_ptr<OutFile> plain_;
};

}  // namespace

// Deciphers a block-family body straight to the place that find names, without an intermediate
// file. An undecided result means that nothing was committed, so the caller can still take another
// way. target and kept_old are cleared first and filled only when the result is placed.
placed_body decipher_hybrid_placed(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                                   std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                                   std::int32_t chaining, const wxString& name, bool show_progress,
                                   const place_finder& find, std::string& target, std::string& kept_old) {
    target.clear();
    kept_old.clear();
    const algorithm_row* row = find_algorithm(name);
    // Only the block family; every other name and every refusal before the
    // body goes the long way, which says why.
    if (!row || (row->kind != engine_kind::block && row->kind != engine_kind::aes)) return placed_body::undecided;
    const bool aes = row->kind == engine_kind::aes;
    if ((M <= 25 && !aes) || !key || !usable_parameters(*row, keylen, w, M)) return placed_body::undecided;
    InFile in;
    if (!in.open(cipher_path)) return placed_body::undecided;
    PlacingSink sink(find);
    const sink_opener open = [&]() -> ByteSink* { return &sink; };
    if (!decipher_blocks_into(in, offset, open, key, keylen, static_cast<std::int8_t>(w), v, M, chaining, *row,
                              show_progress)) {
        // The message is for a failing body alone. Undecided stays silent because the caller has
        // another way to go, and a failed write is told through the return value.
        if (sink.undecided()) return placed_body::undecided;
        if (sink.write_failed()) return placed_body::write_failed;
        show_timed_message(tr("deciphering failed!\nRemoving broken intermediate. "), 1);
        return placed_body::body_failed;
    }
    return sink.finish(target, kept_old);
}
