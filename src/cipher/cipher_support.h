// What the file cipher engines share: the random source they are given, the
// thread setting they read, large-block file input, and output that appears
// under its name only when it is complete.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "files.h"
#include "messages.h"

namespace qv_cipher {

// The engines encipher files whose paths have up to 398 characters; the
// cipher's path adds a marker of up to 3, and every decipher must take it.
constexpr std::size_t longest_cipher_path = 398 + 3;

// Fills `out` with `n` random bytes; false when it cannot. The random pool
// (a layer above) installs itself here at start-up; until something is
// installed, every engine that needs random bytes refuses to encipher.
using random_source = std::function<bool(unsigned char* out, std::size_t n)>;
void set_random_source(random_source source);
[[nodiscard]] bool random_bytes(unsigned char* out, std::size_t n);

// The program-wide permitted use of worker threads (0 to 10), read here only.
int use_mc();

// How many key-stream blocks to make at once on worker threads when threads
// are allowed: the processor count, at least 2 and at most 16.
int default_workers();

// Messages go through the program's one translation lookup; algorithm names
// and markers are protocol literals and never do.
using qv::tr;
bool ends_with(const std::string& s, const std::string& end);
// The path with `n` characters cut off its end ("" when it is not longer).
std::string cut_end(const std::string& s, std::size_t n);
std::string to_path(const wxString& s);
// Whether two paths name one file: the same text, or one existing file
// reached by two spellings, a link or a hard link.
bool same_file(const std::string& a, const std::string& b);
// Whether the cipher to decipher is there; "does not exist" is said only
// where it is not. A look that failed is no missing cipher: nothing is said
// and its errno is left for the caller to name (ENOENT where it is not).
bool cipher_present(const std::string& cipher_path);

// Where an engine takes its input bytes from and puts its output bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; the count read (short only at the end), or -1.
    virtual long long read(unsigned char* buf, std::size_t n) = 0;
};
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(const unsigned char* data, std::size_t n) = 0;
};

// A file read from a start offset in large blocks.
class InFile : public ByteSource {
public:
    InFile() = default;
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    bool open(const std::string& path);
    std::int64_t size() const { return size_; }
    bool seek(std::int64_t offset);
    long long read(unsigned char* buf, std::size_t n) override;
    // Reads exactly n bytes or fails.
    bool read_exact(unsigned char* buf, std::size_t n) {
        return read(buf, n) == static_cast<long long>(n);
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// Output written to a temporary file beside its target and renamed into
// place by commit(); dropped (the temporary removed) otherwise. Writes are
// gathered into large blocks.
class OutFile : public ByteSink {
public:
    OutFile(const std::string& target, qv::ExistingFile existing = qv::ExistingFile::replace);
    bool ok() const { return file_.ok() && !failed_; }
    bool write(const unsigned char* data, std::size_t n) override;
    [[nodiscard]] bool commit();
    const std::string& kept_old() const { return file_.kept_old(); }

private:
    bool flush();
    qv::AtomicFile file_;
    std::vector<unsigned char> buf_;
    bool failed_ = false;
};

// Reading, ciphering and writing side by side: a reader thread fills
// buffers through `fill`, the caller ciphers each one in place between
// take() and give(), and a writer thread writes them to `out` in the order
// they were filled. The bytes written are those of doing the three steps
// one after the other on one thread. The buffers are wiped at the end.
class ChunkPipeline {
public:
    // Fills up to `capacity` bytes: the count (0 at the end), or -1 when it
    // cannot. Runs on the reader thread and shows nothing.
    using filler = std::function<long long(unsigned char* buffer, std::size_t capacity)>;
    ChunkPipeline(std::size_t block, filler fill, ByteSink& out);
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;
    // The next filled buffer and its length; nullptr after the last one or
    // when filling failed (fill_failed() then tells).
    unsigned char* take(std::size_t& n);
    // Hands the buffer of take() to the writer: its bytes [from, from + n).
    // False once a write has failed.
    bool give(std::size_t from, std::size_t n);
    // Waits until every buffer given is written; false when a write failed.
    [[nodiscard]] bool finish();
    bool fill_failed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A progress window that advances only upwards and stops advancing once the
// user asks it to; it never stops the work.
class ProgressTicker {
public:
    ProgressTicker(const char* title, int maximum, bool show);
    ~ProgressTicker();
    void set(long long value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Wipes and frees a block from the one-way *_malloc developments; the freed-
// block observer sees it go, as it sees the wiping allocator's blocks.
struct FreeWiped {
    std::size_t n;
    void operator()(unsigned char* p) const;
};
using DevBlock = std::unique_ptr<unsigned char, FreeWiped>;
inline DevBlock dev_block(unsigned char* p, std::size_t n) { return DevBlock(p, FreeWiped{n}); }

}  // namespace qv_cipher
