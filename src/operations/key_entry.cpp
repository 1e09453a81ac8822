/*
 * Checks the id and holder's name typed for a key and builds the id's suffix from the public
 * point. The checks run on the joined form, the one that is stored; the suffix functions compare
 * and replace the id's last five characters, the length of a full suffix.
 */
#include "key_entry.h"

#include "curve.h"
#include "key_stores.h"
#include "messages.h"

const char* const new_key_id_prefix = "ID?";
const char* const new_key_name = "NAME?";

wxString joined_field(const wxString& text) {
    wxString out(text);
    out.Replace(" ", "_");
    return out;
}

key_entry check_key_entry(const wxString& id, const wxString& name) {
    if (id.empty() || name.empty()) return key_entry::empty;
    // The id is tested by its beginning, because a suffix may follow the placeholder ("ID?-3fa2").
    if (id.StartsWith(qv::tr(new_key_id_prefix))) return key_entry::default_id;
    if (name == qv::tr(new_key_name)) return key_entry::default_name;
    if (!key_field_ok(joined_field(id)) || !key_field_ok(joined_field(name))) return key_entry::unusable;
    return key_entry::ok;
}

wxString key_id_suffix(const ell_point& A) {
    longnumber x(A.x), y(A.y);
    wxString xh, yh;
    x.to_hex(xh, 0);
    y.to_hex(yh, 0);
    return qv::tr("-") + xh.Left(2) + yh.Left(2);
}

bool id_has_suffix(const wxString& id, const wxString& suffix) {
    return id.Right(5) == suffix;
}

wxString id_with_suffix(const wxString& id, const wxString& suffix) {
    const wxString tail = id.Right(5);
    wxString out(id);
    // For example "ann-12ab" with "-34cd" gives "ann-34cd", while "ann" gives "ann-34cd" by
    // appending.
    if (!tail.empty() && tail[0] == '-')
        out.Replace(tail, suffix);
    else
        out += suffix;
    return out;
}
