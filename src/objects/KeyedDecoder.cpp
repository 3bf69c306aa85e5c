/*
 * Turns the entries of one property-list dictionary into typed values and holds on to the first
 * failure. Typed reads fetch their entry through value(), which gives null as soon as an error is
 * stored, so later reads fall through without touching it. The plain reads are layers over the
 * optional ones: they report an absent key first, then leave the conversion to the optional read,
 * and uuid() builds on string() in the same way. After a failure callers get default values, so a
 * result counts only once the error has been checked.
 */
#include "objects/KeyedDecoder.h"

namespace {

bool isHexDigit(QChar c)
{
    // Plain ASCII ranges, since QChar::isDigit() would also accept the digits of other scripts.
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the plain 36-character form: QUuid::fromString also takes braces and other spellings.
bool isCanonicalUuidForm(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Groups of 8-4-4-4-12 digits put the hyphens at 8, 13, 18 and 23: 32 digits and 4 hyphens
        // make the 36 characters. A hyphen anywhere else fails as a non-digit.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

// Keeps a pointer and no copy, so the dictionary must outlive the decoder.
KeyedDecoder::KeyedDecoder(const PlistDictionary &dictionary, QString codingPath)
    : m_dictionary(&dictionary), m_codingPath(std::move(codingPath))
{
}

bool KeyedDecoder::contains(const QString &key) const
{
    return m_dictionary->contains(key);
}

QString KeyedDecoder::pathTo(const QString &key) const
{
    // With the path "font", key "size" gives "font.size"; at the root the path is empty and the
    // key stands alone.
    return m_codingPath.isEmpty() ? key : m_codingPath + u'.' + key;
}

void KeyedDecoder::adopt(const Error &error)
{
    // Errors of nested records also arrive here, with their path already complete, so they are
    // stored as they are.
    if (!m_error)
        m_error = error;
}

void KeyedDecoder::failMissing(const QString &key)
{
    adopt(Error::make(ErrorCode::keyNotFound,
                      QStringLiteral("The data couldn’t be read because the value for “%1” is missing.")
                          .arg(pathTo(key))));
}

void KeyedDecoder::failType(const QString &key, const char *expected)
{
    // Both texts go into one arg() call: a key that itself holds "%2" stays as it is, where two
    // chained calls would substitute into it.
    adopt(Error::make(ErrorCode::typeMismatch,
                      QStringLiteral("The data couldn’t be read because the value for “%1” isn’t %2.")
                          .arg(pathTo(key), QString::fromLatin1(expected))));
}

void KeyedDecoder::failCorrupted(const QString &key, const QString &what)
{
    adopt(Error::make(ErrorCode::dataCorrupted,
                      QStringLiteral("The data couldn’t be read because the value for “%1” isn’t valid: %2.")
                          .arg(pathTo(key), what)));
}

const PlistValue *KeyedDecoder::value(const QString &key, bool required)
{
    // Null therefore means either an absent key or an earlier failure, even when the key is
    // present. A caller that must tell them apart has to look at m_error.
    if (m_error)
        return nullptr;
    const PlistValue *found = m_dictionary->find(key);
    if (!found && required)
        failMissing(key);
    return found;
}

const PlistDictionary *KeyedDecoder::dictionary(const QString &key, bool required)
{
    const PlistValue *found = value(key, required);
    if (!found)
        return nullptr;
    // The pointer leads into the outer dictionary, so a nested decoder relies on that dictionary
    // staying alive too.
    const PlistDictionary *inner = found->toDictionary();
    if (!inner)
        failType(key, "a keyed record");
    return inner;
}

// Every typed read has one body: absent → none (and keyNotFound when required), present with
// another type → typeMismatch.
#define KOLVANE_TYPED_READ(Type, name, optionalName, toX, expected)                               \
    std::optional<Type> KeyedDecoder::optionalName(const QString &key)                            \
    {                                                                                              \
        const PlistValue *found = value(key, false);                                              \
        if (!found)                                                                                \
            return std::nullopt;                                                                   \
        std::optional<Type> result = found->toX();                                                \
        if (!result)                                                                               \
            failType(key, expected);                                                               \
        return cleaned(std::move(result));                                                         \
    }                                                                                              \
    Type KeyedDecoder::name(const QString &key)                                                    \
    {                                                                                              \
        if (!m_error && !m_dictionary->contains(key))                                              \
            failMissing(key);                                                                      \
        return optionalName(key).value_or(Type{});                                                 \
    }

namespace {

// Last step of the reads made by the macro; types without a specialisation pass through unchanged.
// Both templates must stay above the macro's uses, where the calls are compiled, though they may
// follow its definition.
template <typename T>
std::optional<T> cleaned(std::optional<T> value)
{
    return value;
}

// Texts never keep a NUL: the property-list writer refuses them, so a record holding one could
// be read but never written again.
template <>
std::optional<QString> cleaned(std::optional<QString> value)
{
    if (value)
        value->remove(QChar(u'\0'));
    return value;
}

} // namespace

KOLVANE_TYPED_READ(bool, boolean, optionalBoolean, toBoolean, "a Boolean")
KOLVANE_TYPED_READ(std::int64_t, integer, optionalInteger, toInteger, "an integer")
KOLVANE_TYPED_READ(double, real, optionalReal, toReal, "a number")
KOLVANE_TYPED_READ(QString, string, optionalString, toString, "a string")
KOLVANE_TYPED_READ(QByteArray, data, optionalData, toData, "data")

#undef KOLVANE_TYPED_READ

std::optional<QPointF> KeyedDecoder::optionalPoint(const QString &key)
{
    const PlistValue *found = value(key, false);
    if (!found)
        return std::nullopt;
    const PlistValue::Array *array = found->toArray();
    if (!array) {
        failType(key, "a point");
        return std::nullopt;
    }
    // An array of the wrong length is dataCorrupted, while a coordinate that isn't a number is
    // typeMismatch: [1, 2, 3] gives the first, ["1", 2] the second.
    if (array->size() != 2) {
        failCorrupted(key, QStringLiteral("a point has two coordinates"));
        return std::nullopt;
    }
    const std::optional<double> x = array->at(0).toReal();
    const std::optional<double> y = array->at(1).toReal();
    if (!x || !y) {
        failType(key, "a point");
        return std::nullopt;
    }
    return QPointF(*x, *y);
}

QPointF KeyedDecoder::point(const QString &key)
{
    // The absent key has to be reported before the optional read, which would take it for a
    // legitimate gap. That read then sees the stored error and the result is (0, 0).
    if (!m_error && !m_dictionary->contains(key))
        failMissing(key);
    return optionalPoint(key).value_or(QPointF());
}

QUuid KeyedDecoder::uuid(const QString &key)
{
    const QString text = string(key);
    // Without this return, the empty text left by a missing key would go on to the form check;
    // adopt() would drop the second error, but the work would be pointless.
    if (m_error)
        return {};
    // The form is checked first because fromString() reports bad text only as a null UUID, which
    // an all-zero but well-formed text gives as well.
    if (!isCanonicalUuidForm(text)) {
        failCorrupted(key, QStringLiteral("“%1” is not a UUID").arg(text));
        return {};
    }
    return QUuid::fromString(text);
}
