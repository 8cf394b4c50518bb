// The helper's own decisions, in the process: which ports it asks for, how it reads the kernel's
// lockdown, what it tells the user, how it gathers a request that arrives in pieces, and the
// machine's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "HelperAccess.h"
#include "MachineLock.h"
#include "RequestStream.h"

namespace pallix::porthelper {
namespace {

// Records every request for access and every port access; reads give 0x1D.
struct FakePorts : PortIo {
    int requestAccess(unsigned long from, unsigned long count) override {
        log.push_back("ioperm " + std::to_string(from) + " " + std::to_string(count));
        return refusal;
    }
    std::uint8_t inb(std::uint16_t port) override {
        log.push_back("in " + std::to_string(port));
        return 0x1D;
    }
    void outb(std::uint16_t port, std::uint8_t value) override {
        log.push_back("out " + std::to_string(port) + " " + std::to_string(value));
    }
    int refusal = 0;
    std::vector<std::string> log;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Exactly the data port and the status port, nothing between them; a refusal of the first ends
// the asking.
TEST(HelperAccessTest, AsksForExactlyTheTwoPorts) {
    FakePorts granted;
    EXPECT_EQ(requestPorts(granted), 0);
    EXPECT_EQ(granted.log, (std::vector<std::string>{"ioperm 96 1", "ioperm 100 1"}));
    FakePorts refused;
    refused.refusal = EPERM;
    EXPECT_EQ(requestPorts(refused), EPERM);
    EXPECT_EQ(refused.log, std::vector<std::string>{"ioperm 96 1"});
}

TEST(HelperAccessTest, ReadsTheLockdownModeTheKernelMarks) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[none] integrity confidentiality\n", ""},
        {"none [integrity] confidentiality\n", "integrity"},
        {"none integrity [confidentiality]\n", "confidentiality"},
        {"", ""},                  // no such file: a kernel without lockdown
        {"none integrity\n", ""},  // nothing marked
        {"none [integrity", ""},   // cut off
    };
    for (const auto& [text, mode] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lockdownMode(text), mode);
    }
}

// Each refusal gets the remedy that can help it, and only that one.
TEST(HelperAccessTest, TheMessageOffersOnlyARemedyThatHelps) {
    struct Case {
        const char* name;
        Refusal refusal;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const std::vector<Case> cases{
        {"missing right",
         {EPERM, ""},
         {"(Operation not permitted)", "I/O ports 0x60 and 0x64", "pallix-port@.service",
          "sudo apt install --reinstall pallix-uploader", "PALLIX_PORT=simulator."},
         {"lockdown", "setcap", "adduser"}},
        {"missing right, refused for access", {EACCES, ""}, {"pallix-port@.service"}, {}},
        {"lockdown",
         {EPERM, "integrity"},
         {"the kernel's lockdown (mode integrity) forbids raw access to I/O ports",
          "root's too (Operation not permitted)", "Secure Boot", "no right can change it",
          "PALLIX_PORT=simulator."},
         {"sudo", "adduser"}},
        {"no port access in the system",
         {ENOSYS, ""},
         {"(Function not implemented)", "Run the uploader on the PC"},
         {"setcap", "adduser", "pallix-port@.service"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = noAccessMessage(c.refusal);
        for (const std::string& part : c.says) EXPECT_TRUE(contains(message, part)) << message;
        for (const std::string& part : c.never) EXPECT_FALSE(contains(message, part)) << message;
    }
}

// A request is served once whole, however the pipe cut it; bytes of a next request before the
// answer, and a request cut off by the end of the input, are refused.
TEST(RequestStreamTest, ServesARequestThatArrivesInPieces) {
    using K = Outcome::Kind;
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> reads;
        std::vector<std::string> results;  // per read: "wait", "answer", "refuse ..." or "end"
        std::vector<std::string> log;
    };
    const std::vector<Case> cases{
        {"whole", {{'w', 0x60, 0, 0xF3}}, {"answer"}, {"out 96 243"}},
        {"two and two", {{'w', 0x60}, {0, 0xF3}}, {"wait", "answer"}, {"out 96 243"}},
        {"byte by byte", {{'r'}, {0x64}, {0}, {0}}, {"wait", "wait", "wait", "answer"}, {"in 100"}},
        {"one after another",
         {{'r', 0x64, 0}, {0}, {'w'}, {0x60, 0, 0xF3}},
         {"wait", "answer", "wait", "answer"},
         {"in 100", "out 96 243"}},
        {"a piece of the next with the last of this one",
         {{'w', 0x60, 0}, {7, 'r'}},
         {"wait", "refuse oversized request of 5"},
         {}},
        {"cut off by the end", {{'w', 0x60}, {}}, {"wait", "refuse truncated request of 2"}, {}},
        {"the end between requests", {{'r', 0x64, 0, 0}, {}}, {"answer", "end"}, {"in 100"}},
        {"a refused port in pieces",
         {{'w', 0x61}, {0, 1}},
         {"wait", "refuse write to port 0x61"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePorts ports;
        RequestStream stream;
        LineExchange line(nullptr);
        std::vector<std::string> results;
        for (const auto& read : c.reads) {
            const std::optional<Outcome> outcome =
                stream.take(read.data(), read.size(), ports, line);
            if (!outcome)
                results.push_back("wait");
            else if (outcome->kind == K::Answer)
                results.push_back("answer");
            else if (outcome->kind == K::End)
                results.push_back("end");
            else
                results.push_back(outcome->reason);
        }
        ASSERT_EQ(results.size(), c.results.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (c.results[i].starts_with("refuse "))
                EXPECT_TRUE(contains(results[i], c.results[i].substr(7))) << results[i];
            else
                EXPECT_EQ(results[i], c.results[i]);
        }
        EXPECT_EQ(ports.log, c.log);
    }
}

// A lock file for one test, in a folder of its own.
struct TestLockFile {
    TestLockFile() {
        char pattern[] = "/tmp/pallix-lock-test-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        path = folder + "/pallix-port.lock";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    ~TestLockFile() {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
};

// One holder at a time, through the lock file where it is there, else through the name; the
// kernel tells a second one who holds it, and frees the lock when the holder lets go.
TEST(MachineLockTest, OneHolderAtATime) {
    const TestLockFile file;
    const std::string name = "pallix-port-lock-test-" + std::to_string(getpid());
    for (const std::string& path : {file.path, file.folder + "/missing"}) {
        SCOPED_TRACE(path);
        {
            const MachineLock first(openLockFile(path), name, std::chrono::milliseconds(0));
            ASSERT_TRUE(first.held());
            const MachineLock second(openLockFile(path), name, std::chrono::milliseconds(150));
            EXPECT_FALSE(second.held());
            EXPECT_EQ(second.error(), 0);
            ASSERT_TRUE(second.holder().has_value());
            EXPECT_EQ(second.holder()->pid, getpid());
            EXPECT_EQ(second.holder()->uid, geteuid());
            const std::string message = lockMessage(second);
            EXPECT_TRUE(contains(message,
                                 "The encoder is in use by another uploader (port "
                                 "service process " +
                                     std::to_string(getpid()) + "):"))
                << message;
            EXPECT_TRUE(contains(message, "Close the other uploader")) << message;
        }
        const MachineLock again(openLockFile(path), name, std::chrono::milliseconds(0));
        EXPECT_TRUE(again.held());
    }
    // The file and the name are separate locks, and another name is another lock.
    const MachineLock byFile(openLockFile(file.path), name, std::chrono::milliseconds(0));
    const MachineLock byName(openLockFile(""), name, std::chrono::milliseconds(0));
    const MachineLock other(openLockFile(""), name + "-other", std::chrono::milliseconds(0));
    EXPECT_TRUE(byFile.held() && byName.held() && other.held());
}

// A lock file that is there but cannot be used is an error that names it: the name is not taken
// in its place, since another helper may hold the file.
TEST(MachineLockTest, AnUnusableLockFileIsNotPassedOver) {
    const TestLockFile file;
    const std::string name = "pallix-port-lock-test-unusable-" + std::to_string(getpid());
    const std::string link = file.folder + "/link";
    ASSERT_EQ(symlink(file.path.c_str(), link.c_str()), 0);
    for (const std::string& path : {file.folder, link}) {
        SCOPED_TRACE(path);
        const MachineLock lock(openLockFile(path), name, std::chrono::milliseconds(0));
        EXPECT_FALSE(lock.held());
        EXPECT_NE(lock.error(), 0);
        EXPECT_EQ(lock.failedFile(), path);
        const std::string message = lockMessage(lock);
        EXPECT_TRUE(contains(message, "(" + path + ": ")) << message;
        const MachineLock byName(openLockFile(""), name, std::chrono::milliseconds(0));
        EXPECT_TRUE(byName.held()) << "the name stays free";
    }
    unlink(link.c_str());
}

// A service that holds the lock in a child process.
class ChildHolder {
public:
    ChildHolder(const std::string& path, const std::string& name) {
        int taken[2], release[2];
        if (pipe2(taken, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(taken[0]);
            close(release[1]);
            const MachineLock lock(openLockFile(path), name, std::chrono::milliseconds(0));
            const char held = lock.held() ? '+' : '-';
            if (write(taken[1], &held, 1) != 1) _exit(98);
            char end;
            while (read(release[0], &end, 1) > 0) {
            }
            _exit(0);
        }
        close(taken[1]);
        close(release[0]);
        release_ = release[1];
        char held = 0;
        held_ = pid_ > 0 && read(taken[0], &held, 1) == 1 && held == '+';
        close(taken[0]);
    }
    ~ChildHolder() {
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The message names the service process that holds the lock; a lock file refused to the service
// gets the command that makes it again for the service's account; another failure of the lock
// file names it, with no command that cannot help.
TEST(MachineLockTest, TheMessageNamesTheHolderOrWhatMendsTheLock) {
    const TestLockFile file;
    const std::string name = "pallix-port-lock-test-message-" + std::to_string(getpid());
    struct Case {
        const char* name;
        std::string path;  // the lock file, or empty for the name
        int refusal;       // the lock file's failure to open, or 0 where a holder holds the lock
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const std::vector<Case> cases{
        {"another service holds the lock file",
         file.path,
         0,
         {"The encoder is in use by another uploader (port service process ",
          "Close the other uploader"},
         {"tmpfiles"}},
        {"another service holds the name",
         "",
         0,
         {"The encoder is in use by another uploader (port service process "},
         {}},
        {"the lock file refused to the service",
         file.path,
         EACCES,
         {"(" + file.path + ": Permission denied).\n\n",
          "sudo systemd-tmpfiles --create pallix-port.conf mends it", "pallix-port@.service",
          "To try the uploader without an encoder"},
         {"setcap", "install the uploader again."}},
        {"the lock file a folder",
         file.folder,
         EISDIR,
         {"(" + file.folder + ": Is a directory)", "install the uploader again",
          "PALLIX_PORT=simulator."},
         {"setcap", "tmpfiles"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        if (c.refusal == 0) {
            const ChildHolder holder(c.path, name);
            ASSERT_TRUE(holder.held());
            const MachineLock second(openLockFile(c.path), name, std::chrono::milliseconds(0));
            ASSERT_FALSE(second.held());
            message = lockMessage(second);
            EXPECT_TRUE(contains(message, "process " + std::to_string(holder.pid()) + "):"))
                << message;
        } else {
            LockFile refused;
            refused.path = c.path;
            refused.error = c.refusal;
            message =
                lockMessage(MachineLock(std::move(refused), name, std::chrono::milliseconds(0)));
        }
        for (const std::string& part : c.says) EXPECT_TRUE(contains(message, part)) << message;
        for (const std::string& part : c.never) EXPECT_FALSE(contains(message, part)) << message;
    }
}

}  // namespace
}  // namespace pallix::porthelper
