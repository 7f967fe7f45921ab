// A file replaced whole: a signal that ends the process while the temporary file exists
// takes the temporary file with it and ends the process as the signal would have; a
// signal the process ignores changes nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "output.h"
#include "tableTest.h"
#include "targetFile.h"

namespace {

// A folder that cannot be opened gives an empty set. Because every name but the two dot entries is
// returned, a leftover temporary file shows up whatever it is called.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    if (dir != nullptr) {
        ::closedir(dir);
    }
    return names;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Folder {
public:
    Folder() {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. On
        // failure the path stays empty, which the signal test checks before it goes on.
        char pattern[] = "/tmp/roi-target-XXXXXX";
        path_ = ::mkdtemp(pattern) != nullptr ? pattern : "";
    }
    // rmdir removes only an empty folder, so the files go first.
    ~Folder() {
        for (const std::string& name : namesIn(path_)) {
            ::unlink((path_ + "/" + name).c_str());
        }
        ::rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct SignalRow {
    const char* name;
    int signal;
    bool ignored;              // the process ignores it (as under nohup)
    // With 10, the first 4 bytes fit, but the next 13 would make 17 and cross the limit.
    rlim_t fileSizeLimit = 0;  // > 0: the kernel raises it, at a file size limit this low
};

ROI_TABLE_TEST(SignalDuringWriteTest, SignalRow);

TEST_P(SignalDuringWriteTest, LeavesNoTemporaryFile) {
    const SignalRow& row = GetParam();
    if (std::getenv("ROI_UNDER_EMULATOR") != nullptr) {
        // qemu-user (7.2) hangs where a forked process raises a signal, whatever its action.
        GTEST_SKIP() << "the emulator hangs on a signal raised in a forked process";
    }
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.path() + "/picture.svg";
    // The stream is a temporary, closed at the end of this statement, so "earlier" is on disk
    // before the fork.
    ASSERT_TRUE(std::ofstream(path) << "earlier");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or a signal, so it never runs Folder's destructor, which
    // would delete the folder the parent still has to inspect.
    if (child == 0) {
        if (row.ignored) {
            ::signal(row.signal, SIG_IGN);
        }
        // No core file of the signals that leave one.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (row.fileSizeLimit > 0) {
            const rlimit size{row.fileSizeLimit, row.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0) {
                ::_exit(3);
            }
        }
        const std::string error = roicalc::writeFileWith(path, [&](int fd) {
            if (!roicalc::writeAll(fd, "half", 4)) {
                return errno;
            }
            // Raised between the two writes, when the temporary file holds only "half". The size
            // limit row raises nothing here: its signal comes from the second write.
            if (row.fileSizeLimit == 0) {
                ::raise(row.signal);
            }
            return roicalc::writeAll(fd, " and the rest", 13) ? 0 : errno;
        });
        ::_exit(error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (row.ignored) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(contentOf(path), "half and the rest");
    } else {
        // True only if the signal itself ended the child; a handler that cleaned up and then
        // called exit would fail here. An _exit(3) from the failed setrlimit prints as status 768
        // on Linux (3 * 256).
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), row.signal);
        EXPECT_EQ(contentOf(path), "earlier");
    }
    // Checked for both outcomes: after a replacement or a fatal signal, the picture is the only
    // file left.
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"picture.svg"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalDuringWriteTest,
    testing::Values(SignalRow{"Interrupt", SIGINT, false}, SignalRow{"Terminate", SIGTERM, false},
                    SignalRow{"HangUp", SIGHUP, false}, SignalRow{"HangUpIgnored", SIGHUP, true},
                    SignalRow{"Quit", SIGQUIT, false}, SignalRow{"Alarm", SIGALRM, false},
                    SignalRow{"FileSizeLimit", SIGXFSZ, false, 10}),
    [](const testing::TestParamInfo<SignalRow>& info) { return std::string(info.param.name); });

TEST(TargetFile, PutsBackTheEarlierHandlers) {
    Folder folder;
    struct sigaction before {};
    // A null new action only reads the current one, so the check itself changes nothing.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    EXPECT_EQ(roicalc::writeFile(folder.path() + "/a.svg", "x"), "");
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
