/*
 * Hands out the bytes of a file or a feed in order through one buffer, which refill loads and skip
 * and read drain. Bytes from pos_ up to end_ are fetched but not yet handed out, so a new fetch
 * must wait until the two meet.
 */
#include "file_reader.h"

#include <sys/stat.h>

#include <cstring>

#include "file_digest.h"
#include "path_text.h"

namespace hash_io {

FileReader::FileReader(const wxString& path) {
    const std::string bytes = qv::path_bytes(path);
    if (bytes.empty()) return;
    file_ = std::fopen(bytes.c_str(), "rb");
    if (file_ == nullptr) return;
    struct stat st;
    // Anything but a regular file keeps length -1, which callers can tell from an empty file's 0.
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) length_ = static_cast<int64_t>(st.st_size);
    // The stream's own buffer would only copy the bytes once more.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileReader::~FileReader() {
    if (file_ != nullptr) std::fclose(file_);
}

std::size_t FileReader::fetch(unsigned char* out, std::size_t n) {
    if (feed_ != nullptr) return feed_->pull(out, n);
    return std::fread(out, 1, n, file_);
}

bool FileReader::refill() {
    if (exhausted_ || !is_open()) return false;
    if (buffer_.empty()) buffer_.resize(digest_read_block);
    pos_ = 0;
    end_ = fetch(buffer_.data(), buffer_.size());
    // A short fetch is final, yet its bytes are still served; only the next refill returns false.
    if (end_ < buffer_.size()) exhausted_ = true;
    return end_ > 0;
}

// Reads instead of seeking, so it works on a feed too.
bool FileReader::skip(uint64_t n) {
    while (n > 0) {
        if (pos_ == end_ && !refill()) return false;
        const std::size_t take = n < end_ - pos_ ? static_cast<std::size_t>(n) : end_ - pos_;
        pos_ += take;
        n -= take;
    }
    return true;
}

std::size_t FileReader::read(unsigned char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (pos_ == end_) {
            // A large request bypasses the buffer.
            if (n - done >= digest_read_block && !exhausted_ && is_open()) {
                // Reached only with the buffer drained, so writing straight to `out` keeps the
                // order.
                const std::size_t want = n - done;
                const std::size_t got = fetch(out + done, want);
                done += got;
                if (got < want) {
                    exhausted_ = true;
                    break;
                }
                continue;
            }
            if (!refill()) break;
        }
        const std::size_t take = n - done < end_ - pos_ ? n - done : end_ - pos_;
        std::memcpy(out + done, buffer_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

}  // namespace hash_io

namespace hash_io {

// With got 3 and n 5, block[3] = block[0] ^ 3 and block[4] = block[1] ^ 4. A full block stays
// unchanged.
void pad_block(unsigned char* block, std::size_t got, std::size_t n) {
    for (std::size_t c = got; c < n; ++c)
        block[c] = static_cast<unsigned char>(block[c % got] ^ static_cast<unsigned char>(c & 0xFF));
}

}  // namespace hash_io
