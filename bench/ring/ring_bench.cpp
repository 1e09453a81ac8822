// Taking a friend's public key into the ring: a ".pell" file read, its point
// checked on its curve, and both locked ring files rewritten through the
// journal, beside what a user of the command line would do instead,
// `gpg --import` of a brainpoolP256r1 public key into a keyring. Ours imports
// one key into a ring of 20 and into a ring of 2000 (in this process); gpg
// runs as a process. The key is removed again outside the timing (ours:
// deleted from the ring; gpg: --delete-keys). A ratio line shows how the
// import grows from 20 to 2000 keys.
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

ell_pubkey made_key(int i) {
    ell_domain D;
    longnumber d;
    draw_scalar(d, D.q);
    ell_point A(D.G);
    ell_multiply(A, d, D, 0);
    const std::string id = "key-" + std::to_string(i);
    return ell_pubkey(A, D.name, id, "Holder_" + std::to_string(i));
}

// A secrets folder whose ring holds `size` keys, and the ".pell" file of one
// more key that the benchmark imports.
struct RingFixture {
    std::string dir, pell;
    wxString folder;
    longnumber key;
    int size;
    bool ready = false;

    explicit RingFixture(int ring_size) : size(ring_size) {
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
        ready = blank_key_stores(folder, key);
        // The ring written once whole, as a long use of the program leaves it.
        PublicKeyList ring;
        for (int i = 0; i < size; ++i) ring.push_back(made_key(i));
        ready = ready && writekylist(folder, key, ring) == ring_write::ok;
        pell = dir + "/friend.pell";
        if (std::FILE* f = std::fopen(pell.c_str(), "wb")) {
            const std::string text = pell_text(made_key(size));
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    ~RingFixture() { run({"rm", "-rf", dir}); }
};

struct GpgFixture {
    std::string dir, gpg_key, fpr;
    bool ready = false;
    GpgFixture() {
        char tmpl[] = "/tmp/qv_ring_bench_gpg_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        ready = qvbench::make_gpg_brainpool_key(dir + "/gnupg", dir + "/gpg.list") &&
                run({"gpg", "--batch", "--armor", "--export", qvbench::gpg_bench_user}, dir + "/friend.asc");
        if (ready) {
            gpg_key = dir + "/friend.asc";
            // The importing keyring is another, empty one.
            mkdir((dir + "/importer").c_str(), 0700);
            setenv("GNUPGHOME", (dir + "/importer").c_str(), 1);
            run({"gpg", "--batch", "--list-keys"});
            fpr = qvbench::first_fingerprint(dir + "/gpg.list");
        }
    }
    ~GpgFixture() {
        run({"gpgconf", "--kill", "gpg-agent"});
        run({"rm", "-rf", dir});
    }
};

RingFixture& ring_of(int size) {
    static RingFixture small(20);
    static RingFixture big(2000);
    return size == 20 ? small : big;
}

GpgFixture& gpg_fixture() {
    static GpgFixture f;
    return f;
}

void BM_ours_import_pell(benchmark::State& state) {
    RingFixture& f = ring_of(static_cast<int>(state.range(0)));
    if (!f.ready) {
        state.SkipWithError("the ring could not be made");
        return;
    }
    const std::string id = "key-" + std::to_string(f.size);
    ell_pubkey current;
    for (auto _ : state) {
        if (import_pell_into_ring(f.folder, f.key, wxString::FromUTF8(f.pell)) != ring_import::imported) {
            state.SkipWithError("import refused");
            return;
        }
        state.PauseTiming();
        const ring_delete gone = delete_ring_key(f.folder, f.key, ring_selection{f.size, id}, current);
        state.ResumeTiming();
        if (gone != ring_delete::deleted && gone != ring_delete::deleted_current) {
            state.SkipWithError("delete refused");
            return;
        }
    }
}

void BM_gpg_import(benchmark::State& state) {
    GpgFixture& f = gpg_fixture();
    if (!f.ready) {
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
    ring_of(20);   // both rings made before any timing
    ring_of(2000);
    // In turns, so that a busy moment of the machine falls on every case.
    for (int turn = 0; turn < 2; ++turn) {
        for (int size : {20, 2000})
            benchmark::RegisterBenchmark("BM_ours_import_pell", BM_ours_import_pell)
                ->Arg(size)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
        benchmark::RegisterBenchmark("BM_gpg_import", BM_gpg_import)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
    }
    auto& r = qvbench::Ratios::get();
    r.compare("BM_ours_import_pell/20/iterations:10/real_time", "BM_gpg_import/iterations:10/real_time");
    r.compare("BM_ours_import_pell/2000/iterations:10/real_time", "BM_gpg_import/iterations:10/real_time");
    // The growth: the time for a ring of 2000 over the time for a ring of 20.
    r.compare("BM_ours_import_pell/2000/iterations:10/real_time", "BM_ours_import_pell/20/iterations:10/real_time");
    return qvbench::run_with_ratios(&argc, argv);
}
