#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace pallix::test {

// Records what the program asks of the shell and answers with the results the test sets; starts
// and opens nothing, unless the test hands it a real shell to pass every call on to.
class RecordingShell : public Shell {
public:
    struct Call {
        enum class Kind { Open, SetCurrentFolder, StartProgram };
        Kind kind;
        std::string target;  // the opened target, the folder, or the program file
        std::string workingFolder;

        friend bool operator==(const Call&, const Call&) = default;
        friend void PrintTo(const Call& call, std::ostream* os) {
            static constexpr const char* kKinds[] = {"open", "setCurrentFolder", "startProgram"};
            *os << kKinds[static_cast<int>(call.kind)] << "(\"" << call.target << '"';
            if (call.kind == Kind::StartProgram) *os << ", \"" << call.workingFolder << '"';
            *os << ')';
        }
    };

    ShellResult open(const std::string& target) override {
        calls.push_back({Call::Kind::Open, target, {}});
        return forwardTo ? forwardTo->open(target) : openResult;
    }
    ShellResult setCurrentFolder(const std::string& folder) override {
        calls.push_back({Call::Kind::SetCurrentFolder, folder, {}});
        return forwardTo ? forwardTo->setCurrentFolder(folder) : setCurrentFolderResult;
    }
    ShellResult startProgram(const std::string& file, const std::string& workingFolder) override {
        calls.push_back({Call::Kind::StartProgram, file, workingFolder});
        return forwardTo ? forwardTo->startProgram(file, workingFolder) : startProgramResult;
    }

    static Call opened(std::string target) { return {Call::Kind::Open, std::move(target), {}}; }
    static Call movedTo(std::string folder) {
        return {Call::Kind::SetCurrentFolder, std::move(folder), {}};
    }
    static Call started(std::string file, std::string workingFolder) {
        return {Call::Kind::StartProgram, std::move(file), std::move(workingFolder)};
    }

    std::vector<Call> calls;
    ShellResult openResult;
    ShellResult setCurrentFolderResult;
    ShellResult startProgramResult;
    Shell* forwardTo = nullptr;  // a real shell that carries the calls out
};

}  // namespace pallix::test
