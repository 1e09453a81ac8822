/*
 * Gives the cipher engines their random bytes, file input, buffered output, progress display and a
 * three-thread chunk pipeline. In the pipeline a reader thread fills buffers, the caller works on
 * them in place between take() and give(), and a writer thread passes them to the sink in the same
 * order. The threads share a ring of four buffers and three counters under one mutex. The caller
 * repeats take() and give() until take() returns nullptr, then asks fill_failed() and finish(),
 * because a failed read or a late write shows only there.
 */
#include "cipher_support.h"

#include "path_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "messages.h"
#include "thread_setting.h"
#include "secure_buffer.h"
#include "secure_memory.h"

namespace qv_cipher {

namespace {
// Held while the source itself runs, so requests from several threads are served one at a time. A
// source must not call random_bytes or set_random_source, which would lock this mutex again.
std::mutex source_mutex;
random_source& source() {
    // Built at first use, so a source can be set even during the start-up of other static objects.
    static random_source s;
    return s;
}
constexpr std::size_t io_block = 1 << 20;
}  // namespace

void set_random_source(random_source s) {
    std::lock_guard<std::mutex> lock(source_mutex);
    source() = std::move(s);
}

bool random_bytes(unsigned char* out, std::size_t n) {
    std::lock_guard<std::mutex> lock(source_mutex);
    if (!source()) return false;
    return source()(out, n);
}

int use_mc() { return thread_setting(); }

int default_workers() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns 0 or 1 into 2,
    // and 64 into 16.
    return static_cast<int>(std::clamp(n, 2u, 16u));
}


bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string cut_end(const std::string& s, std::size_t n) {
    return s.size() > n ? s.substr(0, s.size() - n) : std::string();
}

std::string to_path(const wxString& s) { return qv::path_bytes(s); }

bool cipher_present(const std::string& cipher_path) {
    int looked = 0;
    if (qv::file_exists(cipher_path, looked)) return true;
    if (looked == 0) show_timed_message(tr("Cipherfile does not exist!!\nAborting."), 2);
    // Set last, because showing the message could change errno.
    errno = looked != 0 ? looked : ENOENT;
    return false;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    // Device and inode together identify a file, so hard links and symbolic links to it count as
    // the same. If either path cannot be examined the answer is false, unless the names are equal.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

InFile::~InFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InFile::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    // Examines the open descriptor rather than the path, so the check applies to the very file
    // that will be read. Directories and devices are refused.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = st.st_size;
    return true;
}

bool InFile::seek(std::int64_t offset) { return fd_ >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset; }

// Repeats short reads, so a result below n means the end of the file. An error gives -1 even when
// some bytes have already arrived.
long long InFile::read(unsigned char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd_, buf + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

OutFile::OutFile(const std::string& target, qv::ExistingFile existing) : file_(target, 0600, existing) {
    // write() never fills past io_block, so the buffer need not move; a move would leave a copy of
    // its bytes unwiped.
    buf_.reserve(io_block);
}

bool OutFile::flush() {
    if (!buf_.empty() && !file_.write(buf_.data(), buf_.size())) failed_ = true;
    // Must come before clear(), after which the size is 0 and nothing would be wiped. It runs
    // after a failed write too.
    qv::secure_wipe(buf_.data(), buf_.size());
    buf_.clear();
    return !failed_;
}

bool OutFile::write(const unsigned char* data, std::size_t n) {
    if (failed_) return false;
    // A whole block or more goes out as it is: no copy, and no buffer to wipe.
    if (n >= io_block) {
        // The buffered bytes are older, so they must go out first to keep the order.
        if (!flush()) return false;
        if (!file_.write(data, n)) failed_ = true;
        return !failed_;
    }
    while (n > 0) {
        // With 1000000 bytes buffered and 100000 to add, 48576 fill the block, which is flushed,
        // and the other 51424 start the next.
        const std::size_t take = std::min(n, io_block - buf_.size());
        buf_.insert(buf_.end(), data, data + take);
        data += take;
        n -= take;
        if (buf_.size() == io_block && !flush()) return false;
    }
    return true;
}

bool OutFile::commit() {
    if (!flush()) {
        file_.abandon();
        return false;
    }
    return file_.commit();
}

struct ChunkPipeline::Impl {
    static constexpr std::uint64_t buffers = 4;
    std::size_t block;
    filler fill;
    ByteSink& out;
    std::vector<qv::secure_buffer> buf;
    // For each buffer, the bytes the reader put in, and the part of them, by start and count, that
    // the writer passes on.
    std::size_t length[buffers] = {}, from[buffers] = {}, count[buffers] = {};
    // Buffers go round the ring: `filled` of them filled by the reader,
    // `given` handed on by the caller, `written` written by the writer.
    std::uint64_t filled = 0, given = 0, written = 0;
    bool at_end = false, read_failed = false, write_failed = false, stopping = false;
    mutable std::mutex m;
    std::condition_variable changed;
    std::thread reader, writer;

    // The threads start last, when the members and all four buffers exist, because they use them
    // at once.
    Impl(std::size_t b, filler f, ByteSink& o) : block(b), fill(std::move(f)), out(o) {
        for (std::uint64_t i = 0; i < buffers; ++i) buf.emplace_back(b);
        reader = std::thread([this] { read_all(); });
        writer = std::thread([this] { write_all(); });
    }

    void read_all() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // With 6 filled and 2 written all four buffers are in use and the reader waits; once 3
            // are written, chunk 6 goes into buffer 6 % 4 = 2.
            changed.wait(lock, [&] { return filled - written < buffers || stopping; });
            if (stopping) return;
            const std::uint64_t k = filled % buffers;
            // The lock is released during the slow fill. Buffer k remains the reader's alone until
            // filled is raised.
            lock.unlock();
            const long long n = fill(buf[k].data(), block);
            lock.lock();
            if (n <= 0) {
                at_end = true;
                read_failed = n < 0;
                changed.notify_all();
                return;
            }
            length[k] = static_cast<std::size_t>(n);
            ++filled;
            changed.notify_all();
        }
    }

    void write_all() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            changed.wait(lock, [&] { return written < given || stopping; });
            // Reached only when stopping, since the wait otherwise ends with work to do.
            if (written == given) return;
            const std::uint64_t k = written % buffers;
            // After a failure or a stop the chunks are still counted but no longer written, so
            // finish() and a waiting reader are not left hanging.
            const bool skip = write_failed || stopping;
            lock.unlock();
            const bool ok = skip || out.write(buf[k].data() + from[k], count[k]);
            lock.lock();
            if (!ok) write_failed = true;
            ++written;
            changed.notify_all();
        }
    }
};

ChunkPipeline::ChunkPipeline(std::size_t block, filler fill, ByteSink& out)
    : impl_(new Impl(block, std::move(fill), out)) {}

// Chunks the writer has not yet begun are dropped, so call finish() first if they matter. The
// joins wait for a fill or write in progress, so whatever the filler and sink refer to must
// outlive this object.
ChunkPipeline::~ChunkPipeline() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->reader.join();
    impl_->writer.join();
}

// Does not advance the ring: until give() is called, another call returns the same buffer. Chunks
// already filled are handed out before the end or a read error is reported.
unsigned char* ChunkPipeline::take(std::size_t& n) {
    std::unique_lock<std::mutex> lock(impl_->m);
    impl_->changed.wait(lock, [&] { return impl_->given < impl_->filled || impl_->at_end; });
    if (impl_->given == impl_->filled) {
        n = 0;
        return nullptr;
    }
    const std::uint64_t k = impl_->given % Impl::buffers;
    n = impl_->length[k];
    return impl_->buf[k].data();
}

// Call it only after take() has returned a buffer. The range is clamped to the chunk: of 1000
// bytes, from 200 and n 900 write 800. False may concern an earlier chunk, as this one is written
// later.
bool ChunkPipeline::give(std::size_t from, std::size_t n) {
    std::lock_guard<std::mutex> lock(impl_->m);
    const std::uint64_t k = impl_->given % Impl::buffers;
    impl_->from[k] = std::min(from, impl_->length[k]);
    impl_->count[k] = std::min(n, impl_->length[k] - impl_->from[k]);
    ++impl_->given;
    impl_->changed.notify_all();
    return !impl_->write_failed;
}

bool ChunkPipeline::finish() {
    std::unique_lock<std::mutex> lock(impl_->m);
    impl_->changed.wait(lock, [&] { return impl_->written == impl_->given; });
    return !impl_->write_failed;
}

bool ChunkPipeline::fill_failed() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->read_failed;
}

struct ProgressTicker::Impl {
    std::unique_ptr<qv::Progress> window;
    bool show = false;
    bool stopped = false;
    long long last = 0;
};

ProgressTicker::ProgressTicker(const char* title, int maximum, bool show) : impl_(new Impl) {
    impl_->window = qv::begin_progress(tr(title), tr("Computer is working hard :-)"), maximum, false);
    impl_->show = show;
}

ProgressTicker::~ProgressTicker() = default;

void ProgressTicker::set(long long value) {
    // Values must rise to be shown; a repeated or smaller one costs no window update.
    if (!impl_->show || impl_->stopped || !impl_->window || value <= impl_->last) return;
    impl_->last = value;
    // A false answer ends the updates only; the work itself is not told to stop.
    if (!impl_->window->update(static_cast<int>(value))) impl_->stopped = true;
}

void FreeWiped::operator()(unsigned char* p) const {
    if (!p) return;
    // The wipe must come before free(), after which the memory is no longer ours to touch.
    qv::secure_wipe(p, n);
    qv::notify_freed_block(p, n);
    std::free(p);
}

}  // namespace qv_cipher
