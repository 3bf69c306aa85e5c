#pragma once

#include <QString>

#include <expected>
#include <utility>

// Failures that cross a module boundary. The codes mirror the platform error codes the rest of
// the program reasons about (a corrupt file, a write that failed, a cancelled panel), plus the
// three distinct decoding failures of keyed records.
enum class ErrorCode {
    fileReadCorrupt,       // the bytes are not a picture / package we can read
    fileReadNoSuchFile,    // nothing at the path
    fileReadNoPermission,  // exists but cannot be read
    fileReadUnknown,       // any other read failure
    fileWriteUnknown,      // an encoder or destination failed
    fileWriteNoPermission,
    fileWriteOutOfSpace,
    userCancelled,
    keyNotFound,           // a keyed record lacks a required key
    typeMismatch,          // a value has the wrong type
    dataCorrupted,         // a value has the right type but an impossible content
    unsupported,           // the operation cannot be done on this machine (e.g. no HEVC encoder)
    kolvaneRefused,        // the program's own refusal (domain "Kolvane", code 1), e.g. a read-only photo
};

QString rawValue(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::fileReadUnknown;
    QString message;  // user-facing, one or two plain sentences
    QString recoverySuggestion;  // what the user may do instead; empty when there is nothing to say

    static Error make(ErrorCode code, QString message = {}, QString recoverySuggestion = {});
    bool operator==(const Error &) const = default;
};

// A failure must be looked at: dropping a Result (a save or decode whose failure nobody sees)
// does not compile.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using Base = std::expected<T, Error>;
    using Base::Base;
    Result(const Base &other) : Base(other) {}
    Result(Base &&other) : Base(std::move(other)) {}
};

// Shorthand for returning a failure from a function whose result is Result<T>.
inline std::unexpected<Error> fail(ErrorCode code, QString message = {})
{
    return std::unexpected<Error>(Error::make(code, std::move(message)));
}
inline std::unexpected<Error> fail(Error error)
{
    return std::unexpected<Error>(std::move(error));
}
