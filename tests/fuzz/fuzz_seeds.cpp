// Writes the seed corpus of every target with the program's own writers:
//   fuzz_seeds <folder>   fills <folder>/<target>/ (the folders must exist
//                         or are made).
// Seeds for the readers of files that the program does not write itself
// (".pell", ".elps") are checked in from the test fixtures instead.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "domain_list.h"
#include "fuzz_keys.h"
#include "fuzz_support.h"
#include "file_name_cipher.h"
#include "key_stores.h"
#include "keys.h"
#include "longnumber.h"
#include "mac_file.h"
#include "messages.h"
#include "keyed.h"
#include "program_state.h"
#include "randpool.h"
#include "reze_cap.h"
#include "rsa_form.h"
#include "sign.h"

namespace {

// Runs the program's writers on small sample data and stores what they produce as starting inputs
// for the fuzz targets. A seeder lets its writer work in the temporary folder or in memory, adds
// the selector, length or id its target expects, and hands the bytes to seed, which files them
// under out_root. main fixes out_root first, then calls setup and sets storage_key before the
// seeders run, because scratch paths lie in the folder that setup makes.
std::string out_root;

std::string slurp(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a seeder tests its writer's result
    // before it slurps the output.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces an earlier seed of the same name, so a rerun refreshes the corpus. Streaming a
// std::string writes its full length, and embedded zero bytes survive.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(out_root + "/" + target);
    std::ofstream(out_root + "/" + target + "/" + name, std::ios::binary) << bytes;
}

// Copies the first n bytes of the digit buffer as they lie in memory; n must not exceed that
// buffer.
std::string bytes_of(const longnumber& x, uint32_t n) {
    return std::string(reinterpret_cast<const char*>(x.digits), n);
}

std::string scratch(const std::string& name) { return qvfuzz::root() + "/" + name; }

// FuzzedDataProvider takes a random-length string up to a lone backslash.
std::string fdp_string(const std::string& s) {
    // Doubled backslashes come back as one, and the closing backslash with its x ends the string:
    // a\b is written as a\\b\x, and whatever is appended after that is left for the next read.
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\\') out += '\\';
    }
    return out + "\\x";
}

// Two different domains in one list make the reader go on to a second record after the first.
void domain_list_seeds() {
    ellipse_portfolio list;
    ell_domain stretch;
    stretch.set_stretchdom_1024();
    list.add(&current_domain, 0);
    list.add(&stretch, 0);
    const std::string path = scratch("list.els");
    if (list.save(wxString::FromUTF8(path))) seed("domain_list", "two.els", slurp(path));
}

void mac_file_seeds() {
    const std::string path = scratch("guarded.txt");
    std::ofstream(path) << "a file guarded by a MAC\n";
    // The check takes the domain list's names; a MAC under other names is
    // one it refuses.
    struct names {
        const char* hash;
        const char* cipher;
    };
    // Only the pair of names changes between the rounds. The seed holds the escaped MAC file
    // first, then the guarded text as the rest of the input.
    for (const names n : {names{domain_list_mac_hash, domain_list_mac_cipher}, names{"Zozud_o2", "Mjifs_0_5"}}) {
        if (!write_mac_file(qvfuzz::file_key(), wxString::FromUTF8(path), n.hash, n.cipher)) continue;
        seed("mac_file", n.hash, fdp_string(slurp(path + ".mac")) + slurp(path));
    }
}

void verify_seeds() {
    const std::string path = scratch("signed.txt");
    std::ofstream(path) << "a signed file\n";
    const char* const hashes[] = {"Mjifs_0_5", "sha2", "sha4", "JH", "skein"};
    // The index is also the hash selector stored in the seed, so the order of hashes matters; a
    // hash that fails to sign is skipped without shifting the others.
    for (unsigned i = 0; i < 5; ++i) {
        longnumber r, s;
        wxString hash = hashes[i];
        if (ell_sign_file(wxString::FromUTF8(path), current_domain, current_privkey.d, r, s, hash, 0, 0,
                          nullptr) != sign_result::done)
            continue;
        const uint32_t lr = r.current_len(), ls = s.current_len();
        // r, s and the text run together without separators, so both lengths go along as single
        // bytes. FuzzedDataProvider takes integers from the back of its data: lr, appended last,
        // is read first and the zero flag last.
        std::string in = bytes_of(r, lr) + bytes_of(s, ls) + slurp(path);
        in += static_cast<char>(0);       // the full verification
        in += static_cast<char>(i);       // the hash
        in += static_cast<char>(ls);
        in += static_cast<char>(lr);
        seed("verify", hashes[i], in);
    }
}

// The capping side of decap_file: the primer, then the header up to the end
// mark "X:" XORed with the key stream, then the body.
void decap_seeds() {
    longnumber counter, key;
    counter.makerand(512);
    // Copied before the increment below: the file carries the starting counter, while the key
    // stream is made from the next value.
    std::string out = bytes_of(counter, 512);
    if (!cap_prep_intrinsic(current_pubkey, counter, 512, key, 512)) return;
    counter.increment();
    const std::string header = "kid: AbCd \ndomnam: p256r1 \nalgo: D_jeu_8d \nX:";
    unsigned char block[512];
    std::memcpy(block, counter.digits, 512);
    // Turns the counter block into key stream in place. One block is enough, as the header takes
    // 11 + 16 + 16 + 2 = 45 of its 512 bytes.
    if (!k_develop_f4(512, block, 0, nullptr, 512, key.digits, 2, 13, nullptr)) return;
    for (std::size_t i = 0; i < header.size(); ++i) out += static_cast<char>(header[i] ^ block[i]);
    seed("decap", "capped", out + "the body, never capped\n");
}

void pool_file_seeds() {
    const std::string picture = scratch("picture.jpg");
    std::ofstream(picture) << "some picture bytes";
    randpool pool;
    // The picture path and the typed text are scripted ahead of prime_pool, so that it needs no
    // user.
    qv::script_path(wxString::FromUTF8(picture));
    qv::script_input(1, "typed");
    const std::string path = scratch("randpool.rnpl");
    if (pool.prime_pool() && pool.save_pool(wxString::FromUTF8(path))) seed("pool_file", "pool", slurp(path));
}

void lonu_seeds() {
    longnumber x;
    x.from_hex("8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262");
    wxString hex, dec;
    x.to_hex(hex);
    x.to_dec(dec);
    // The first byte modulo 3 picks the reader in the target: 0 hexadecimal, 1 decimal, 2 text. It
    // is built with a count because a plain "\0" literal would add nothing.
    seed("lonu_text", "hex", std::string(1, '\0') + std::string(hex.utf8_str()));
    seed("lonu_text", "dec", std::string(1, '\1') + std::string(dec.utf8_str()));
    seed("lonu_text", "text", std::string(1, '\2') + "a few words");
    const std::string path = scratch("number.lonu");
    if (x.save_lonufil(wxString::FromUTF8(path))) seed("lonufil", "number", slurp(path));
}

void rsa_seeds(const rsa_key& key) {
    longnumber x;
    x.from_string_bytes("a signed message");
    if (enciph_d_rsa(x, key)) {
        // The 640-bit modulus takes 80 bytes, so B is 79 and the seed ends in the bytes 4 and 81.
        // x holds the result by now, since enciph_d_rsa works in place.
        const int32_t B = key.n.current_len() - 1;
        // The padding reader's block and padding lengths, then the number.
        seed("rsa_block", "signature", bytes_of(x, x.capacity) + static_cast<char>(2 + 2) +
                                           static_cast<char>(B + 2));
    }
    const std::string path = scratch("message");
    std::ofstream(path) << "a message for the file cipher\n";
    if (rsa_encipher_file(wxString::FromUTF8(path), key, qvfuzz::rsa_rounds, qvfuzz::rsa_devrounds,
                          qvfuzz::rsa_half_block))
        seed("rsa_file", "message_rsa", slurp(path + "_rsa"));
}

void file_name_seeds() {
    const std::string folder = scratch("names");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/report.pdf";
    std::ofstream(path) << "";
    wxString hidden;
    // The seed is the hidden name itself, not file contents. The target creates a file named by
    // its input and turns slashes into underscores, so only the last path component may go in.
    if (encipher_file_name(wxString::FromUTF8(path), qvfuzz::file_key(), &hidden) == 1)
        seed("file_name", "report", std::filesystem::path(std::string(hidden.utf8_str())).filename().string());
}

}  // namespace

// The key-store readers: the id sought on the first line, then the text of a
// key file as the writers make it.
void key_store_seeds() {
    // The target hands file_key to the private reader, so d is enciphered under that same key
    // here.
    const ell_privkey k = ell_privkey::from_int(1234, current_domain, "own_id", "Ann_Lee");
    wxString d, x, y;
    (void)encipher_stored_d(k.d, qvfuzz::file_key(), d);
    longnumber ax(k.A.x), ay(k.A.y);
    ax.to_hex(x, 0);
    ay.to_hex(y, 0);
    // The target cuts its input at the first newline: own_id is the id sought and the store text
    // is just two spaces.
    seed("key_store", "blank", "own_id\n  ");
    seed("key_store", "names", "own_id\n  " + private_name_entry("own_id", "Ann_Lee") + public_name_entry("b", "c"));
    // The key sought stands second, so the search has to pass a record with another id first.
    seed("key_store", "private",
         "own_id\n  " + private_store_entry("other", "B", "p256r1", d) + private_store_entry("own_id", "Ann_Lee", "p256r1", d));
    seed("key_store", "recoded", "own_id\n" + recoded_private_entry({"own_id", "Ann_Lee", "p256r1", d}));
    seed("key_store", "public",
         "own_id\n  " + public_store_entry("x", "y", "p256r1", x, y) + public_store_entry("own_id", "Ann_Lee", "p256r1", x, y));
}

// The public-key ring: the id the picker loads on the first line, then a
// store as the ring's writers leave it.
void public_key_ring_seeds() {
    wxString x[3], y[3];
    for (int k = 1; k <= 3; ++k) {
        // The private values 1, 2 and 3 give three different points that stay the same from run to
        // run.
        const ell_privkey key = ell_privkey::from_int(k, current_domain, "k", "k");
        longnumber ax(key.A.x), ay(key.A.y);
        ax.to_hex(x[k - 1], 0);
        ay.to_hex(y[k - 1], 0);
    }
    const std::string ring = public_store_entry("K1", "Ann", "p256r1", x[0], y[0]) +
                             public_store_entry("K2", "Bob", "p256r1", x[1], y[1]) +
                             public_store_entry("K3", "Cy", "p256r1", x[2], y[2]);
    // K2 lies in the middle of the ring and K3, sought in the next seed, at its end, so the two
    // searches stop at different records.
    seed("public_key_ring", "ring", "K2\n" + ring);
    seed("public_key_ring", "appended", "K3\n  " + ring);
    seed("public_key_ring", "names", "K1\n" + public_name_entry("K1", "Ann") + public_name_entry("K2", "Bob"));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Made absolute before setup, which leaves the working folder for a while, so a relative
    // argument means the folder the tool was started in.
    out_root = std::filesystem::absolute(argv[1]).string();
    qvfuzz::setup();
    // The same text as in file_key, set before the seeders that write key stores.
    storage_key.from_string_bytes("fuzzing key");
    domain_list_seeds();
    mac_file_seeds();
    verify_seeds();
    decap_seeds();
    pool_file_seeds();
    lonu_seeds();
    rsa_seeds(qvfuzz::rsa_test_key());
    file_name_seeds();
    key_store_seeds();
    public_key_ring_seeds();
    return 0;
}
