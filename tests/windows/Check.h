#pragma once

// A small test harness for the cross-built tests (GoogleTest is not built for mingw-w64 here).
//
//   TEST(Name) { ... }          a test; the program runs them all, or those whose names contain
//                               the first argument
//   CHECK(condition)            a failed condition is reported and the test goes on
//   CHECK_EQ(actual, expected)  reports both values when they differ
//   REQUIRE(condition)          ends the test when the condition fails
//   Case label("...")           names the current row of a table in failure reports
//
// main() is check::runAll(argc, argv); it returns non-zero when any test failed.

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace check {

struct Test {
    const char* name;
    void (*body)();
};

struct State {
    std::vector<Test> tests;
    std::vector<std::string> cases;  // the rows being tested, outermost first
    int failures = 0;                // of the running test
};

inline State& state() {
    static State instance;
    return instance;
}

struct Register {
    Register(const char* name, void (*body)()) { state().tests.push_back({name, body}); }
};

// Ends a test whose REQUIRE failed.
struct Abort {};

// Names a row of a table while it is alive.
class Case {
public:
    explicit Case(std::string label) { state().cases.push_back(std::move(label)); }
    ~Case() { state().cases.pop_back(); }
    Case(const Case&) = delete;
    Case& operator=(const Case&) = delete;
};

template <typename T>
std::string show(const T& value) {
    std::ostringstream out;
    if constexpr (std::is_convertible_v<const T&, std::string>) {
        out << '"';
        for (const char c : std::string(value)) {
            if (c == '\n')
                out << "\\n";
            else if (c == '\r')
                out << "\\r";
            else if (c == '\0')
                out << "\\0";
            else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
                out << "\\x" << std::hex << (static_cast<unsigned>(c) & 0xFF) << std::dec;
            else
                out << c;
        }
        out << '"';
    } else if constexpr (std::is_same_v<T, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
        out << static_cast<int>(value);
    } else if constexpr (requires {
                             value.begin();
                             value.end();
                         }) {
        out << '{';
        bool first = true;
        for (const auto& item : value) {
            out << (first ? "" : ", ") << show(item);
            first = false;
        }
        out << '}';
    } else {
        out << value;
    }
    return out.str();
}

inline void fail(const char* file, int line, const std::string& what) {
    ++state().failures;
    std::printf("%s:%d: failed: %s\n", file, line, what.c_str());
    for (const std::string& label : state().cases) std::printf("    in case: %s\n", label.c_str());
}

inline bool expect(bool condition, const char* text, const char* file, int line) {
    if (!condition) fail(file, line, text);
    return condition;
}

template <typename A, typename B>
bool expectEq(const A& actual, const B& expected, const char* actualText, const char* expectedText,
              const char* file, int line) {
    if (actual == expected) return true;
    fail(file, line,
         std::string(actualText) + " == " + expectedText + "\n    actual:   " + show(actual) +
             "\n    expected: " + show(expected));
    return false;
}

inline int runAll(int argc, char** argv) {
    const std::string filter = argc > 1 ? argv[1] : "";
    std::vector<std::string> failed;
    bool ran = false;
    for (const Test& test : state().tests) {
        if (!filter.empty() && std::string(test.name).find(filter) == std::string::npos) continue;
        ran = true;
        state().failures = 0;
        state().cases.clear();
        try {
            test.body();
        } catch (const Abort&) {
        } catch (const std::exception& error) {
            fail(test.name, 0, std::string("exception: ") + error.what());
        }
        std::printf("[%s] %s\n", state().failures == 0 ? "  OK  " : "FAILED", test.name);
        std::fflush(stdout);
        if (state().failures != 0) failed.push_back(test.name);
    }
    if (!ran) std::printf("No test's name contains \"%s\".\n", filter.c_str());
    for (const std::string& name : failed) std::printf("Failed: %s\n", name.c_str());
    return ran && failed.empty() ? 0 : 1;
}

}  // namespace check

#define TEST(name)                                               \
    static void name();                                          \
    static const check::Register name##_registered(#name, name); \
    static void name()

#define CHECK(condition) check::expect(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) \
    check::expectEq((actual), (expected), #actual, #expected, __FILE__, __LINE__)
#define REQUIRE(condition) (CHECK(condition) ? void() : throw check::Abort{})
