#pragma once
// The app's only log: complete lines in a memory buffer that the error report
// carries and the tester can copy. Nothing goes to a console or a file.
//
// A line is level + ":" + "[hh:mm:ss-mmm]" + message, stamped with the app clock
// (Updater::totalTime, local time), so every line of one frame carries one stamp.
// The level operations turn each argument into text and join them with "|": null is
// "null", numbers and booleans by their usual text, a record "[object Object]" and a
// list "[object Array]" (their content goes in only as JSON text the caller made).
#include <concepts>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Log {
public:
    static constexpr const char* LEVEL_ERROR = "Error";
    static constexpr const char* LEVEL_WARNING = "Warning";
    static constexpr const char* LEVEL_INFO = "Info";
    static constexpr const char* LEVEL_DEBUG = "Debug";

    // Once the buffer holds bufferSize lines the oldest goes, so it keeps 399.
    static constexpr int bufferSize = 400;

    // Stands for a missing argument: written "undefined".
    struct Undefined {};
    static constexpr Undefined undefined{};

    // Every new line, as it is added.
    static Signal<const std::string&>& added();
    // Oldest first.
    static const std::deque<std::string>& buffer();

    // One line from a message taken as it is (converted to text).
    static void add(const std::string& message, const std::string& level = LEVEL_INFO);
    static void add(const char* message, const std::string& level = LEVEL_INFO);
    static void add(const Value& message, const std::string& level = LEVEL_INFO);
    // Appends a line that is already complete.
    static void addString(const std::string& line);

    template <class... A>
    static void debug(const A&... args) {
        add(join(args...), LEVEL_DEBUG);
    }
    template <class... A>
    static void info(const A&... args) {
        add(join(args...), LEVEL_INFO);
    }
    template <class... A>
    static void warning(const A&... args) {
        add(join(args...), LEVEL_WARNING);
    }
    template <class... A>
    static void error(const A&... args) {
        add(join(args...), LEVEL_ERROR);
    }

    // The buffered lines joined by "\n", no newline after the last.
    static std::string bufferToString();
    static void copyBufferToClipboard();

    // A copy of a value fit for the log: every text that holds a link ("://") loses its
    // query and fragment, which may carry a key or a token.
    static Value withoutLinkQueries(const Value& v);

    // Routes the platform's warnings and errors into this log (and what it kept so far).
    static void installPlatformSink();

    // An argument as the level operations write it.
    static std::string text(const Value& v);
    static std::string text(const std::string& s) { return s; }
    static std::string text(std::string_view s) { return std::string(s); }
    static std::string text(const char* s) { return s ? std::string(s) : std::string("null"); }
    static std::string text(char c) { return std::string(1, c); }
    static std::string text(bool b) { return b ? "true" : "false"; }
    static std::string text(std::nullptr_t) { return "null"; }
    static std::string text(Undefined) { return "undefined"; }
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
    static std::string text(T n) {
        return text(Value(n));
    }

private:
    template <class... A>
    static std::string join(const A&... args) {
        std::string out;
        bool first = true;
        ((out += (first ? "" : "|"), out += text(args), first = false), ...);
        return out;
    }
};

}  // namespace zolkavra
