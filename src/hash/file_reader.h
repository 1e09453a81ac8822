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

namespace hash_io {

class FileReader {
public:
    // Opens the file (UTF-8 path) for binary reading.
    explicit FileReader(const wxString& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // The file's length in bytes when it was opened (-1 when unknown).
    int64_t length() const { return length_; }

    // Reads and drops `n` bytes. False when the file ends first or a read fails.
    bool skip(uint64_t n);
    // Copies up to `n` bytes into `out` and returns how many came; fewer than
    // `n` only at the end of the file or after a read error.
    std::size_t read(unsigned char* out, std::size_t n);

private:
    bool refill();

    std::FILE* file_ = nullptr;
    int64_t length_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
};

}  // namespace hash_io

namespace hash_io {

// A byte block that is wiped when it goes: the blocks of a hash hold file
// contents and chaining values.
struct Block {
    std::vector<unsigned char> v;
    explicit Block(std::size_t n) : v(n) {}
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    unsigned char* data() { return v.data(); }
    const unsigned char* data() const { return v.data(); }
    unsigned char& operator[](std::size_t i) { return v[i]; }
};

// Fills bytes got .. n-1 of a block of which the first `got` bytes were read:
// block[c] = block[c mod got] XOR (c mod 256). Needs got >= 1.
void pad_block(unsigned char* block, std::size_t got, std::size_t n);

}  // namespace hash_io
