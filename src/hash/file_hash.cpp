/*
 * Turns a file's digest or MAC into a longnumber. Each wrapper sizes the result, has prepare vet
 * the path, lets a file routine fill a local byte array, and moves those bytes into the result
 * once the status has been checked. The calls share no state, so a failed one leaves nothing
 * behind for the next. The MAC wrappers also wipe their local array on both ways out once the file
 * routine has run.
 */
#include "file_hash.h"

#include <cstring>
#include <string>

#include "file_digest.h"
#include "file_frame.h"
#include "files.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "secure_memory.h"

namespace file_frame {

// A path this long is refused: cutting it could name another file.
constexpr std::size_t longest_path = 800;

// The length test is strict: 800 characters pass, 801 are refused. It counts characters of the
// wide path, so the UTF-8 form may be longer than 800 bytes. `narrow` is left untouched when the
// length is refused.
bool prepare(const wxString& path, bool show, std::string& narrow) {
    if (path.length() > longest_path) {
        if (show)
            show_news(qv::tr("Alert! Filename excessively long\n(more than 800 characters):\nrefused, nothing hashed!\n"
                        "must check for malicious attack!"));
        return false;
    }
    narrow = qv::path_bytes(path);
    if (!qv::regular_file_exists(narrow)) {
        if (show) show_news(qv::tr("File: ") + path + qv::tr(" is not readable"));
        return false;
    }
    return true;
}

// True means only that the status is neither of these two, not that a digest exists. Callers
// therefore compare with `done` as well, and other failures end without a message from here.
bool report(digest_status status, bool show, bool hmac) {
    if (status == digest_status::not_opened) {
        if (show) show_news(hmac ? qv::tr(" opening file to sign failed(1)") : qv::tr(" opening file to sign failed"));
        return false;
    }
    if (status == digest_status::not_read) {
        if (show) show_news(hmac ? qv::tr(" reading file to sign failed(2)") : qv::tr(" reading file to sign failed"));
        return false;
    }
    return true;
}

void store(longnumber& result, const unsigned char* digest, std::size_t n) {
    result.clear();
    result.put_bytes(0, digest, static_cast<uint32_t>(n));
}

}  // namespace file_frame

namespace {

// The upper limit keeps bit_length / 8 within the callers' 64-byte arrays. 384 passes and gives 48
// bytes; 0, 260 and 520 are refused.
bool bit_length_usable(int32_t bit_length) {
    return bit_length == 256 || (bit_length > 0 && bit_length <= 512 && bit_length % 8 == 0);
}

}  // namespace

bool sha2_file_hash(longnumber& result, wxString& path, int32_t bit_length, bool show, int32_t skip) {
    result.resize(bit_length == 256 ? 33 : 65, 0);
    std::string narrow;
    if (!file_frame::prepare(path, show, narrow)) return false;
    // Tested after the path, so a bad path is reported first, while an unusable bit length fails
    // without a message.
    if (!bit_length_usable(bit_length)) return false;
    unsigned char digest[64];
    // Only exactly 256 selects SHA-256. A length of 384 runs SHA-512 and keeps 48 of its 64 bytes,
    // which is not the standard SHA-384, since that starts from other initial values.
    const digest_status status = bit_length == 256 ? sha2_file_from(narrow.c_str(), digest, 0, skip)
                                         : sha4_file_from(narrow.c_str(), digest, 0, skip);
    if (!file_frame::report(status, show) || status != digest_status::done) return false;
    file_frame::store(result, digest, std::size_t(bit_length / 8));
    return true;
}

bool hmac_sha2_file_hash(longnumber& result, wxString& path, const longnumber& key, int32_t bit_length,
                         bool show, int32_t skip) {
    result.resize(bit_length == 256 ? 34 : 66, 0);
    // Cleared here because the MAC goes in through put_bytes directly, not through store.
    result.clear();
    std::string narrow;
    if (!file_frame::prepare(path, show, narrow)) return false;
    if (!bit_length_usable(bit_length)) return false;
    unsigned char mac[64];
    const digest_status status = hmac_sha2_file_from(narrow.c_str(), key.digits, key.capacity, bit_length, skip, mac);
    if (!file_frame::report(status, show, true) || status != digest_status::done) {
        // The array is wiped on failure too, as the routine may have written to it before it
        // stopped.
        qv::secure_wipe(mac, sizeof mac);
        return false;
    }
    // bit_length shortens only the inner file digest, never the MAC: 384 still stores all 64
    // bytes.
    result.put_bytes(0, mac, bit_length == 256 ? 32 : 64);
    qv::secure_wipe(mac, sizeof mac);
    return true;
}

bool jh_file_hash(longnumber& result, wxString& path, int32_t bit_length, bool show, int32_t skip) {
    if (bit_length <= 0) show_news(qv::tr("Bullshit error! \n negative bitlength of JH Hash required ?!?"));
    result.resize(bit_length == 256 ? 33 : 65, 0);
    std::string narrow;
    if (!file_frame::prepare(path, show, narrow)) return false;
    unsigned char digest[64];
    const digest_status status = jh_file_digest(bit_length, narrow.c_str(), digest, skip, digest_read_block);
    if (!file_frame::report(status, show) || status != digest_status::done) return false;
    file_frame::store(result, digest, std::size_t(bit_length / 8));
    return true;
}

bool skein_file_hash(longnumber& result, wxString& path, bool show, int32_t skip) {
    result.resize(129, 0);
    std::string narrow;  // the file routine opens the wide path itself
    if (!file_frame::prepare(path, show, narrow)) return false;
    unsigned char digest[128];
    const digest_status status = skein_file_digest(path, digest, skip, digest_read_block, show);
    if (!file_frame::report(status, show) || (status != digest_status::done && status != digest_status::empty_or_update_failed)) return false;
    file_frame::store(result, digest, sizeof digest);
    return true;
}

bool skein_mac_file_hash(longnumber& result, wxString& path, uint32_t key_length, const unsigned char* key,
                         bool show, int32_t skip) {
    result.resize(129, 0);
    std::string narrow;
    if (!file_frame::prepare(path, show, narrow)) return false;
    unsigned char mac[128];
    // The key is a plain pointer and length, so the caller decides which bytes count; the HMAC
    // wrapper takes the number's whole capacity instead.
    const digest_status status = skein_mac_file_digest(narrow.c_str(), mac, key_length, key, skip, digest_read_block);
    if (!file_frame::report(status, show) || status != digest_status::done) {
        qv::secure_wipe(mac, sizeof mac);
        return false;
    }
    file_frame::store(result, mac, sizeof mac);
    // Must follow store, which reads the array.
    qv::secure_wipe(mac, sizeof mac);
    return true;
}
