// The events of the batch entry point, once: X(enum name, code, script name, event,
// record, signature, resets first). The event is the host's name for it, which is
// also the plug-in's handler and the name in its "Invalid struture" message; the
// script name is the one that capture-host's scripts and record builder use (and
// the kind of the record it carries). `record` is the record's type and `signature`
// the one it must carry (NoRecord: none is read). `resets first`: the batch is reset
// before the record is looked at, so that an invalid one also clears the last batch.
// Code 5 is no event.
#pragma once

#include <cstdint>

#include "records/records.h"

// The record of an event that reads none.
struct NoRecord {};

#define BATCH_EVENTS(X) \
    X(EVENT_ABORT_BTC, 0, "abort", AbortBtc, NoRecord, 0, false) \
    X(EVENT_START_BTC, 1, "startbtc", StartBtc, StartBtcRec, kStartBtcSignature, true) \
    X(EVENT_START_DOC, 2, "startdoc", StartDoc, StartDocRec, kStartDocSignature, false) \
    X(EVENT_XFER_IMG, 3, "xferimg", XferImg, XferImgRec, kXferImgSignature, false) \
    X(EVENT_END_DOC, 4, "enddoc", EndDoc, EndDocRec, kEndDocSignature, false) \
    X(EVENT_END_BTC, 6, "endbtc", EndBtc, EndBtcRec, kEndBtcSignature, false)

#define BATCH_EVENT_CODE(name, code, text, event, record, signature, resets) name = code,
enum EventCode : uint32_t { BATCH_EVENTS(BATCH_EVENT_CODE) };
#undef BATCH_EVENT_CODE

struct EventName {
    uint32_t code;
    const char* name;
};

#define BATCH_EVENT_NAME(name, code, text, event, record, signature, resets) {code, text},
constexpr EventName kEventNames[] = {BATCH_EVENTS(BATCH_EVENT_NAME)};
#undef BATCH_EVENT_NAME

// The name of an event's code; nullptr for a code without an event.
constexpr const char* NameOfEvent(uint32_t code) {
    for (const EventName& event : kEventNames)
        if (event.code == code) return event.name;
    return nullptr;
}
