// The crash point's log, as the crash runner reads it back: one line per call that changes a
// file, "number operation path part|whole", the path whole however long it is.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component/file_calls.h"
#include "platform/platform.h"
#include "posix/posix_host.h"

namespace {

TEST(CrashPoint, LogsEveryCallWholeHoweverLongItsPath) {
    char pattern[] = "/tmp/crash-point-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern, log = folder + "/log";
    const std::vector<std::string> paths = {folder + "/a", folder + "/" + std::string(1300, 'x'),
                                            folder + "/" + std::string(4000, 'y')};
    const PlatformOps platform = g_platform;
    const FileLayerCalls files = g_fileCalls;
    ::unsetenv("SALVENOR_CRASH_AT");
    ::setenv("SALVENOR_CRASH_LOG", log.c_str(), 1);
    PosixArmCrashPoint();
    for (const std::string& path : paths) g_fileCalls.removeFile(path.c_str());
    g_platform = platform;
    g_fileCalls = files;
    ::unsetenv("SALVENOR_CRASH_LOG");

    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].size());
        const size_t space = lines[i].find(' ');
        ASSERT_NE(space, std::string::npos);
        EXPECT_EQ(lines[i].substr(space + 1), "component.removeFile " + paths[i] + " whole");
    }
    ::unlink(log.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace
