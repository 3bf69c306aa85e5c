#pragma once

#include "platform/PlistValue.h"
#include "platform/Result.h"
#include "platform/EnumTable.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <optional>

class KeyedDecoder;

// A record that reads itself from a keyed container.
template <typename T>
concept KeyedDecodable = requires(KeyedDecoder &decoder) {
    { T::decode(decoder) } -> std::same_as<Result<T>>;
};

// Reads one record from a property-list dictionary. The first failure sticks: later reads give
// empty values and add nothing, and finish() returns that failure, so a record is read as a
// plain run of field reads in declaration order and either comes out whole or not at all.
// Failures are keyNotFound (a required key is missing), typeMismatch (a value of another type)
// and dataCorrupted (the right type but an impossible content, e.g. an unknown tool name);
// their messages name the key path, e.g. "font.size". Keys nobody reads are ignored.
class KeyedDecoder {
public:
    explicit KeyedDecoder(const PlistDictionary &dictionary, QString codingPath = {});

    bool contains(const QString &key) const;

    bool boolean(const QString &key);
    std::int64_t integer(const QString &key);  // only integers; a real is a type mismatch
    double real(const QString &key);           // reals, and integers as reals (24 reads as 24.0)
    QString string(const QString &key);
    QByteArray data(const QString &key);
    QPointF point(const QString &key);  // exactly two reals, x then y
    QUuid uuid(const QString &key);     // the 36-character form in either case; no braces

    // Absent key: none. Present with a wrong type or content: the failure, as for the plain read.
    std::optional<bool> optionalBoolean(const QString &key);
    std::optional<std::int64_t> optionalInteger(const QString &key);
    std::optional<double> optionalReal(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    std::optional<QByteArray> optionalData(const QString &key);
    std::optional<QPointF> optionalPoint(const QString &key);

    // An enumeration with text raw values; an unknown raw value is dataCorrupted.
    template <typename E>
        requires std::is_enum_v<E>
    std::optional<E> enumeration(const QString &key)
    {
        const QString text = string(key);
        return failed() ? std::nullopt : enumFrom<E>(key, text);
    }
    template <typename E>
        requires std::is_enum_v<E>
    std::optional<E> optionalEnumeration(const QString &key)
    {
        const std::optional<QString> text = optionalString(key);
        return (failed() || !text) ? std::nullopt : enumFrom<E>(key, *text);
    }

    // A nested record. On failure the nested error (with its longer key path) is this one's.
    template <KeyedDecodable T>
    std::optional<T> nested(const QString &key)
    {
        const PlistDictionary *inner = dictionary(key, true);
        return inner ? nestedFrom<T>(key, *inner) : std::nullopt;
    }
    template <KeyedDecodable T>
    std::optional<T> optionalNested(const QString &key)
    {
        const PlistDictionary *inner = dictionary(key, false);
        return inner ? nestedFrom<T>(key, *inner) : std::nullopt;
    }

    bool failed() const { return m_error.has_value(); }
    const std::optional<Error> &error() const { return m_error; }

    // Records a failure for `key` (the first one wins), for checks a record makes itself.
    void failCorrupted(const QString &key, const QString &what);

    // The record read, or the first failure.
    template <typename T>
    Result<T> finish(T &&value) const
    {
        if (m_error)
            return std::unexpected<Error>(*m_error);
        return std::forward<T>(value);
    }

    // Reads a whole record from a dictionary, or from a tree whose root must be a dictionary.
    template <KeyedDecodable T>
    static Result<T> decode(const PlistDictionary &dictionary)
    {
        KeyedDecoder decoder(dictionary);
        return T::decode(decoder);
    }
    template <KeyedDecodable T>
    static Result<T> decode(const PlistValue &root)
    {
        const PlistDictionary *dictionary = root.toDictionary();
        if (!dictionary)
            return fail(ErrorCode::typeMismatch,
                        QStringLiteral("The data couldn’t be read because it isn’t a keyed record."));
        return decode<T>(*dictionary);
    }

    QString pathTo(const QString &key) const;

private:
    const PlistValue *value(const QString &key, bool required);
    const PlistDictionary *dictionary(const QString &key, bool required);
    void failMissing(const QString &key);
    void failType(const QString &key, const char *expected);
    void adopt(const Error &error);

    template <typename E>
    std::optional<E> enumFrom(const QString &key, const QString &text)
    {
        std::optional<E> result = fromRawValue<E>(text);
        if (!result)
            failCorrupted(key, QStringLiteral("“%1” is not a known name").arg(text));
        return result;
    }
    template <typename T>
    std::optional<T> nestedFrom(const QString &key, const PlistDictionary &inner)
    {
        KeyedDecoder decoder(inner, pathTo(key));
        Result<T> result = T::decode(decoder);
        if (!result) {
            adopt(result.error());
            return std::nullopt;
        }
        return std::move(*result);
    }

    const PlistDictionary *m_dictionary;
    QString m_codingPath;
    std::optional<Error> m_error;
};
