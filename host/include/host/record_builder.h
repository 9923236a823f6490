// Builds the host records byte for byte at the offsets of the binary interface,
// from the key=value arguments of a script line. Bytes the plug-in does not
// read are poisoned (0xA5), so that a read of them shows.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/script_text.h"

struct RecordDefaults {
    std::string settingsPath;
    void* ownerWindow;
    void* listBox;
};

struct BuiltRecord {
    std::vector<uint8_t> bytes;
    std::deque<std::vector<char>> texts;  // the texts the pointer fields point to
    bool null = false;                    // record=null: the entry point gets a null pointer
    const void* Pointer() const { return null ? nullptr : bytes.data(); }
};

// `kind` is appopen, appsetup, display, btcvalidate, abort, startbtc, startdoc,
// xferimg, enddoc, endbtc or generic. Returns false with `error` for an unknown
// key, a bad value or a badly formed index field entry.
bool BuildRecord(const std::string& kind, const std::vector<Token>& arguments, const RecordDefaults& defaults,
                 BuiltRecord* record, std::string* error);

// The record kind of an event code (0 to 6); generic for the others.
std::string RecordKindOfCode(uint32_t code);
