// The one table of the component's file calls. The file layer (component/file_layer.h)
// reaches the OS only through `g_fileCalls`, which each build's file layer fills
// (file_layer_posix.cpp, file_layer_win32.cpp); tests may replace single entries, so that
// every call can be made to fail where it is made, as the platform's table allows.
#pragma once

#include <cstddef>
#include <cstdint>

// One piece of memory of a gathered write.
struct LayerPiece {
    const void* bytes;
    size_t length;
};

enum class LayerOpenMode {
    Read,       // an existing file, read only
    Update,     // an existing file, read and write
    CreateNew,  // a new file, write only; fails when the name is taken
};

// The handle of no file.
constexpr intptr_t kLayerNoFile = -1;
// The most bytes that one transfer moves; the layer's loops carry on where one stopped.
constexpr size_t kLayerMostAtOnce = size_t(1) << 30;

// Whether a call gives its file back: a failed one still does, as a failed close still closes.
enum LayerCallKind { LAYER_CALL_USES = 0, LAYER_CALL_RELEASES = 1 };

// Every file call, once: X(result, name, (parameters), kind, failure), `failure` being what
// the call gives when it fails. The table, each build's table and the tests' fault injection
// are made from it. A transfer moves at most kLayerMostAtOnce bytes in one call of the OS
// and gives the bytes moved (fewer than asked when the OS stopped short), or -1.
#define FILE_LAYER_CALLS(X) \
    X(intptr_t, openFile, (const char* path, LayerOpenMode mode), LAYER_CALL_USES, kLayerNoFile) \
    /* 0 bytes read means the end of the file.                                                  */ \
    X(int64_t, readAt, (intptr_t file, uint64_t offset, void* buffer, size_t length), LAYER_CALL_USES, -1) \
    X(int64_t, writeAt, (intptr_t file, uint64_t offset, const void* buffer, size_t length), LAYER_CALL_USES, -1) \
    /* The pieces one after the other from `offset`, in as few calls of the OS as it allows.    */ \
    X(int64_t, writeGathered, (intptr_t file, uint64_t offset, const LayerPiece* pieces, size_t count), \
      LAYER_CALL_USES, -1) \
    /* The copy inside the OS: the bytes copied, 0 when the OS cannot copy between these files  */ \
    /* (then nothing was written), -1 on a failure.                                             */ \
    X(int64_t, copyInKernel, (intptr_t source, uint64_t from, intptr_t destination, uint64_t to, uint64_t length), \
      LAYER_CALL_USES, -1) \
    X(int, fileSize, (intptr_t file, uint64_t * size), LAYER_CALL_USES, 0) \
    X(int, setFileSize, (intptr_t file, uint64_t size), LAYER_CALL_USES, 0) \
    /* 1 when both are open on one file, whatever paths named them; 0 when not, or unknown.     */ \
    X(int, sameFile, (intptr_t file, intptr_t other), LAYER_CALL_USES, 0) \
    X(int, closeFile, (intptr_t file), LAYER_CALL_RELEASES, 0) \
    /* Gives an open file made with CreateNew the name `target` through its handle, replacing   */ \
    /* what the name held: 1 done; 0 not done, the name is tried; -1 not done as another        */ \
    /* program held the target past the wait, the name is tried once more without waiting.      */ \
    X(int, renameOpenFile, (intptr_t file, const char* target), LAYER_CALL_USES, 0) \
    /* Puts the file `from` in the place of `to` in one step; with `wait`, a target that       */ \
    /* another program holds is waited for about a second.                                      */ \
    X(int, replaceFile, (const char* from, const char* to, int wait), LAYER_CALL_USES, 0) \
    X(int, removeFile, (const char* path), LAYER_CALL_USES, 0)

#define FILE_LAYER_TABLE_ENTRY(result, name, parameters, kind, failure) result(*name) parameters;
struct FileLayerCalls {
    FILE_LAYER_CALLS(FILE_LAYER_TABLE_ENTRY)
};
#undef FILE_LAYER_TABLE_ENTRY

// Declares one function per call, for a build's file layer inside its namespace.
#define FILE_LAYER_DECLARE_CALL(result, name, parameters, kind, failure) result name parameters;
// One entry of a build's table, from the function of that name in `namespace layer_os`.
#define FILE_LAYER_TABLE_FUNCTION(result, name, parameters, kind, failure) &layer_os::name,

// The live table, and the build's own, from which it starts.
extern FileLayerCalls g_fileCalls;
extern const FileLayerCalls kDefaultFileCalls;
