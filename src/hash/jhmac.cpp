// The keyed JH of a file and its long-number wrapper.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "developments.h"
#include "file_digest.h"
#include "file_frame.h"
#include "file_hash.h"
#include "jh.h"
#include "longnumber.h"
#include "messages.h"
#include "secure_buffer.h"

int JHMAC(longnumber& key, uint32_t bit_length, const char* path, unsigned char* out, int32_t skip,
          uint32_t chunk_size) {
    key.setsize(1);
    const bool length_ok = bit_length == 256 || bit_length == 512;
    const int B = int(bit_length / 8);
    qv::secure_buffer outer, inner;
    // Key blocks are only made for a usable length; any other is refused
    // below, after the open and the skip.
    if (length_ok) {
        // A key of value zero has no significant byte; it is developed as one zero byte.
        const int key_len = key.len > 0 ? int(key.len) : 1;
        outer = qv::adopt_malloced(develop_l_malloc(key_len, key.digits, 3, B), std::size_t(B));
        if (outer.empty()) {
            show_news(qv::tr("Error:cannot allocate outblo in JHMAC"));
            return 3;
        }
        inner = qv::adopt_malloced(develop_l_malloc(B, outer.data(), 3, B), std::size_t(B));
        if (inner.empty()) {
            show_news(qv::tr("Error:cannot allocate inblo in JHMAC"));
            return 3;
        }
    }

    const int status = static_cast<int>(jh_stream_file(path, skip, chunk_size, int32_t(bit_length), length_ok,
                                      length_ok ? inner.data() : nullptr, bit_length, out));
    if (status != 0) return status;
    if (!co_develop_ln2(out, B, length_ok ? outer.data() : nullptr, B, 3, 3, 1)) {
        show_news(qv::tr("Error in codevelop_ln2_at JHMAC"));
        return 4;
    }
    return 0;
}

bool jhmac_file_hash(longnumber& result, longnumber& key, wxString& path, int32_t bit_length, bool show,
                     int32_t skip) {
    if (bit_length <= 0) show_news(qv::tr("Bullshit error! \n negative bitlength of JH Hash required ?!?"));
    result.resize(bit_length == 256 ? 33 : 65, 0);
    std::string narrow;
    if (!file_frame::prepare(path, show, narrow)) return false;
    unsigned char mac[64];
    const int status = JHMAC(key, uint32_t(bit_length), narrow.c_str(), mac, skip, digest_read_block);
    if (!file_frame::report(static_cast<digest_status>(status), show, false) || status != 0) return false;
    file_frame::store(result, mac, std::size_t(bit_length / 8));
    qv::secure_wipe(mac, sizeof mac);
    return true;
}
