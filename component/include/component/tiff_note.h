// The note that documents begun here keep right after the TIFF header, bytes 8 to 23:
// "MTIFLAST", the offset of the last directory, and a check value over the header,
// the note and the file size that it goes with. TIFF readers never look at it.
#pragma once

#include <cstdint>

#include "component/tiff_bytes.h"

constexpr uint32_t kNoteAt = 8;
constexpr uint32_t kNoteEnd = 24;  // the first byte after the note: where a document's data begins
constexpr uint8_t kNoteMagic[8] = {'M', 'T', 'I', 'F', 'L', 'A', 'S', 'T'};

// True when `head` (the file's first kNoteEnd bytes) carries the magic.
bool HasNoteMagic(const uint8_t* head);

// The check value of a note naming `last` in a file of `size` bytes whose header is the
// first 8 bytes of `head`. Any change to the header, the offset or the size changes it.
uint32_t NoteCheck(const uint8_t* head, ByteOrder order, uint32_t last, uint32_t size);

// The last directory named by the note of `head`, when the note is there, its check value
// matches a file of `size` bytes, and the first directory lies past the note.
bool ReadNote(const uint8_t* head, ByteOrder order, uint32_t size, uint32_t& last);

// Fills the 8 bytes that follow the magic (written at offset 16) for `last` and `size`.
void MakeNoteFields(const uint8_t* head, ByteOrder order, uint32_t last, uint32_t size, uint8_t* fields);
