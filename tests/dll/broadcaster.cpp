// A stand-in export application that, as installers and many programs with windows do,
// sends a message to every top-level window and waits for each to answer, before it
// notes its argument and ends. Its host must keep answering sent messages while it
// waits for the program, or both wait for ever.
//   broadcaster.exe ARGUMENT     (environment BROADCAST_LOG: the file that gets one line per run)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const UINT message = RegisterWindowMessageA("salvenor test broadcast");
    SendMessageA(HWND_BROADCAST, message, 0, 0);
    const char* log = std::getenv("BROADCAST_LOG");
    if (log == nullptr) return 2;
    FILE* file = std::fopen(log, "ab");
    if (file == nullptr) return 2;
    std::fprintf(file, "answered: %s\n", argc > 1 ? argv[1] : "");
    std::fclose(file);
    return 0;
}
