// --com-apartment: the host's thread in a single-threaded apartment for the
// whole script, as a GUI host's thread usually is. The plug-in's own COM
// initialisation per side then only counts up and down on it, so at the end
// the apartment must still be there for the host to leave. (Whether it goes
// with the host's one CoUninitialize is not checked: Wine's input-method layer
// initialises COM on a thread when its first window opens and keeps that to
// the thread's end.)
#include <windows.h>
#include <objbase.h>

#include "host/host_backend.h"

namespace {
bool entered = false;

// True when the calling thread is in a single-threaded apartment.
bool InSingleThreadedApartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}
}  // namespace

bool HostEnterApartment(std::string* error) {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (result != S_OK) {
        if (SUCCEEDED(result)) CoUninitialize();
        *error = "the thread could not enter a single-threaded apartment";
        return false;
    }
    entered = true;
    return true;
}

bool HostLeaveApartment(std::string* error) {
    if (!entered) return true;
    entered = false;
    if (!InSingleThreadedApartment()) {
        *error = "the thread's apartment was gone before the host left it (one CoUninitialize too many)";
        return false;
    }
    CoUninitialize();
    return true;
}
