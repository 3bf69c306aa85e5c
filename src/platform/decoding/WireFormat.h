#pragma once

// The byte form of the values the program and its decoder helpers exchange: little-endian
// fixed-size numbers, counted texts and lists, and structs carried field by field through
// their FieldList. Reading never trusts a count or a length: every read is checked against
// what is left, and a failed read poisons the reader.

#include <QByteArray>
#include <QList>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>

namespace Wire {

// The fields a struct carries, in order: specialise with `static auto of(T &value)` returning
// std::tie of every member. carried<T>() checks at compile time that none was left out.
template <typename T>
struct FieldList;

namespace detail {

struct AnyField {
    template <typename T>
    operator T() const;
};

template <typename T, typename... Seen>
constexpr std::size_t memberCount()
{
    if constexpr (requires { T{Seen{}..., AnyField{}}; })
        return memberCount<T, Seen..., AnyField>();
    else
        return sizeof...(Seen);
}

template <typename T>
concept HasFieldList = requires(T &value) { FieldList<T>::of(value); };

} // namespace detail

// A field added to an aggregate without adding it to its FieldList does not compile.
template <typename T>
constexpr bool carried()
{
    using Tied = decltype(FieldList<T>::of(std::declval<T &>()));
    return std::tuple_size_v<Tied> == detail::memberCount<T>();
}

class Writer {
public:
    void raw(const void *data, std::size_t size) { m_bytes.append(static_cast<const char *>(data), qsizetype(size)); }

    template <typename T>
        requires std::is_arithmetic_v<T>
    void number(T value)
    {
        static_assert(std::endian::native == std::endian::little);
        raw(&value, sizeof value);
    }

    void bytes(const QByteArray &data)
    {
        number<quint64>(quint64(data.size()));
        raw(data.constData(), std::size_t(data.size()));
    }

    const QByteArray &data() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class Reader {
public:
    Reader(const char *data, std::size_t size) : m_data(data), m_left(size) {}
    explicit Reader(const QByteArray &data) : Reader(data.constData(), std::size_t(data.size())) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_left == 0; }
    std::size_t left() const { return m_left; }
    // Marks the input as unreadable: every later read fails too.
    void poison() { m_ok = false; }

    template <typename T>
        requires std::is_arithmetic_v<T>
    T number()
    {
        if constexpr (std::is_same_v<T, bool>) {
            // A byte, not a bool: any other value than 0 or 1 in a bool's place is undefined.
            unsigned char byte = 0;
            if (!take(&byte, 1))
                return false;
            if (byte > 1)
                poison();
            return byte == 1;
        } else {
            T value{};
            if (!take(&value, sizeof value))
                return T{};
            return value;
        }
    }

    QByteArray bytes()
    {
        const quint64 size = number<quint64>();
        if (!m_ok || size > m_left) {
            poison();
            return {};
        }
        QByteArray out(m_data, qsizetype(size));
        m_data += size;
        m_left -= size;
        return out;
    }

    // A count of elements that each take at least minimumSize bytes: larger counts than the
    // bytes left could hold are refused before anything is reserved for them.
    std::optional<quint32> count(std::size_t minimumSize)
    {
        const quint32 n = number<quint32>();
        if (!m_ok || (minimumSize && n > m_left / minimumSize)) {
            poison();
            return std::nullopt;
        }
        return n;
    }

private:
    bool take(void *out, std::size_t size)
    {
        if (!m_ok || size > m_left) {
            poison();
            return false;
        }
        std::memcpy(out, m_data, size);
        m_data += size;
        m_left -= size;
        return true;
    }

    const char *m_data;
    std::size_t m_left;
    bool m_ok = true;
};

// ---- Values every message uses; the message types add their own put/take overloads --------

template <typename T>
    requires std::is_arithmetic_v<T>
void put(Writer &out, T value)
{
    out.number(value);
}

template <typename T>
    requires std::is_arithmetic_v<T>
void take(Reader &in, T &value)
{
    value = in.number<T>();
}

template <typename E>
    requires std::is_enum_v<E>
void put(Writer &out, E value)
{
    out.number(std::underlying_type_t<E>(value));
}

inline void put(Writer &out, const QByteArray &value) { out.bytes(value); }
inline void take(Reader &in, QByteArray &value) { value = in.bytes(); }

inline void put(Writer &out, const QString &value) { out.bytes(value.toUtf8()); }
inline void take(Reader &in, QString &value) { value = QString::fromUtf8(in.bytes()); }

template <typename Context, typename T>
void put(Context &out, const std::optional<T> &value);
template <typename Context, typename T>
void take(Context &in, std::optional<T> &value);
template <typename Context, typename T>
void put(Context &out, const QList<T> &value);
template <typename Context, typename T>
void take(Context &in, QList<T> &value);

template <typename Context, typename T>
    requires detail::HasFieldList<T>
void put(Context &out, const T &value)
{
    static_assert(carried<T>(), "a field of this struct is missing from its FieldList");
    std::apply([&](const auto &...field) { (put(out, field), ...); }, FieldList<T>::of(const_cast<T &>(value)));
}

template <typename Context, typename T>
    requires detail::HasFieldList<T>
void take(Context &in, T &value)
{
    std::apply([&](auto &...field) { (take(in, field), ...); }, FieldList<T>::of(value));
}

template <typename Context, typename T>
void put(Context &out, const std::optional<T> &value)
{
    put(out, value.has_value());
    if (value)
        put(out, *value);
}

template <typename Context, typename T>
void take(Context &in, std::optional<T> &value)
{
    bool present = false;
    take(in, present);
    value.reset();
    if (!present || !in.ok())
        return;
    T inner{};
    take(in, inner);
    value = std::move(inner);
}

template <typename Context, typename T>
void put(Context &out, const QList<T> &value)
{
    put(out, quint32(value.size()));
    for (const T &element : value)
        put(out, element);
}

template <typename Context, typename T>
void take(Context &in, QList<T> &value)
{
    value.clear();
    // Every element takes at least one byte, so a count beyond the input is refused at once.
    const std::optional<quint32> n = in.count(1);
    if (!n)
        return;
    for (quint32 i = 0; i < *n && in.ok(); ++i) {
        T element{};
        take(in, element);
        value.append(std::move(element));
    }
}

} // namespace Wire
