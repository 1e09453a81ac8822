// The stream family's file engines: counter mode (also "flight" and
// "flightx"), Threefish and chimera, on the calling thread or with key-stream
// blocks made on the worker pool. All write the same files:
//   [protected IV: M bytes][plaintext XOR key stream]
#include <cerrno>
#include <cstring>

#include "algorithms.h"
#include "cipher_support.h"
#include "file_ciphers.h"
#include "keystream.h"
#include "messages.h"
#include "stream_core.h"

namespace qv_cipher {

namespace {

// The thresholds of use_MC from which the worker engine makes key-stream
// blocks on workers for the counter names.
bool workers_allowed_to_encipher(const wxString& name) {
    // These steps mirror the tests in decipher_by_extension: F_cnt_1c needs a use_mc() of 4 here
    // and is read by the single-thread engine up to 3. With a value of 3, F_cnt_1d goes to the
    // workers while F_cnt_1c and D_jeu_8d stay on the calling thread.
    const int mc = use_mc();
    if (name == wxString("D_jeu_8d")) return mc >= 6;
    if (name == wxString("F_cnt_1c")) return mc >= 4;
    if (name == wxString("F_cnt_1d")) return mc >= 2;
    // Any other name passes, even an unknown one; encipher_cnt_file then leaves it to
    // counter_row_for to refuse what is no counter mode.
    return true;
}

}  // namespace

// The IV, its protected form and the key stream are all made before the first write, so a failure
// in any of them leaves `out` untouched. The result is M + L bytes long: with M = 128 and L = 1000
// it is 1128, and an empty input gives the header alone.
bool stream_encipher(ByteSource& in, std::uint64_t L, ByteSink& out, const algorithm_row& row,
                     const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                     std::int32_t iv_mode, int workers, ProgressTicker* progress, int maximum) {
    qv::secure_buffer iv(static_cast<std::size_t>(M)), header(static_cast<std::size_t>(M));
    // The IV must be fresh for each call. The same key and IV would give the same key stream
    // again, and the XOR of two such ciphers equals the XOR of their plaintexts.
    if (!random_bytes(iv.data(), iv.size())) {
        show_news(tr("Error: no random bytes for the IV.\nAborting."));
        return false;
    }
    if (!protect_iv(row, key, keylen, M, iv_mode, iv.data(), header.data())) return false;
    // The key stream is positioned by the plain IV, not by the header, so the decipher has to undo
    // protect_iv before it can make the same stream.
    auto ks = make_keystream(row, key, keylen, rounds, M, iv.data());
    if (!ks) return false;
    if (!out.write(header.data(), header.size())) return false;
    return xor_stream(in, L, out, *ks, workers, progress, maximum);
}

// The buffers are sized from M before anything is tested, so M must have been checked by the
// caller; decipher_to does this with usable_parameters. `offset` lets the cipher start behind
// other data in the same file.
bool stream_decipher(InFile& in, std::int64_t offset, ByteSink& out, const algorithm_row& row,
                     const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                     std::int32_t iv_mode, int workers, ProgressTicker* progress, int maximum) {
    qv::secure_buffer header(static_cast<std::size_t>(M)), iv(static_cast<std::size_t>(M));
    // The sign of `offset` is tested before the seek, and the size test guarantees that at least M
    // bytes follow it. The length computed further down therefore cannot be negative.
    if (offset < 0 || !in.seek(offset) || in.size() - offset < M || !in.read_exact(header.data(), header.size())) {
        show_timed_message(tr("Error, couldn't get IV"), 5);
        return false;
    }
    // This is a warning only: the work goes on, with the header handed to recover_iv under an IV
    // mode that means it was stored plain.
    if (row.kind == engine_kind::chimera && iv_mode <= 0)
        show_timed_message(tr("Warning: Do not call chimera decipher without IV deciphering!"), 3);
    if (!recover_iv(row, key, keylen, M, iv_mode, header.data(), iv.data())) return false;
    auto ks = make_keystream(row, key, keylen, rounds, M, iv.data());
    if (!ks) return false;
    // What follows the header is payload: a file of 1000 bytes with offset 0 and M = 128 leaves
    // 872. A file that ends right after its header gives 0 and an empty plaintext. XOR is its own
    // inverse, so xor_stream serves both directions.
    const std::uint64_t L = static_cast<std::uint64_t>(in.size() - offset - M);
    return xor_stream(in, L, out, *ks, workers, progress, maximum);
}

namespace {

// Output that is also shown to a tap, byte for byte as it is written.
class TappedSink : public ByteSink {
public:
    // Both arguments are kept as references, so the sink and the tap must outlive this object;
    // encipher_beside keeps it in a narrower scope than either.
    TappedSink(ByteSink& out, const cipher_tap& tap) : out_(out), tap_(tap) {}
    // The tap sees a piece only after the real sink has accepted it. A tap that returns false
    // makes the write fail, which ends the enciphering. The protected IV passes through here too,
    // so the tap receives the stored header as well as the payload.
    bool write(const unsigned char* data, std::size_t n) override { return out_.write(data, n) && tap_(data, n); }

private:
    ByteSink& out_;
    const cipher_tap& tap_;
};

// The checks every stream encipher engine makes before it creates anything,
// then the cipher beside the plaintext under the marker.
bool encipher_beside(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t rounds,
                     std::int32_t M, std::int32_t iv_mode, const algorithm_row& row, bool show, int workers,
                     std::size_t max_path, int maximum, const cipher_tap* tap) {
    // The limit applies to the plaintext's path and differs by engine. A longer path is refused
    // without a message.
    if (path.size() > max_path) return false;
    // A look that failed is no missing file: its errno is left for the
    // caller to name, and nothing is said here.
    int looked = 0;
    if (!qv::file_exists(path, looked)) {
        if (looked == 0) show_timed_message(tr("File does not exist!!\nAborting."), 2);
        // errno is set after the message, so nothing done while showing it can overwrite the value
        // the caller reads.
        errno = looked != 0 ? looked : ENOENT;
        return false;
    }
    if (!key || !usable_parameters(row, keylen, 0, M)) return false;
    InFile in;
    // The input is opened before the output object is made, so a plaintext that cannot be read
    // leaves no new file beside it.
    if (!in.open(path)) return false;
    const std::string target = path + to_path(tr(row.marker));
    ProgressTicker progress("Enciphering Progress", maximum, show);
    OutFile out(target);
    if (!out.ok()) return false;
    if (tap) {
        // The wrapper is used only when a tap was given; otherwise the engine writes straight to
        // the file. Both branches produce the same bytes.
        TappedSink tapped(out, *tap);
        // The length is taken once, before reading starts. If the file turns out shorter than
        // that, xor_stream reports a short read and the call fails.
        if (!stream_encipher(in, static_cast<std::uint64_t>(in.size()), tapped, row, key, keylen, rounds, M, iv_mode,
                             workers, &progress, maximum))
            return false;
    } else if (!stream_encipher(in, static_cast<std::uint64_t>(in.size()), out, row, key, keylen, rounds, M,
                                iv_mode, workers, &progress, maximum)) {
        return false;
    }
    // commit is reached only after the header and the whole payload were written; each failure
    // above returns without it.
    return out.commit();
}

}  // namespace

bool decipher_to(std::int64_t offset, const std::string& cipher_path, const std::string& out_path,
                 const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                 std::int32_t iv_mode, const algorithm_row& row, bool show, int workers, int maximum) {
    // The plaintext is written while the cipher is still being read, so the two must not be one
    // file. same_file is asked instead of comparing the strings, because two different paths can
    // name the same file.
    if (out_path.empty() || same_file(out_path, cipher_path)) {
        show_news(tr("Error: the output would replace the cipher file.\nAborting."));
        return false;
    }
    if (!key || !usable_parameters(row, keylen, 0, M)) return false;
    InFile in;
    if (!in.open(cipher_path)) return false;
    // stream_decipher makes this test again, but here it comes before the output is created. A
    // 100-byte file with M = 128 is thus refused without leaving an output behind.
    if (offset < 0 || in.size() - offset < M) {
        show_timed_message(tr("Error, couldn't get IV"), 5);
        return false;
    }
    ProgressTicker progress("Deciphering Progress", maximum, show);
    OutFile out(out_path);
    if (!out.ok()) return false;
    if (!stream_decipher(in, offset, out, row, key, keylen, rounds, M, iv_mode, workers, &progress, maximum))
        return false;
    // As in enciphering, the output is committed only after the last byte has been deciphered and
    // written. There is no check of the plaintext itself: a wrong key also ends here, with
    // unreadable output.
    return out.commit();
}

bool threefish_block_ok(std::int32_t M) {
    // Threefish-1024 has a state of 1024 bits, which is 128 bytes, so no other block length can
    // fit.
    if (M == 128) return true;
    show_timed_message(tr("blocklength error  in threefish call"), 10);
    return false;
}

// Passed to own_engine as a function pointer, like threefish_block_ok, so that one routine can
// check either engine and still show that engine's own message.
bool chimera_block_ok(std::int32_t M) {
    if (M == 512) return true;
    show_timed_message(tr("blocklength error  in verovoro call"), 10);
    return false;
}

}  // namespace qv_cipher

using namespace qv_cipher;

namespace {

// The Threefish and chimera engines serve their own name and block length only.
bool own_engine(const wxString& name, std::int32_t M, const char* own_name, const char* name_error,
                bool (*block_ok)(std::int32_t)) {
    // The name is tested first, so a call with both a wrong name and a wrong block length shows
    // one message, not two.
    if (name != tr(own_name)) {
        show_timed_message(tr(name_error), 10);
        return false;
    }
    return block_ok(M);
}

}  // namespace

bool encipher_threefish_file(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t,
                             std::int32_t M, std::int32_t iv_mode, const wxString& name, bool show_progress,
                             const cipher_tap* tap) {
    // own_engine has to run first: the result of find_algorithm is dereferenced directly below, so
    // only this engine's own name may get that far.
    if (!own_engine(name, M, "threefish", "error 1 in threefish call", threefish_block_ok)) return false;
    // The caller's rounds value is ignored and 0 is passed on. 398 is the longest plaintext path
    // in bytes, and 50 is the maximum of the progress display.
    return encipher_beside(path, key, keylen, 0, M, iv_mode, *find_algorithm(name), show_progress,
                           default_workers(), 398, 50, tap);
}

bool encipher_chimera_file(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t,
                           std::int32_t M, std::int32_t iv_mode, const wxString& name, bool show_progress,
                           const cipher_tap* tap) {
    // The same steps as for Threefish, with the block length fixed at 512. The name check again
    // guards the direct use of the row.
    if (!own_engine(name, M, "chimera", "error 1 in verovoro call", chimera_block_ok)) return false;
    return encipher_beside(path, key, keylen, 0, M, iv_mode, *find_algorithm(name), show_progress,
                           default_workers(), 398, 50, tap);
}

namespace {
// The counter-mode row of `name` for enciphering the file at `path`; nullptr,
// after telling the user, when the file is missing or the name is no counter
// mode.
const algorithm_row* counter_row_for(const std::string& path, const wxString& name) {
    // A look that failed is no missing file: its errno is left for the
    // caller to name, and nothing is said here.
    int looked = 0;
    // encipher_beside looks for the file again. This earlier look makes a missing file be reported
    // before an unknown algorithm name.
    if (!qv::file_exists(path, looked)) {
        if (looked == 0) show_timed_message(tr("File does not exist!!\nAborting."), 2);
        errno = looked != 0 ? looked : ENOENT;
        return nullptr;
    }
    const algorithm_row* row = find_algorithm(name);
    // The null test must stay first, since the kind can only be read from a row that was found.
    if (!row || row->kind != engine_kind::counter) {
        show_news(tr("unknown algorithm! \n aborting (0)"));
        return nullptr;
    }
    return row;
}
}  // namespace

bool encipher_stream_file(const std::string& path, const unsigned char* key, std::int32_t keylen,
                          std::int32_t rounds, std::int32_t M, std::int32_t iv_mode, const wxString& name,
                          bool show_progress, const cipher_tap* tap) {
    // These two names are sent off before counter_row_for is asked, because it accepts
    // counter-mode rows and would refuse them.
    if (name == wxString("threefish"))
        return encipher_threefish_file(path, key, keylen, rounds, M, iv_mode, name, show_progress, tap);
    if (name == wxString("chimera"))
        return encipher_chimera_file(path, key, keylen, rounds, M, iv_mode, name, show_progress, tap);
    if (path.size() > 398) return false;
    const algorithm_row* row = counter_row_for(path, name);
    if (!row) return false;
    // One worker keeps the key stream on the calling thread. The number of workers does not change
    // the bytes, so the worker engine can decipher the result.
    return encipher_beside(path, key, keylen, rounds, M, iv_mode, *row, show_progress, 1, 398, 100, tap);
}

bool encipher_cnt_file(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t rounds,
                       std::int32_t M, std::int32_t iv_mode, const wxString& name, bool show_progress,
                       const cipher_tap* tap) {
    // Below its threshold a name falls back to the single-thread engine, and with it to the
    // shorter path limit of 398 bytes.
    if (!workers_allowed_to_encipher(name))
        return encipher_stream_file(path, key, keylen, rounds, M, iv_mode, name, show_progress, tap);
    if (path.size() >= 599) return false;
    const algorithm_row* row = counter_row_for(path, name);
    if (!row) return false;
    // The cipher's path (the marker after the plaintext's) must be one that
    // the worker engine's decipher takes, at most 598 bytes: else a file
    // would be written that cannot be deciphered where it lies.
    const std::size_t longest = 598 - to_path(tr(row->marker)).size();
    // With a three-byte marker `longest` is 595: a plaintext path of 595 bytes gives a cipher path
    // of 598, which decipher_cnt_file still takes, while 596 is refused in encipher_beside.
    return encipher_beside(path, key, keylen, rounds, M, iv_mode, *row, show_progress, default_workers(), longest, 50,
                           tap);
}

namespace {

// The output name of the single-thread decipher engine: the marker cut off.
std::string stream_output_name(const std::string& cipher_path) {
    // The number cut must match the length of the endings in the list: three here, five in the
    // next loop. So "a.txt_1c" and "a.txt.ciph" both give "a.txt".
    for (const char* m : {"_1c", "_1d", "_1b", "_tf", "_fl", "_fx", "_ff"})
        if (ends_with(cipher_path, to_path(tr(m)))) return cut_end(cipher_path, 3);
    for (const char* m : {".ciph", "_ciph"})
        if (ends_with(cipher_path, to_path(tr(m)))) return cut_end(cipher_path, 5);
    // An unknown ending is no failure here: "data.bin" becomes "data." after the warning.
    // decipher_by_extension treats such names differently and cuts nothing.
    show_timed_message(tr("Warning!\nno reasonable file extension found\n cutting off last 3 chars in decipher"), 3);
    return cut_end(cipher_path, 3);
}

// Threefish and chimera accept their own marker and the container endings only.
std::string marked_output_name(const std::string& cipher_path, const char* marker) {
    if (ends_with(cipher_path, to_path(tr(marker)))) return cut_end(cipher_path, 3);
    for (const char* m : {".ciph", "_ciph"})
        if (ends_with(cipher_path, to_path(tr(m)))) return cut_end(cipher_path, 5);
    // The empty string tells decipher_marked to stop; the message has already been shown, so the
    // caller adds none.
    show_news(tr("unknown filename marker! \n aborting (2)"));
    return std::string();
}

}  // namespace

bool decipher_stream_file(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                          std::int32_t keylen, std::int32_t rounds, std::int32_t M, std::int32_t iv_mode,
                          const wxString& name, bool show_progress) {
    if (M < 1 || cipher_path.size() > longest_cipher_path) return false;
    if (!cipher_present(cipher_path)) return false;
    const algorithm_row* row = find_algorithm(name);
    // Counter-mode and Threefish rows pass; any other kind, chimera included, ends here with the
    // message.
    if (!row || (row->kind != engine_kind::counter && row->kind != engine_kind::threefish)) {
        show_news(tr("unknown algorithm! \n aborting (2)"));
        return false;
    }
    if (row->kind == engine_kind::threefish && !threefish_block_ok(M)) return false;
    const std::string out = stream_output_name(cipher_path);
    // Counter mode runs on the calling thread, while Threefish gets the default number of workers
    // even in this engine.
    return decipher_to(offset, cipher_path, out, key, keylen, rounds, M, iv_mode, *row, show_progress,
                       row->kind == engine_kind::threefish ? default_workers() : 1, 50);
}

bool decipher_cnt_file(std::int64_t offset, const std::string& cipher_path, const std::string& out_path,
                       const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                       std::int32_t iv_mode, const wxString& name, bool show_progress) {
    // Paths of up to 598 bytes pass, the same bound from which encipher_cnt_file derives its
    // limit. The output name is the caller's choice; decipher_to refuses an empty one or the
    // cipher itself.
    if (cipher_path.size() >= 599) return false;
    if (!cipher_present(cipher_path)) return false;
    const algorithm_row* row = find_algorithm(name);
    if (!row || row->kind != engine_kind::counter) {
        show_news(tr("unknown algorithm! \n aborting (2)"));
        return false;
    }
    return decipher_to(offset, cipher_path, out_path, key, keylen, rounds, M, iv_mode, *row, show_progress,
                       default_workers(), 100);
}

namespace {

// Threefish and chimera files: their name, their one block length, and their
// own marker or a container ending.
bool decipher_marked(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                     std::int32_t keylen, std::int32_t M, std::int32_t iv_mode, const wxString& name,
                     bool show_progress, const char* own_name, const char* name_error, bool (*block_ok)(std::int32_t),
                     std::size_t max_path, const char* marker) {
    // The tests run from left to right and stop at the first failure, so the file is not looked
    // for until the name, block length and path length have passed.
    if (!own_engine(name, M, own_name, name_error, block_ok) || cipher_path.size() > max_path || !cipher_present(cipher_path)) return false;
    const std::string out = marked_output_name(cipher_path, marker);
    if (out.empty()) return false;
    return decipher_to(offset, cipher_path, out, key, keylen, 0, M, iv_mode, *find_algorithm(name), show_progress,
                       default_workers(), 50);
}

}  // namespace

bool decipher_threefish_file(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                             std::int32_t keylen, std::int32_t, std::int32_t M, std::int32_t iv_mode,
                             const wxString& name, bool show_progress) {
    return decipher_marked(offset, cipher_path, key, keylen, M, iv_mode, name, show_progress, "threefish",
                           "error 1 in threefish call", threefish_block_ok, longest_cipher_path, "_tf");
}

bool decipher_verovorofish(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                           std::int32_t keylen, std::int32_t, std::int32_t M, std::int32_t iv_mode,
                           const wxString& name, bool show_progress) {
    return decipher_marked(offset, cipher_path, key, keylen, M, iv_mode, name, show_progress, "chimera",
                           "error 1 in verovoro call", chimera_block_ok, longest_cipher_path, "_ff");
}

bool decipher_by_extension(std::int64_t offset, const std::string& cipher_path, const unsigned char* key,
                           std::int32_t keylen, std::int32_t v, std::int32_t M, std::int32_t iv_mode,
                           const wxString& name, bool show_progress) {
    const int mc = use_mc();
    // True when the single-thread engine is to take the file. With use_mc() at 3, for example,
    // F_cnt_1c goes there and F_cnt_1d does not; at 1 both do.
    const bool single =
        (mc <= 5 && (name == wxString("D_jeu_8d") || name == wxString("threefish") || name == wxString("flight") ||
                     name == wxString("flightx") || name == wxString("chimera"))) ||
        (mc <= 3 && name == wxString("F_cnt_1c")) || (mc <= 1 && name == wxString("F_cnt_1d"));
    if (single) return decipher_stream_file(offset, cipher_path, key, keylen, v, M, iv_mode, name, show_progress);
    if (cipher_path.size() > 598) return false;
    if (!cipher_present(cipher_path)) return false;
    std::string out;
    // The out.empty() test keeps the first match, so no later ending can replace a name already
    // found.
    for (const char* m : {"_1c", "_1d", "_1b", "_fl", "_fx"})
        if (out.empty() && ends_with(cipher_path, to_path(tr(m)))) out = cut_end(cipher_path, 3);
    for (const char* m : {".ciph", "_ciph"})
        if (out.empty() && ends_with(cipher_path, to_path(tr(m)))) out = cut_end(cipher_path, 5);
    // With no known ending nothing is cut and a dot is added: "data.bin" is deciphered into
    // "data.bin.".
    if (out.empty()) {
        show_timed_message(tr("weird cipher extension!\n"), 2);
        // A name of its own that replaces nothing.
        out = cipher_path + ".";
        // Only this made-up name is tested for an existing file; a name that came from cutting a
        // known ending goes on without that test.
        if (qv::file_exists(out)) {
            show_news(tr("Error: the output name is taken by another file.\nAborting."));
            return false;
        }
    }
    return decipher_cnt_file(offset, cipher_path, out, key, keylen, v, M, iv_mode, name, show_progress);
}
