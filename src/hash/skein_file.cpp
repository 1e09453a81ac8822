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

}  // namespace

int skein_file_digest(const wxString& path, unsigned char* out, int32_t skip, uint32_t block_size,
                      bool show) {
    if (skip < 0) skip = 0;
    if (block_size == 0) block_size = digest_read_block;
    if (!wxFileName::FileExists(path)) {
        if (show) show_timed_message(qv::tr("file to hash does not exist!\nDo Nothing."), 3);
        return 5;
    }
    wxFFile file;
    {
        wxLogNull quiet;  // the failure is reported below in the program's words
        file.Open(path, "rb");
    }
    skein_ctx ctx;
    if (file.IsOpened()) {
        const wxFileOffset length = file.Length();
        if (length >= 0 && length <= wxFileOffset(skip)) {
            if (show)
                show_timed_message(
                    qv::tr("Warning:\ndetermine hash of empty (or near empty) file? \nreturning dummy!"), 2);
            int code = 3;
            if (skein_prepare(ctx, skein_1024) != 0) {
                show_timed_message(qv::tr("skein error 1"), 3);
                code = 1;
            } else if (skein_init(ctx, 1024) != 0) {
                show_timed_message(qv::tr("skein error 2"), 3);
                code = 2;
            } else if (skein_final(ctx, out) != 0) {
                show_timed_message(qv::tr("skein finalizing error"), 5);
                code = 5;
            }
            file.Close();
            return code;
        }
    }

    const uint64_t total = file.IsOpened() && file.Length() > 0 ? uint64_t(file.Length()) : 0;
    ProgressSteps progress(show, total > uint64_t(skip) ? (total - uint64_t(skip)) / block_size : 0);
    if (!file.IsOpened()) {
        show_news(qv::tr("could not open file"));
        progress.close();
        return 1;
    }

    std::vector<unsigned char> buf(block_size);
    for (int64_t left = skip; left > 0;) {
        const std::size_t want = left < int64_t(buf.size()) ? std::size_t(left) : buf.size();
        if (file.Read(buf.data(), want) != want) {
            show_news(qv::tr("could not read enough bytes from file!"));
            progress.close();
            file.Close();
            return 2;
        }
        left -= int64_t(want);
    }

    if (skein_prepare(ctx, skein_1024) != 0) {
        if (show) show_timed_message(qv::tr("skein error 1"), 3);
        progress.close();
        file.Close();
        return 1;
    }
    if (skein_init(ctx, 1024) != 0) {
        if (show) show_timed_message(qv::tr("skein error 2"), 3);
        progress.close();
        file.Close();
        return 2;
    }

    for (uint64_t k = 1;; ++k) {
        const std::size_t got = file.Read(buf.data(), block_size);
        const bool full = got == block_size;
        if (skein_update(ctx, buf.data(), got) != 0) {
            if (show) show_timed_message(full ? qv::tr("skein error 3") : qv::tr("skein error 4"), 3);
            progress.close();
            file.Close();
            return full ? 3 : 4;
        }
        progress.after_read(k);
        if (!full) break;
    }
    progress.close();
    // A read error must not pass for the end of the file: the digest would
    // cover only part of it.
    if (file.Error()) {
        show_news(qv::tr("could not read enough bytes from file!"));
        file.Close();
        return 2;
    }
    buf.clear();
    buf.shrink_to_fit();
    if (skein_final(ctx, out) != 0) {
        show_timed_message(qv::tr("skein finalizing error"), 5);
        file.Close();
        return 5;
    }
    file.Close();
    return 0;
}

int skein_mac_file_digest(const char* path, unsigned char* out, uint32_t key_length,
                          const unsigned char* key, int32_t skip, uint32_t block_size) {
    if (block_size == 0) block_size = digest_read_block;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        show_news(qv::tr("could not open file"));
        return 1;
    }
    std::vector<unsigned char> buf(block_size);
    for (int64_t left = skip; left > 0;) {
        const std::size_t want = left < int64_t(buf.size()) ? std::size_t(left) : buf.size();
        if (std::fread(buf.data(), 1, want, f) != want) {
            show_news(qv::tr("could not read enough bytes from file!"));
            std::fclose(f);
            return 2;
        }
        left -= int64_t(want);
    }
    skein_ctx ctx;
    if (skein_prepare(ctx, skein_1024) != 0) {
        show_timed_message(qv::tr("skein error 1"), 3);
        std::fclose(f);
        return 1;
    }
    if (skein_mac_init(ctx, key, key_length, 1024) != 0) {
        show_timed_message(qv::tr("skein error 2"), 3);
        std::fclose(f);
        return 2;
    }
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, block_size, f);
        const bool full = got == block_size;
        if (skein_update(ctx, buf.data(), got) != 0) {
            show_timed_message(full ? qv::tr("skein error 3") : qv::tr("skein error 4"), 3);
            std::fclose(f);
            return full ? 3 : 4;
        }
        if (!full) break;
    }
    if (std::ferror(f)) {
        show_news(qv::tr("could not read enough bytes from file!"));
        std::fclose(f);
        return 2;
    }
    buf.clear();
    buf.shrink_to_fit();
    if (skein_final(ctx, out) != 0) {
        show_timed_message(qv::tr("skein finalizing error"), 5);
        std::fclose(f);
        return 5;
    }
    std::fclose(f);
    return 0;
}
