/*
 * Turns error codes into text and builds Error values with them. One switch gives the code's own
 * name, the other a sentence for the user, and Error::make falls back on the second when its
 * caller passes no message. The short form of fail() goes through make too, so
 * fail(ErrorCode::userCancelled) carries “The operation was cancelled.”
 */
#include "platform/Result.h"

QString rawValue(ErrorCode code)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a code is added.
    switch (code) {
    case ErrorCode::fileReadCorrupt: return QStringLiteral("fileReadCorrupt");
    case ErrorCode::fileReadNoSuchFile: return QStringLiteral("fileReadNoSuchFile");
    case ErrorCode::fileReadNoPermission: return QStringLiteral("fileReadNoPermission");
    case ErrorCode::fileReadUnknown: return QStringLiteral("fileReadUnknown");
    case ErrorCode::fileWriteUnknown: return QStringLiteral("fileWriteUnknown");
    case ErrorCode::fileWriteNoPermission: return QStringLiteral("fileWriteNoPermission");
    case ErrorCode::fileWriteOutOfSpace: return QStringLiteral("fileWriteOutOfSpace");
    case ErrorCode::userCancelled: return QStringLiteral("userCancelled");
    case ErrorCode::keyNotFound: return QStringLiteral("keyNotFound");
    case ErrorCode::typeMismatch: return QStringLiteral("typeMismatch");
    case ErrorCode::dataCorrupted: return QStringLiteral("dataCorrupted");
    case ErrorCode::unsupported: return QStringLiteral("unsupported");
    case ErrorCode::kolvaneRefused: return QStringLiteral("kolvaneRefused");
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the result
    // is then an empty string.
    return {};
}

static QString defaultMessage(ErrorCode code)
{
    // A new code needs a sentence here as well as a name in rawValue; without one, make would
    // leave its message empty.
    switch (code) {
    case ErrorCode::fileReadCorrupt:
        return QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
    case ErrorCode::fileReadNoSuchFile:
        return QStringLiteral("The file couldn’t be opened because there is no such file.");
    case ErrorCode::fileReadNoPermission:
        return QStringLiteral("The file couldn’t be opened because you don’t have permission to view it.");
    case ErrorCode::fileReadUnknown:
        return QStringLiteral("The file couldn’t be opened.");
    case ErrorCode::fileWriteUnknown:
        return QStringLiteral("The file couldn’t be saved.");
    case ErrorCode::fileWriteNoPermission:
        return QStringLiteral("The file couldn’t be saved because you don’t have permission.");
    case ErrorCode::fileWriteOutOfSpace:
        return QStringLiteral("The file couldn’t be saved because there isn’t enough space.");
    case ErrorCode::userCancelled:
        return QStringLiteral("The operation was cancelled.");
    case ErrorCode::keyNotFound:
        return QStringLiteral("The data couldn’t be read because it is missing.");
    case ErrorCode::typeMismatch:
        return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
    // Same sentence as typeMismatch: the user sees no difference, so callers must tell the two
    // apart by code.
    case ErrorCode::dataCorrupted:
        return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
    case ErrorCode::unsupported:
        return QStringLiteral("This operation isn’t available on this computer.");
    case ErrorCode::kolvaneRefused:
        return QStringLiteral("Kolvane can’t do this.");
    }
    return {};
}

Error Error::make(ErrorCode code, QString message, QString recoverySuggestion)
{
    // Only an empty message is replaced; any other text, even a single space, is kept as given.
    // The recovery suggestion gets no default.
    if (message.isEmpty())
        message = defaultMessage(code);
    // The values follow the field order of Error. Both texts are QString, so swapping those fields
    // would still compile but exchange them.
    return Error{code, std::move(message), std::move(recoverySuggestion)};
}
