// A file read front to back through one large buffer, for the hashes that
// take a file in blocks of their own length: the bytes handed out are the
// file's bytes in order, whatever the block length, while the disk sees
// reads of the buffer's size (internal).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <wx/string.h>

#include "secure_buffer.h"

namespace hash_io {

// Bytes that arrive in order from elsewhere, such as a file still being
// written.
class ByteFeed {
public:
    virtual ~ByteFeed() = default;
    // Copies up to `n` bytes into `out`, waiting for them; fewer only once
    // the feed has ended.
    virtual std::size_t pull(unsigned char* out, std::size_t n) = 0;
};

class FileReader {
public:
    // Opens the file (UTF-8 path) for binary reading.
    explicit FileReader(const wxString& path);
    // Reads the `length` bytes of a file that arrive through `feed`.
    FileReader(ByteFeed& feed, int64_t length) : feed_(&feed), length_(length) {}
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool is_open() const { return file_ != nullptr || feed_ != nullptr; }
    // The file's length in bytes when it was opened (-1 when unknown).
    int64_t length() const { return length_; }

    // Reads and drops `n` bytes. False when the file ends first or a read fails.
    bool skip(uint64_t n);
    // Copies up to `n` bytes into `out` and returns how many came; fewer than
    // `n` only at the end of the file or after a read error.
    std::size_t read(unsigned char* out, std::size_t n);

private:
    bool refill();
    // Up to n bytes from the file or the feed; fewer only at the end.
    std::size_t fetch(unsigned char* out, std::size_t n);

    std::FILE* file_ = nullptr;
    ByteFeed* feed_ = nullptr;
    int64_t length_ = -1;
    qv::secure_buffer buffer_;   // file contents that may be secret
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
};

}  // namespace hash_io

namespace hash_io {

// The blocks of a hash hold file contents and chaining values.
using Block = qv::secure_buffer;

// Fills bytes got .. n-1 of a block of which the first `got` bytes were read:
// block[c] = block[c mod got] XOR (c mod 256). Needs got >= 1.
void pad_block(unsigned char* block, std::size_t got, std::size_t n);

}  // namespace hash_io
