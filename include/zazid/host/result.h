// A value or the reason it could not be made. Factories of the reading API
// return one, so a caller never holds a half-built object and every failure
// carries a code a program can act on, a message a person can read and, where
// the fault lies in the file, its offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zazid::host {

// The reasons the host knows, each with the short name reports use. A new
// reason is one line here.
#define ZAZID_HOST_ERROR_CODES(X)                                          \
    X(Unspecified, "unspecified")                                          \
    X(NoSuchFile, "no-such-file")                                          \
    X(NotReadable, "not-readable")                                         \
    X(NotRegularFile, "not-regular-file")                                  \
    X(ChangedWhileRead, "changed-while-read")                              \
    X(UnknownEncoding, "unknown-encoding")                                 \
    X(NotADatabase, "not-a-database")                                      \
    X(Truncated, "truncated")                                              \
    X(NoFields, "no-fields")                                               \
    X(BadBlockSize, "bad-block-size")                                      \
    X(ChainLoops, "chain-loops")                                           \
    X(TooManyFields, "too-many-fields")                                    \
    X(TooManyDataBlocks, "too-many-data-blocks")                           \
    X(TooLargeForFilter, "too-large-for-filter")                           \
    X(FilterRefused, "filter-refused")                                     \
    X(FilterOutOfMemory, "filter-out-of-memory")                           \
    X(FilterNotLoadable, "filter-not-loadable")                            \
    X(NotAFilter, "not-a-filter")                                          \
    X(Usage, "usage")                                                      \
    X(CannotWrite, "cannot-write")                                         \
    X(OutputTooLarge, "output-too-large")                                  \
    X(DigestsUnavailable, "digests-unavailable")                           \
    X(ModuleNotLoadable, "module-not-loadable")

enum class ErrorCode {
#define ZAZID_HOST_ERROR_ENUMERATOR(code, name) code,
    ZAZID_HOST_ERROR_CODES(ZAZID_HOST_ERROR_ENUMERATOR)
#undef ZAZID_HOST_ERROR_ENUMERATOR
};

// The short name of a code, e.g. "truncated".
constexpr std::string_view ErrorCodeName(ErrorCode code) {
    switch (code) {
#define ZAZID_HOST_ERROR_NAME(enumerator, name) \
    case ErrorCode::enumerator:                 \
        return name;
        ZAZID_HOST_ERROR_CODES(ZAZID_HOST_ERROR_NAME)
#undef ZAZID_HOST_ERROR_NAME
    }
    return "unknown";
}

struct Error {
    Error(ErrorCode reason, std::string text, std::optional<uint64_t> where = std::nullopt)
        : code(reason), message(std::move(text)), offset(where) {}

    // The same failure, its message preceded by "context: " (a file name).
    // The context and the message before it was added are kept apart too,
    // so a caller that names the file itself can say why without it.
    Error within(std::string_view context) const {
        Error wider = *this;
        wider.subject = std::string(context);
        wider.detail = message;
        wider.message = wider.subject + ": " + message;
        return wider;
    }

    // The message without its subject when the subject is `name`: what a
    // line that starts with the name itself says after it.
    const std::string &messageAfter(std::string_view name) const {
        return subject == name && !subject.empty() ? detail : message;
    }

    ErrorCode code = ErrorCode::Unspecified;
    std::string message;  // as a person reads it, the subject first when there is one
    // Where in the file the fault lies, when it lies in the file.
    std::optional<uint64_t> offset;
    // What the failure is about (a file's name) when within() added it to
    // the message, and the message as it was before.
    std::string subject;
    std::string detail;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() { return std::get<0>(state_); }
    const T &value() const { return std::get<0>(state_); }
    T &operator*() { return value(); }
    const T &operator*() const { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const Error &error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Success with nothing to give, or the reason of the failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace zazid::host
