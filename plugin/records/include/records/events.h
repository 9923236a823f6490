// The events of the batch entry point: the one list of their codes, and the
// names that capture-host's scripts and record builder use for them (each
// event's name is also the kind of the record it carries). Code 5 is no event.
#pragma once

#include <cstdint>

#define BATCH_EVENTS(X) \
    X(EVENT_ABORT_BTC, 0, "abort") \
    X(EVENT_START_BTC, 1, "startbtc") \
    X(EVENT_START_DOC, 2, "startdoc") \
    X(EVENT_XFER_IMG, 3, "xferimg") \
    X(EVENT_END_DOC, 4, "enddoc") \
    X(EVENT_END_BTC, 6, "endbtc")

#define BATCH_EVENT_CODE(name, code, text) name = code,
enum EventCode : uint32_t { BATCH_EVENTS(BATCH_EVENT_CODE) };
#undef BATCH_EVENT_CODE

struct EventName {
    uint32_t code;
    const char* name;
};

#define BATCH_EVENT_NAME(name, code, text) {code, text},
constexpr EventName kEventNames[] = {BATCH_EVENTS(BATCH_EVENT_NAME)};
#undef BATCH_EVENT_NAME

// The name of an event's code; nullptr for a code without an event.
constexpr const char* NameOfEvent(uint32_t code) {
    for (const EventName& event : kEventNames)
        if (event.code == code) return event.name;
    return nullptr;
}
