// Taking a friend's public key into the ring: a ".pell" file read, its point
// checked on its curve, and both locked ring files rewritten through the
// journal, beside what a user of the command line would do instead,
// `gpg --import` of a brainpoolP256r1 public key into a keyring. Each
// iteration imports one key into a ring of 20; the key is removed again
// outside the timing (ours: deleted from the ring; gpg: --delete-keys).
#include "bench_process.h"
#include "bench_ratio.h"
#include "cipher_peers.h"
#include "ecc_state.h"
#include "key_stores.h"
#include "public_key_ring.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <wx/init.h>

namespace {

using qvbench::run;

constexpr int kRingSize = 20;

struct RingFixture {
    std::string dir, pell, gpg_key, fpr;
    wxString folder;
    longnumber key;
    bool ring_ready = false, gpg_ready = false;

    RingFixture() {
        char tmpl[] = "/tmp/qv_ring_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        folder = wxString::FromUTF8(dir + "/secrets");
        mkdir((dir + "/secrets").c_str(), 0700);
        static const char storage[] = "the storage key of the ring benchmark.";
        key.set_bytes(reinterpret_cast<const unsigned char*>(storage), static_cast<int32_t>(std::strlen(storage)));
        current_domain.set_p256r1();
        known_domains.clear();
        known_domains.add(&current_domain, 0);
        ring_ready = blank_key_stores(folder, key);
        for (int i = 0; ring_ready && i <= kRingSize; ++i) {
            ell_domain D;
            longnumber d;
            draw_scalar(d, D.q);
            ell_point A(D.G);
            ell_multiply(A, d, D, 0);
            const std::string id = "key-" + std::to_string(i);
            const std::string path = dir + "/" + id + ".pell";
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                const std::string text = pell_text(ell_pubkey(A, D.name, id, "Holder_" + std::to_string(i)));
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
            if (i == kRingSize) pell = path;   // the one the benchmark imports
            else ring_ready = import_pell_into_ring(folder, key, wxString::FromUTF8(path)) == ring_import::imported;
        }

        gpg_ready = qvbench::make_gpg_brainpool_key(dir + "/gnupg", dir + "/gpg.list") &&
                    run({"gpg", "--batch", "--armor", "--export", qvbench::gpg_bench_user}, dir + "/friend.asc");
        if (gpg_ready) {
            gpg_key = dir + "/friend.asc";
            // The importing keyring is another, empty one.
            mkdir((dir + "/importer").c_str(), 0700);
            setenv("GNUPGHOME", (dir + "/importer").c_str(), 1);
            run({"gpg", "--batch", "--list-keys"});
            fpr = qvbench::first_fingerprint(dir + "/gpg.list");
        }
    }
    ~RingFixture() {
        run({"gpgconf", "--kill", "gpg-agent"});
        run({"rm", "-rf", dir});
    }
};

RingFixture& fixture() {
    static RingFixture f;
    return f;
}

void BM_ours_import_pell(benchmark::State& state) {
    RingFixture& f = fixture();
    if (!f.ring_ready) {
        state.SkipWithError("the ring could not be made");
        return;
    }
    ell_pubkey current;
    for (auto _ : state) {
        if (import_pell_into_ring(f.folder, f.key, wxString::FromUTF8(f.pell)) != ring_import::imported) {
            state.SkipWithError("import refused");
            return;
        }
        state.PauseTiming();
        const ring_delete gone = delete_ring_key(f.folder, f.key, ring_selection{kRingSize, "key-20"}, current);
        state.ResumeTiming();
        if (gone != ring_delete::deleted && gone != ring_delete::deleted_current) {
            state.SkipWithError("delete refused");
            return;
        }
    }
}

void BM_gpg_import(benchmark::State& state) {
    RingFixture& f = fixture();
    if (!f.gpg_ready) {
        state.SkipWithError("gpg could not make or export a key");
        return;
    }
    for (auto _ : state) {
        if (!run({"gpg", "--batch", "--import", f.gpg_key})) {
            state.SkipWithError("gpg --import failed");
            return;
        }
        state.PauseTiming();
        const bool gone = run({"gpg", "--batch", "--yes", "--delete-keys", f.fpr});
        state.ResumeTiming();
        if (!gone) {
            state.SkipWithError("gpg --delete-keys failed");
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer init;
    gui_messages = 0;   // messages to standard output: no windows
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return n <= 0xffffffffu && random_pool.draw_bytes(out, static_cast<uint32_t>(n));
    });
    benchmark::RegisterBenchmark("BM_ours_import_pell", BM_ours_import_pell)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
    benchmark::RegisterBenchmark("BM_gpg_import", BM_gpg_import)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
    qvbench::Ratios::get().compare("BM_ours_import_pell/iterations:20/real_time", "BM_gpg_import/iterations:20/real_time");
    return qvbench::run_with_ratios(&argc, argv);
}
