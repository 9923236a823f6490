// Whole batches played over the portable backend on a real folder while the k-th
// call of one platform operation fails, for every operation and every k up to the
// number of calls that the batch makes of it. Each run must leave no handle open,
// touch nothing outside the batch folder, and never pass a failure off as success.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "config/setup_ids.h"
#include "platform/platform.h"
#include "posix/posix_host.h"
#include "plugin/exports.h"
#include "records/events.h"
#include "records/records.h"
#include "records/state.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/index_lines.h"
#include "tests/unit/sheet_record.h"

namespace {

// What a failure of an operation must show in a message box, where the
// plug-in tells it; null for the others.
template <auto Member>
constexpr const char* kFailureMessage = nullptr;
// Sweep looks for these texts with a plain, case-sensitive search inside "caption: text", so a
// part of the message is enough, but its spelling must match the plug-in's exactly.
template <>
constexpr const char* kFailureMessage<&PlatformOps::writeFile> = "Write file failed";
template <>
constexpr const char* kFailureMessage<&PlatformOps::copyFileNoOverwrite> = "failed";
template <>
constexpr const char* kFailureMessage<&PlatformOps::deleteFile> = "Cannot delete file";
template <>
constexpr const char* kFailureMessage<&PlatformOps::createFolder> = "Create folder failed";
template <>
constexpr const char* kFailureMessage<&PlatformOps::removeFolder> = "Cannot remove directory";
template <>
constexpr const char* kFailureMessage<&PlatformOps::createProcess> = "Error CreateProcessEx";
// An exit code that cannot be read is told with the same text as a process that cannot be started.
template <>
constexpr const char* kFailureMessage<&PlatformOps::getExitCode> = "Error CreateProcessEx";
// The text stops inside the parenthesis on purpose of the search: whatever follows StartDoc in the
// box does not matter to the match.
template <>
constexpr const char* kFailureMessage<&PlatformOps::createImageProcess> =
    "Creation of ImageProcess Object Failed (ACARC, StartDoc";
template <>
constexpr const char* kFailureMessage<&PlatformOps::callImageProcess> = "multi-TIFF Failed";

// Every entry fails over the backend's own operation, cleanly or with the
// platform's partial effect of its failure (PartialFailure).
template <auto Member>
void InstallOverDefault(int k, bool partly) {
    // The wrapper goes over the entry of kDefaultPlatform and not over the current g_platform, so
    // arming an entry twice replaces the first wrapper instead of stacking a second one on it.
    // With k = 0 calls are counted and none fails.
    CountdownEntry<Member>::Arm(k, kDefaultPlatform.*Member, partly);
}

// One row per platform entry. The template arguments are gone here: install and calls reach the
// entry's own instance through plain pointers, which lets Sweep loop over operations of different
// signatures.
struct Operation {
    const char* name;
    void (*install)(int k, bool partly);
    int* calls;
    const char* message;  // a text that every failure of this operation must show, or null
    // True doubles the runs of this operation in Sweep: each k is played once failing cleanly and
    // once with the partial effect.
    bool hasPartialEffect;
};

// PLATFORM_OPERATIONS expands OP once per entry. Only the name is used here; the other parameters
// must stay because the list passes them.
#define OP(result, name, parameters, kind, failure) \
    {#name, &InstallOverDefault<&PlatformOps::name>, &CountdownEntry<&PlatformOps::name>::calls, \
     kFailureMessage<&PlatformOps::name>, PartialFailure<&PlatformOps::name>::exists},
const Operation kOperations[] = {PLATFORM_OPERATIONS(OP)};
#undef OP
// This counts the table in pointers, so it holds only while PlatformOps consists of function
// pointers and nothing else. An entry added to the struct but not to the list stops the build
// here.
static_assert(sizeof kOperations / sizeof kOperations[0] == sizeof(PlatformOps) / sizeof(void*),
              "every entry of the platform table is injected");

// At file scope because the answerers below are plain functions and cannot reach the fixture.
// AnswerBox appends, and Play empties the list before each step.
std::vector<std::string> boxes;
std::string chosenProgram;

// The user of the setup dialog: browses to the export program, then presses OK.
void DriveSetup(DialogHandle dialog) {
    // Browsing leads to AnswerOpenFile, which hands over chosenProgram; OK must come second so
    // that the dialog closes with that choice. SetUp chooses the program that the settings already
    // name.
    PosixDialogClick(dialog, ID_BROWSE);
    PosixDialogClick(dialog, ID_OK);
}
int AnswerOpenFile(OpenFileRequest* request) {
    // The path needs its NUL as well: a path of 259 characters fits a buffer of 260, one of 260
    // does not. A path that does not fit is answered with 0, as if the user had cancelled.
    if (chosenProgram.size() + 1 > request->fileSize) return 0;
    std::memcpy(request->file, chosenProgram.c_str(), chosenProgram.size() + 1);
    return 1;
}

int AnswerBox(const char* caption, const char* text, uint32_t) {
    boxes.push_back(std::string(caption) + ": " + text);
    return 1;  // OK; for Retry/Cancel this is "not Retry"
}

// A file that does not exist reads as an empty string, the same as an empty file. Sweep relies on
// this for index files that a failed or aborted batch never left behind.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and the
// next line can already read it or run it. Old contents are replaced.
void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Every entry below `folder` with its bytes, except `skip`.
void Snapshot(const std::string& folder, const std::string& skip, std::map<std::string, std::string>* out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        // The comparison is by spelling, so `skip` must be built as folder + "/" + name, as the
        // fixture builds its paths. A skipped folder is not entered, which leaves out everything
        // below it.
        if (path == skip) continue;
        struct stat st;
        // lstat, so that a symbolic link to a folder is not followed out of the tree.
        if (lstat(path.c_str(), &st) != 0) continue;
        // Folders are entered with a trailing slash and no bytes. This way an empty folder that
        // appears or vanishes is noticed, and so is a folder replaced by a file of the same name.
        if (S_ISDIR(st.st_mode)) {
            (*out)[path + "/"] = "";
            Snapshot(path, skip, out);
        } else {
            (*out)[path] = ReadAll(path);
        }
    }
    closedir(dir);
}

// With -f a missing path is no error, which Fresh needs when no batch folder was left. The single
// quotes hold as long as the path contains none itself. The ASSERT leaves only this helper, not
// its caller.
void RemoveTree(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    ASSERT_EQ(0, system(command.c_str()));
}

// `call` gives 1 when the step did its work, whatever the entry point itself returns, so that
// Sweep can judge the steps of a clean run alike. Steps that are not events are left out of the
// rule that a 0 needs a message.
struct Step {
    const char* what;
    std::function<int32_t()> call;
    bool isEvent = true;  // an OutputFormatProcess event
};

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into the array, so this cannot be a pointer to a literal.
        char pattern[] = "/tmp/salvenor-faults-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        out = root + "/out";
        batch = out + "/B1";
        ASSERT_EQ(0, mkdir(out.c_str(), 0755));
        // A neighbour of the batch folder. It serves as the taken name for BtcValidate, and its
        // note must still have the same bytes after every run.
        ASSERT_EQ(0, mkdir((out + "/KEEP").c_str(), 0755));
        WriteAll(out + "/KEEP/note.txt", "not the plug-in's");
        // The images are copied below root, so the batch reads the copies and the snapshot notices
        // if a run alters one of them.
        const std::string samples = SALVENOR_SOURCE_DIR "/samples/";
        for (const char* name : {"g4_a4_200dpi_p1.tif", "g4_a4_200dpi_p2.tif", "gray8_small.tif"})
            WriteAll(root + "/" + name, ReadAll(samples + name));
        exportProgram = root + "/export.sh";
        WriteAll(exportProgram, "#!/bin/sh\nexit 0\n");
        // The program must be executable, or the clean run could not start it and would not count
        // the process calls as successes.
        chmod(exportProgram.c_str(), 0755);
        settings = root + "/settings.ini";
        // The text that Fresh writes back before every run. Password is there to be left alone:
        // Sweep looks for that line, with its line ends, after each run.
        settingsText =
            "[OutputSPTIF]\r\nDocIndex=<1>\r\nImgIndex=<1>\r\nResetType=<2>\r\nLastImage=<4>\r\n"
            "[OutputSCP]\r\nExportApplication=<" +
            exportProgram + ">\r\nPassword=<kept>\r\n";
        chosenProgram = exportProgram;
        PosixSetMessageBoxAnswerer(&AnswerBox);
        PosixSetDialogDriver(&DriveSetup);
        PosixSetOpenFileAnswerer(&AnswerOpenFile);
    }
    void TearDown() override {
        // The wrappers sit in the global table, so they must not outlive the test, even one that
        // ended early. The answerers are global too and are taken back for the same reason.
        g_platform = kDefaultPlatform;
        PosixSetMessageBoxAnswerer(nullptr);
        PosixSetDialogDriver(nullptr);
        PosixSetOpenFileAnswerer(nullptr);
        ResetModuleState();
        RemoveTree(root);
    }

    // Before the batch: the setup dialog (browse, OK), the preview and a check of a
    // taken name. The batch: two documents, a duplex sheet, a simplex sheet, a sheet with only
    // its back side; then EndBtc, or AbortBtc after the first document.
    std::vector<Step> Batch(bool abort) {
        // The steps capture `this` and read the paths when they are called, not now. The list can
        // thus be played again and again, but only while the fixture lives.
        std::vector<Step> steps;
        steps.push_back({"AppOpen",
                         [this] {
                             AppOpenRec r{};
                             r.header = {kAppOpenSignature, 1};
                             r.settingsPath = settings.c_str();
                             return OutputFormatAppOpen(&r);
                         },
                         false});
        steps.push_back({"AppSetup",
                         [this] {
                             AppSetupRec r{};
                             r.header = {kAppSetupSignature, 1};
                             r.settingsPath = settings.c_str();
                             return OutputFormatAppSetup(&r);
                         },
                         false});
        // The preview's result is not used, so the step reports a fixed 1; its effects are judged
        // by the handle count and the snapshot.
        steps.push_back({"Display",
                         [this] {
                             DisplayRec r{};
                             r.header = {kDisplaySignature, 1};
                             r.outputRoot = out.c_str();
                             r.batchName = "B1";
                             OutputFormatDisplay(&r);
                             return 1;
                         },
                         false});
        steps.push_back({"BtcValidate",
                         [this] {
                             BtcValidateRec r{};
                             r.header = {kBtcValidateSignature, 1};
                             r.outputRoot = out.c_str();
                             r.batchName = "KEEP";
                             return 1 - OutputFormatBtcValidate(&r);  // taken: 0 from the plug-in
                         },
                         false});
        steps.push_back({"StartBtc", [this] {
                             StartBtcRec r{};
                             r.header = {kStartBtcSignature, 1};
                             r.outputRoot = out.c_str();
                             r.batchName = "B1";
                             r.settingsPath = settings.c_str();
                             r.exportNumber = 7;
                             return OutputFormatProcess(EVENT_START_BTC, &r);
                         }});
        auto startDoc = [] {
            StartDocRec r{};
            r.header = {kStartDocSignature, 1};
            return OutputFormatProcess(EVENT_START_DOC, &r);
        };
        // Side -1 stands for a side without an image, and its empty name is then of no interest.
        // The two path strings are made inside the inner function because the record gets their
        // c_str() pointers, which must stay valid until OutputFormatProcess returns.
        auto xfer = [this](int side0, const char* image0, int side1, const char* image1) {
            return [=] {
                std::string path0 = root + "/" + image0, path1 = root + "/" + image1;
                XferImgRec r = SheetRecord(side0, path0.c_str(), side1, path1.c_str());
                return OutputFormatProcess(EVENT_XFER_IMG, &r);
            };
        };
        auto endDoc = [] {
            EndDocRec r{};
            r.header = {kEndDocSignature, 1};
            // An octal escape takes at most three digits, so "\00002" is a NUL followed by "02".
            // The list is therefore "01Invoice", "02" and the empty entry, whose NUL is the one
            // that ends the literal. Writing "\002" instead would put a single byte of value 2
            // there.
            r.indexFields = "01Invoice\00002\0";
            return OutputFormatProcess(EVENT_END_DOC, &r);
        };
        steps.push_back({"StartDoc", startDoc});
        steps.push_back({"XferImg duplex", xfer(0, "g4_a4_200dpi_p1.tif", 1, "g4_a4_200dpi_p2.tif")});
        steps.push_back({"XferImg simplex", xfer(2, "gray8_small.tif", -1, "")});
        steps.push_back({"EndDoc", endDoc});
        // The abort comes after a whole document, so there are already files and index lines to
        // take back.
        if (abort) {
            steps.push_back({"AbortBtc", [] { return OutputFormatProcess(EVENT_ABORT_BTC, nullptr); }});
            return steps;
        }
        steps.push_back({"StartDoc", startDoc});
        steps.push_back({"XferImg back only", xfer(-1, "", 3, "g4_a4_200dpi_p2.tif")});
        steps.push_back({"EndDoc", endDoc});
        steps.push_back({"EndBtc", [] {
                             EndBtcRec r{};
                             r.header = {kEndBtcSignature, 1};
                             return OutputFormatProcess(EVENT_END_BTC, &r);
                         }});
        return steps;
    }

    // The three vectors run parallel to the steps: index i in each belongs to steps[i].
    struct Outcome {
        std::vector<int32_t> results;
        std::vector<std::vector<std::string>> boxes;  // per step
        std::vector<int> wasOpen;                     // the batch was Open when the step began
    };

    // A step that fails does not end the run. The later events still arrive, as they might from a
    // host, and must cope with a batch that is no longer open or never was.
    Outcome Play(const std::vector<Step>& steps) {
        Outcome outcome;
        for (const Step& step : steps) {
            boxes.clear();
            // Taken before the call, because the call itself may open or close the batch.
            outcome.wasOpen.push_back(BatchContext.state == BATCH_OPEN);
            outcome.results.push_back(step.call());
            outcome.boxes.push_back(boxes);
        }
        return outcome;
    }

    // Only the batch folder and the settings are put back, since these are what a run may change.
    // Anything else that a run damaged below root stays damaged and is reported. The platform
    // comes first, so that no armed wrapper is left; callers must install theirs after Fresh.
    void Fresh() {
        g_platform = kDefaultPlatform;
        ResetModuleState();
        RemoveTree(batch);
        WriteAll(settings, settingsText);
    }

    // Plays the batch clean, then once per operation and k.
    void Sweep(bool abort) {
        std::vector<Step> steps = Batch(abort);
        std::map<std::string, std::string> before;
        Fresh();
        Snapshot(root, batch, &before);
        // The settings file may change legitimately, so it is kept out of the comparison and
        // checked by itself in each run.
        before.erase(settings);

        // A clean run, counting the calls of every operation.
        for (const Operation& op : kOperations) op.install(0, false);
        Outcome clean = Play(steps);
        for (size_t i = 0; i < clean.results.size(); ++i)
            EXPECT_EQ(1, clean.results[i]) << steps[i].what << " of the clean run";
        // `counts` follows the order of kOperations and is read by index; `used` holds the same
        // numbers by name for the checks below.
        std::vector<int> counts;
        std::map<std::string, int> used;
        for (const Operation& op : kOperations) {
            counts.push_back(*op.calls);
            used[op.name] = *op.calls;
        }
        EXPECT_EQ(0, PosixOpenHandleCount());
        // The lines of the whole batch, for an aborted one too.
        if (abort) {
            // The aborted batch removes its own folder, so the lines to compare with come from a
            // complete batch. Fresh has put the plain platform back, and the counts were copied
            // above, so this extra run does not disturb them.
            Fresh();
            Play(Batch(false));
        }
        const std::string cleanIndex = ReadAll(batch + "/INDEX.DAT"), cleanImages = ReadAll(batch + "/IMAGES.DAT");
        EXPECT_FALSE(cleanIndex.empty() || cleanImages.empty()) << "the clean run writes both index files";
        // The sweep reaches every kind of work that the batch does.
        for (const char* name : {"getProfileString",   "formatMessage",
                                 "messageBox",         "openFile",
                                 "readFile",           "writeFile",
                                 "closeFile",          "copyFileNoOverwrite",
                                 "createFolder",       "pathKind",
                                 "createProcess",      "getExitCode",
                                 "closeHandle",        "addListBoxLine",
                                 "createImageProcess", "callImageProcess",
                                 "runDialog",          "setCheck",
                                 "getCheck",           "getItemText",
                                 "getOpenFileName",    "replaceProfileString"})
            EXPECT_GT(used[name], 0) << name << " is never called by the batch";
        // A name that is not in the table is inserted by [] with 0 and fails here as well, so a
        // renamed operation cannot slip through.
        if (abort) {
            for (const char* name : {"deleteFile", "removeFolder", "findFirst", "findNext", "findClose"})
                EXPECT_GT(used[name], 0) << name << " is never called by the aborted batch";
        }

        for (size_t o = 0; o < sizeof kOperations / sizeof kOperations[0]; ++o) {
            const Operation& op = kOperations[o];
            // With 3 calls and a partial effect there are 6 runs: 0 to 2 give k = 1, 2, 3 failing
            // cleanly, and 3 to 5 give the same k with the partial effect. An operation with no
            // calls gets no run, so the remainder is never taken by 0.
            for (int run = 0; run < (op.hasPartialEffect ? 2 : 1) * counts[o]; ++run) {
                const int k = run % counts[o] + 1;
                const bool partly = run >= counts[o];
                Fresh();
                // All entries are armed with 0 first and the chosen one afterwards; the other
                // order would wipe out its k. Exactly one operation fails in a run, at one call.
                for (const Operation& other : kOperations) other.install(0, false);
                op.install(k, partly);
                Outcome got = Play(steps);
                g_platform = kDefaultPlatform;
                std::string where = std::string(op.name) + " failing at call " + std::to_string(k) +
                                    (partly ? " with its partial effect" : "") + (abort ? " (aborted batch)" : "");

                EXPECT_EQ(0, PosixOpenHandleCount()) << where;
                ExpectLinesOfTheCleanRun(where, "INDEX.DAT", cleanIndex, ReadAll(batch + "/INDEX.DAT"));
                ExpectLinesOfTheCleanRun(where, "IMAGES.DAT", cleanImages, ReadAll(batch + "/IMAGES.DAT"));

                std::map<std::string, std::string> after;
                Snapshot(root, batch, &after);
                // If the file is gone, [] yields an empty string, and the search for the Password
                // line below fails with a proper report. The entry has to be erased again in
                // either case, because `before` has none.
                std::string settingsAfter = after[settings];
                after.erase(settings);
                EXPECT_EQ(before, after) << where << ": something outside the batch folder changed";
                // The dialog may store other choices when a control fails, but the
                // keys that the plug-in does not own stay as they were.
                EXPECT_NE(std::string::npos, settingsAfter.find("\r\nPassword=<kept>\r\n")) << where;

                bool shown = false;
                // When the box itself is what fails, AnswerBox may never see the text, so the
                // rules that ask for a message are waived for this operation.
                bool boxLost = std::string(op.name) == "messageBox";
                for (size_t i = 0; i < got.results.size(); ++i) {
                    if (!steps[i].isEvent) continue;
                    bool told = !got.boxes[i].empty();
                    shown = shown || told;
                    // A refusal of work that the batch should have done is always told.
                    bool startBtc = std::string(steps[i].what) == "StartBtc";
                    // An event that arrives while no batch is open may give 0 silently. StartBtc
                    // needs its own condition: it begins with no batch open, yet its refusal must
                    // be told.
                    if (got.results[i] == 0 && (got.wasOpen[i] || startBtc) && !told && !boxLost)
                        ADD_FAILURE() << where << ": " << steps[i].what << " gave 0 without a message";
                }
                // Asked only if the k-th call really took place. The text may be shown in any
                // step, including the ones before the batch.
                if (op.message && *op.calls >= k) {
                    bool found = false;
                    for (const auto& step : got.boxes)
                        for (const std::string& box : step) found = found || box.find(op.message) != std::string::npos;
                    EXPECT_TRUE(found) << where << ": expected a message with \"" << op.message << "\"";
                }
                // An abort that reported nothing claims success, so the folder must be gone. Once
                // some event has shown a message, a folder left behind is accepted.
                if (abort && !shown && !boxLost) {
                    struct stat st;
                    EXPECT_NE(0, lstat(batch.c_str(), &st)) << where << ": the aborted batch's folder stayed";
                }
            }
        }
    }

    // `batch` lies inside `out`, which lies inside `root`; the settings and the export program are
    // directly below root and so outside the batch folder that the snapshots skip.
    std::string root, out, batch, settings, settingsText, exportProgram;
};

TEST_F(FaultInjection, EveryOperationFailingAtEveryCallOfACompleteBatch) {
    Sweep(false);
}

// This variant also reaches the deleting and folder-listing operations, whose calls Sweep requires
// only when aborting.
TEST_F(FaultInjection, EveryOperationFailingAtEveryCallOfAnAbortedBatch) {
    Sweep(true);
}

}  // namespace
