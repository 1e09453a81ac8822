// Lock and unlock of a 64 MiB file in the authenticated container, beside the
// bare engine enciphering and deciphering the same file under the same name.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "cipher_support.h"
#include "file_ciphers.h"
#include "algorithms.h"
#include "files.h"
#include "locks.h"
#include "longnumber.h"
#include "program_values.h"
#include "random_pool_instance.h"

namespace {

// 64 MiB; QV_BENCH_MIB chooses another size for a quick look or a profile.
const std::size_t size = [] {
    const char* mib = std::getenv("QV_BENCH_MIB");
    // Text that does not start with a number gives 0, and 0 or a negative number falls back to 64.
    // A value of 8 gives 8 << 20, or 8388608 bytes.
    const long n = mib ? std::strtol(mib, nullptr, 10) : 0;
    return static_cast<std::size_t>(n > 0 ? n : 64) << 20;
}();

const std::string& data_file() {
    static const std::string path = [] {
        std::string p = qv::private_temp_path("bench_plain");
        std::string data(size, '\0');
        // i * 131 alone would repeat every 256 bytes; the shifted term adds one more every 512, so
        // byte 0 is 0 and byte 512 is 1.
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
        qv::write_private_file(p, data);
        return p;
    }();
    return path;
}

longnumber bench_key() {
    longnumber k;
    const char text[] = "a benchmark key of forty bytes, no more.";
    // The 40 characters of the text without its closing zero byte.
    k.set_bytes(reinterpret_cast<const unsigned char*>(text), 40);
    return k;
}

void BM_ContainerLockUnlock(benchmark::State& state) {
    const std::string X = data_file();
    const longnumber key = bench_key();
    for (auto _ : state) {
        // Both calls take the same name, so a pass has to leave X ready for the next one to lock.
        // When locking fails, unlocking is not tried.
        if (!lock_file(wxString::FromUTF8(X), key, "D_jeu_8d", 0) || !unlock_file(wxString::FromUTF8(X), key, 0, 1, 1))
            state.SkipWithError("lock or unlock failed");
    }
    // Each pass goes over the file twice, once in each direction: two passes over 64 MiB count as
    // 256 MiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
    // The reporter records each run under its full name, suffixes included.
    qvbench::Ratios::get().compare("BM_ContainerLockUnlock/iterations:2/real_time",
                                   "BM_BareEngine/iterations:2/real_time");
}

void BM_BareEngine(benchmark::State& state) {
    const std::string X = data_file();
    qv_cipher::engine_params p{};
    (void)qv_cipher::container_params("D_jeu_8d", p);
    const longnumber k = bench_key();
    // The engine is given 64 bytes: the 40 of the benchmark key, then 24 that stay zero.
    std::string key(64, '\0');
    std::copy(k.digits, k.digits + 40, key.begin());
    const auto* kb = reinterpret_cast<const unsigned char*>(key.data());
    for (auto _ : state) {
        // The engine adds _1b to the input's name. The deciphered copy goes to a third name, which
        // leaves the plain file shared with the container benchmark as it was.
        if (!encipher_file(X, kb, 64, p.w, p.v, p.M, 1, "D_jeu_8d", false) ||
            !decipher_file(0, X + "_1b", X + ".out", kb, 64, p.w, p.v, p.M, 1, "D_jeu_8d", false))
            state.SkipWithError("engine failed");
        std::remove((X + "_1b").c_str());
        std::remove((X + ".out").c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}

}  // namespace

// The iteration count is part of the reported name, so it must agree with the names given to
// compare above.
BENCHMARK(BM_BareEngine)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerLockUnlock)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    longnumber::set_random_source(longnumber::default_random_bytes);
    // The engines ask with a size_t and the generator takes 32 bits, so one request must stay
    // below 4 GiB. Both sources are set before the first benchmark runs.
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return longnumber::default_random_bytes(out, static_cast<uint32_t>(n));
    });
    gui_messages = 0;
    return qvbench::run_with_ratios(&argc, argv);
}
