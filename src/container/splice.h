// Joining two files into one, with or without a marker between them, and
// cutting a file again at a marker.
//
// Every output is written whole or not at all: the target is built in a
// temporary file beside it and renamed into place only after every read and
// write succeeded, so a full disk never leaves a half-joined file under the
// target's name. Paths are UTF-8.
#pragma once
#include <cstdint>
#include <string>

#include <wx/string.h>

// The pilot's bytes followed by the trailing file's bytes.
[[nodiscard]] bool join_files(const wxString& pilot, const wxString& trailing, const wxString& target);

// The pilot's bytes, the marker (UTF-8), `filler_count` random bytes from the
// program's pool, and the trailing file's bytes.
[[nodiscard]] bool splice_files(const wxString& pilot, const wxString& trailing, const wxString& target,
                                const wxString& marker, std::int32_t filler_count);

// Cuts `source` at the first occurrence of `marker`: the bytes before it go
// to the head, the bytes after it to the tail; head and tail are bare names
// placed in the source's folder. True only when the marker was found and both
// files were written whole. Without the marker the head holds the whole
// source, the tail is empty and the result is false.
[[nodiscard]] bool split_file(const wxString& source, const wxString& head_name, const wxString& tail_name,
                              const wxString& marker);

// As split_file, but the tail holds only the bytes after the first
// `restart` marker that follows the split marker.
[[nodiscard]] bool split_file_restart(const wxString& source, const wxString& head_name,
                                      const wxString& tail_name, const wxString& marker,
                                      const wxString& restart);

// How a signed compound (signature text, split mark, document) was cut.
enum class [[nodiscard]] compound_cut {
    at_signature_end,  // the signature ends at the end mark, which stands before the first split mark
    at_split_mark,     // an older compound: the signature is everything before the first split mark
    no_split_mark,     // not a compound: nothing written
    failed,            // a read or write error, after its message: nothing written
};

// Cuts the compound `source` into `head` (the signature) and `tail` (the
// document), full paths, each written whole or not at all. The document is
// every byte after the first split mark; the signature ends at the first
// end mark when that stands before the first split mark, else at the split
// mark. Only the writer's own marks can come first: the document may hold
// either mark anywhere, and an older signature holds no end mark.
compound_cut split_compound(const std::string& source, const std::string& head, const std::string& tail,
                            const wxString& signature_end, const wxString& split_mark);

// The offset just past the first `delimiter` in the file, sought while its
// start lies at or below `limit`.
[[nodiscard]] bool seek_delimiter(const wxString& path, const wxString& delimiter, std::uint32_t& position,
                                  std::uint32_t limit);

// The offset just past the first `terminator` that begins before `limit`.
// `out` is written only when it is found.
[[nodiscard]] bool find_terminator(const wxString& path, const wxString& terminator, std::int32_t& out,
                                   std::uint32_t limit);
