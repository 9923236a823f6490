/*
 * Makes and verifies a small note near the start of a file that records the offset or number
 * `last` under a checksum. MakeNoteFields produces the two fields that ReadNote later takes from
 * bytes 16 and 20.
 */
#include "component/tiff_note.h"

#include <cstring>

namespace {

// 32-bit FNV-1a: enough that a foreign file cannot match a note by accident.
uint32_t Fnv(uint32_t hash, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

}  // namespace

bool HasNoteMagic(const uint8_t* head) {
    return std::memcmp(head + kNoteAt, kNoteMagic, sizeof kNoteMagic) == 0;
}

// The file size is hashed but not stored, so a note stops matching once the file's length or its
// first 8 bytes change.
uint32_t NoteCheck(const uint8_t* head, ByteOrder order, uint32_t last, uint32_t size) {
    uint8_t fields[8];
    Put32(fields, last, order);
    Put32(fields + 4, size, order);
    uint32_t hash = Fnv(2166136261u, head, 8);
    hash = Fnv(hash, kNoteMagic, sizeof kNoteMagic);
    return Fnv(hash, fields, sizeof fields);
}

bool ReadNote(const uint8_t* head, ByteOrder order, uint32_t size, uint32_t& last) {
    // A first directory that starts before the note's end would overlap it, so such a file has no
    // note.
    if (size < kNoteEnd || !HasNoteMagic(head) || Get32(head + 4, order) < kNoteEnd) return false;
    uint32_t noted = Get32(head + 16, order);
    if (Get32(head + 20, order) != NoteCheck(head, order, noted, size)) return false;
    last = noted;
    return true;
}

void MakeNoteFields(const uint8_t* head, ByteOrder order, uint32_t last, uint32_t size, uint8_t* fields) {
    Put32(fields, last, order);
    Put32(fields + 4, NoteCheck(head, order, last, size), order);
}
