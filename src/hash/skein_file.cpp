#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "file_digest.h"
#include "messages.h"
#include "skein.h"

namespace {

// Moves the progress window at most once per percentage point; an update that
// returns false stops the updates, not the hashing.
class ProgressSteps {
public:
    ProgressSteps(bool show, uint64_t full_blocks) : full_blocks_(full_blocks) {
        if (show)
            window_ = qv::begin_progress(qv::tr("Hashing Progress"), qv::tr("Skein Hashing......"), 100, false);
    }
    void after_read(uint64_t k) {
        if (!window_ || full_blocks_ <= 10 || stopped_) return;
        uint64_t p = 100 * (k - 1) / full_blocks_;
        if (p > 100) p = 100;
        if (int(p) > last_) {
            last_ = int(p);
            if (!window_->update(last_)) stopped_ = true;
        }
    }
    void close() { window_.reset(); }

private:
    std::unique_ptr<qv::Progress> window_;
    uint64_t full_blocks_;
    int last_ = 0;
    bool stopped_ = false;
};

// Reads and drops `skip` leading bytes with `read` (bytes, count -> count
// read). False, after its message, when the file ends first or a read fails.
template <typename Read>
bool skip_leading(Read read, std::vector<unsigned char>& buf, int64_t skip) {
    for (int64_t left = skip; left > 0;) {
        const std::size_t want = left < int64_t(buf.size()) ? std::size_t(left) : buf.size();
        if (read(buf.data(), want) != want) {
            show_news(qv::tr("could not read enough bytes from file!"));
            return false;
        }
        left -= int64_t(want);
    }
    return true;
}

// Feeds the rest of the file to the hash, one block at a time, until a short
// block; `after_block` hears the number of each block read.
template <typename Read, typename AfterBlock>
digest_status hash_blocks(Read read, skein_ctx& ctx, std::vector<unsigned char>& buf, bool show,
                          AfterBlock after_block) {
    for (uint64_t k = 1;; ++k) {
        const std::size_t got = read(buf.data(), buf.size());
        const bool full = got == buf.size();
        if (skein_update(ctx, buf.data(), got) != 0) {
            if (show) show_timed_message(full ? qv::tr("skein error 3") : qv::tr("skein error 4"), 3);
            return full ? digest_status::empty_or_update_failed : digest_status::last_update_failed;
        }
        after_block(k);
        if (!full) return digest_status::done;
    }
}

// The last step, with its message.
digest_status finish(skein_ctx& ctx, unsigned char* out) {
    if (skein_final(ctx, out) != 0) {
        show_timed_message(qv::tr("skein finalizing error"), 5);
        return digest_status::missing_or_final_failed;
    }
    return digest_status::done;
}

// Prepares the 1024-bit state; the messages only with `show`.
digest_status prepare_state(skein_ctx& ctx, bool show) {
    if (skein_prepare(ctx, skein_1024) != 0) {
        if (show) show_timed_message(qv::tr("skein error 1"), 3);
        return digest_status::not_opened;
    }
    return digest_status::done;
}

// The digest of the empty message, for a file with nothing behind the skip.
digest_status digest_of_nothing(unsigned char* out) {
    skein_ctx ctx;
    if (prepare_state(ctx, true) != digest_status::done) return digest_status::not_opened;
    if (skein_init(ctx, 1024) != 0) {
        show_timed_message(qv::tr("skein error 2"), 3);
        return digest_status::not_read;
    }
    if (finish(ctx, out) != digest_status::done) return digest_status::missing_or_final_failed;
    return digest_status::empty_or_update_failed;
}

// Opens the file for the digest without the toolkit's own error box; the
// caller reports a failure in the program's words.
bool open_quietly(wxFFile& file, const wxString& path) {
    wxLogNull quiet;
    return file.Open(path, "rb");
}

}  // namespace

digest_status skein_file_digest(const wxString& path, unsigned char* out, int32_t skip, uint32_t block_size,
                                bool show) {
    if (skip < 0) skip = 0;
    if (block_size == 0) block_size = digest_read_block;
    if (!wxFileName::FileExists(path)) {
        if (show) show_timed_message(qv::tr("file to hash does not exist!\nDo Nothing."), 3);
        return digest_status::missing_or_final_failed;
    }
    wxFFile file;
    open_quietly(file, path);
    if (file.IsOpened()) {
        const wxFileOffset length = file.Length();
        if (length >= 0 && length <= wxFileOffset(skip)) {
            if (show)
                show_timed_message(
                    qv::tr("Warning:\ndetermine hash of empty (or near empty) file? \nreturning dummy!"), 2);
            return digest_of_nothing(out);
        }
    }

    const uint64_t total = file.IsOpened() && file.Length() > 0 ? uint64_t(file.Length()) : 0;
    ProgressSteps progress(show, total > uint64_t(skip) ? (total - uint64_t(skip)) / block_size : 0);
    if (!file.IsOpened()) {
        show_news(qv::tr("could not open file"));
        return digest_status::not_opened;
    }
    auto read = [&file](unsigned char* p, std::size_t n) { return file.Read(p, n); };
    std::vector<unsigned char> buf(block_size);
    if (!skip_leading(read, buf, skip)) return digest_status::not_read;

    skein_ctx ctx;
    if (prepare_state(ctx, show) != digest_status::done) return digest_status::not_opened;
    if (skein_init(ctx, 1024) != 0) {
        if (show) show_timed_message(qv::tr("skein error 2"), 3);
        return digest_status::not_read;
    }
    const digest_status streamed = hash_blocks(read, ctx, buf, show, [&progress](uint64_t k) { progress.after_read(k); });
    progress.close();
    if (streamed != digest_status::done) return streamed;
    // A read error must not pass for the end of the file: the digest would
    // cover only part of it.
    if (file.Error()) {
        show_news(qv::tr("could not read enough bytes from file!"));
        return digest_status::not_read;
    }
    buf.clear();
    buf.shrink_to_fit();
    return finish(ctx, out);
}

digest_status skein_mac_file_digest(const char* path, unsigned char* out, uint32_t key_length,
                                    const unsigned char* key, int32_t skip, uint32_t block_size) {
    if (block_size == 0) block_size = digest_read_block;
    struct closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, closer> f(std::fopen(path, "rb"));
    if (!f) {
        show_news(qv::tr("could not open file"));
        return digest_status::not_opened;
    }
    auto read = [&f](unsigned char* p, std::size_t n) { return std::fread(p, 1, n, f.get()); };
    std::vector<unsigned char> buf(block_size);
    if (!skip_leading(read, buf, skip)) return digest_status::not_read;
    skein_ctx ctx;
    if (prepare_state(ctx, true) != digest_status::done) return digest_status::not_opened;
    if (skein_mac_init(ctx, key, key_length, 1024) != 0) {
        show_timed_message(qv::tr("skein error 2"), 3);
        return digest_status::not_read;
    }
    const digest_status streamed = hash_blocks(read, ctx, buf, true, [](uint64_t) {});
    if (streamed != digest_status::done) return streamed;
    if (std::ferror(f.get())) {
        show_news(qv::tr("could not read enough bytes from file!"));
        return digest_status::not_read;
    }
    buf.clear();
    buf.shrink_to_fit();
    return finish(ctx, out);
}
