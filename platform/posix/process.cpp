// Starting a program from a Windows command line, waiting for it, its exit code.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "backend.h"
#include "platform/win32_values.h"
#include "rules/command_line.h"
#include "text/case_fold.h"

extern char** environ;

namespace {

enum HandleKind { HANDLE_PROCESS = 0x50524F43, HANDLE_THREAD = 0x54485244 };

struct PosixProcess {
    uint32_t kind;
    pid_t pid;
    int reaped;
    int status;
};

struct PosixThread {
    uint32_t kind;
};

bool IsProgram(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reaps the child if it has ended; `block` waits for it.
bool Reap(PosixProcess* process, bool block) {
    if (process->reaped) return true;
    for (;;) {
        pid_t r = ::waitpid(process->pid, &process->status, block ? 0 : WNOHANG);
        if (r == process->pid) {
            process->reaped = 1;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

// The program is the first token; a program path ending in ".exe" that is not
// there is also tried without the extension, so one settings file can name the
// stand-in programs of both builds.
int posix::createProcess(char* commandLine, uint32_t /*flags: no console to detach from*/, ProcessInfo* info) {
    if (!commandLine || !info) return 0;
    info->process = nullptr;
    info->thread = nullptr;
    std::vector<std::string> tokens = SplitCommandLine(commandLine);
    if (tokens.empty() || tokens[0].empty()) return 0;
    std::string program = PosixMapPath(tokens[0].c_str());
    if (!IsProgram(program)) {
        size_t n = program.size();
        std::string bare = n > 4 ? program.substr(0, n - 4) : "";
        std::string ext = n > 4 ? program.substr(n - 4) : "";
        for (char& c : ext) c = FoldLower(c);
        if (ext != ".exe" || !IsProgram(bare)) return 0;
        program = bare;
    }
    std::vector<char*> argv;
    for (std::string& token : tokens) argv.push_back(&token[0]);
    argv.push_back(nullptr);
    PosixProcess* process = new (std::nothrow) PosixProcess{HANDLE_PROCESS, 0, 0, 0};
    PosixThread* thread = new (std::nothrow) PosixThread{HANDLE_THREAD};
    if (!process || !thread) {
        delete process;
        delete thread;
        return 0;
    }
    pid_t pid;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        delete process;
        delete thread;
        return 0;
    }
    process->pid = pid;
    info->process = process;
    info->thread = thread;
    PosixHandleOpened();
    PosixHandleOpened();
    return 1;
}

int posix::waitProcess(void* handle) {
    PosixProcess* process = static_cast<PosixProcess*>(handle);
    if (!process || process->kind != HANDLE_PROCESS) return 0;
    return Reap(process, true) ? 1 : 0;
}

// A program still running reads as STILL_ACTIVE (259). An exit status of 255
// reads as 0xFFFFFFFF: a stand-in program's exit(-1) then gives what the same
// exit(-1) gives on the platform, where the exit code keeps all 32 bits. A
// program ended by a signal reads as 128 plus the signal number.
int posix::getExitCode(void* handle, uint32_t* code) {
    PosixProcess* process = static_cast<PosixProcess*>(handle);
    if (!process || process->kind != HANDLE_PROCESS || !code) return 0;
    if (!Reap(process, false)) {
        *code = kStillActive;
        return 1;
    }
    if (WIFEXITED(process->status)) {
        int status = WEXITSTATUS(process->status);
        *code = status == 255 ? 0xFFFFFFFFu : static_cast<uint32_t>(status);
    } else if (WIFSIGNALED(process->status)) {
        *code = 128u + static_cast<uint32_t>(WTERMSIG(process->status));
    } else {
        return 0;
    }
    return 1;
}

int posix::closeHandle(void* handle) {
    if (!handle) return 0;
    uint32_t kind = *static_cast<uint32_t*>(handle);
    if (kind == HANDLE_PROCESS) {
        PosixProcess* process = static_cast<PosixProcess*>(handle);
        Reap(process, false);  // no zombie when it has already ended
        process->kind = 0;
        delete process;
    } else if (kind == HANDLE_THREAD) {
        PosixThread* thread = static_cast<PosixThread*>(handle);
        thread->kind = 0;
        delete thread;
    } else {
        return 0;
    }
    PosixHandleClosed();
    return 1;
}
