/*
 * Reads, edits and writes desktop entry text, and maps entry files to their ids and back. Parsing
 * keeps groups and key/value pairs in file order with the values still escaped; the typed getters
 * decode on each read, and the setters encode before they store. An Exec value takes a further
 * path: string() undoes the file's escapes, splitExec() cuts the result into arguments, and
 * expandExec() then puts files in place of the field codes. That order matters, since quotes and
 * codes are only recognisable once the layer around them is gone.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/desktop/XdgFolders.h"

#include <QDir>
#include <QFileInfo>

// Lenient by design of its checks: a line that is no header and no usable pair is skipped, so
// parsing never fails and empty input gives an entry with no groups. Comment lines are not kept.
DesktopEntry DesktopEntry::parse(const QByteArray &bytes)
{
    DesktopEntry entry;
    Group *current = nullptr;
    for (const QByteArray &rawLine : bytes.split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            entry.groups.append(Group{trimmed.mid(1, trimmed.size() - 2), {}});
            // The append may move the groups in memory, so the pointer is taken afresh after each
            // one.
            current = &entry.groups.last();
            continue;
        }
        // Skips pairs before the first header, lines without "=" and lines that begin with it.
        // Only the first "=" splits, so "Exec=env A=1 x" keeps "env A=1 x" as its value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        // Taken from the untrimmed line: blanks after "=" go, but trailing ones belong to the
        // value.
        QString value = line.mid(equals + 1);
        while (!value.isEmpty() && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
            value.remove(0, 1);
        current->pairs.append({key, value});
    }
    return entry;
}

// Values go out as stored, already escaped. A blank line separates each group from whatever
// precedes it, and the output never starts with one.
QByteArray DesktopEntry::toBytes() const
{
    QString out;
    for (const QString &comment : comments)
        out += QStringLiteral("# ") + comment + QLatin1Char('\n');
    bool first = true;
    for (const Group &group : groups) {
        if (!first || !comments.isEmpty())
            out += QLatin1Char('\n');
        first = false;
        out += QLatin1Char('[') + group.name + QStringLiteral("]\n");
        for (const Pair &pair : group.pairs)
            out += pair.first + QLatin1Char('=') + pair.second + QLatin1Char('\n');
    }
    return out.toUtf8();
}

// The first group of that name wins. The pointer aims into `groups`, so it is good only until that
// list changes.
const DesktopEntry::Group *DesktopEntry::find(const QString &group) const
{
    for (const Group &g : groups)
        if (g.name == group)
            return &g;
    return nullptr;
}

bool DesktopEntry::hasGroup(const QString &group) const
{
    return find(group) != nullptr;
}

// The first pair with the key wins. "Key=" gives an empty string, while a missing key or group
// gives nullopt.
std::optional<QString> DesktopEntry::rawValue(const QString &group, const QString &key) const
{
    if (const Group *g = find(group))
        for (const Pair &pair : g->pairs)
            if (pair.first == key)
                return pair.second;
    return std::nullopt;
}

std::optional<QString> DesktopEntry::string(const QString &group, const QString &key) const
{
    const auto raw = rawValue(group, key);
    if (!raw)
        return std::nullopt;
    return unescapeString(*raw);
}

// Tries the most specific key first and falls back to the plain one. "sr_RS.UTF-8@latin" looks up
// [sr_RS@latin], [sr_RS], [sr@latin], [sr], then the key without a suffix.
std::optional<QString> DesktopEntry::localeString(const QString &group, const QString &key,
                                                  const QString &locale) const
{
    // POSIX form: lang_COUNTRY.ENCODING@MODIFIER; the encoding takes no part in the match.
    QString name = locale;
    QString modifier;
    // The modifier has to come off before the encoding, because cutting at the dot drops
    // everything behind it.
    if (const qsizetype at = name.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    QString lang = name;
    QString country;
    if (const qsizetype under = name.indexOf(QLatin1Char('_')); under >= 0) {
        lang = name.left(under);
        country = name.mid(under + 1);
    }
    QStringList candidates;
    // "C" and "POSIX" mean untranslated text, so they add no candidates; "C.UTF-8" ends up here as
    // "C" too.
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX")) {
        if (!country.isEmpty() && !modifier.isEmpty())
            candidates << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
        if (!country.isEmpty())
            candidates << lang + QLatin1Char('_') + country;
        if (!modifier.isEmpty())
            candidates << lang + QLatin1Char('@') + modifier;
        candidates << lang;
    }
    for (const QString &candidate : candidates)
        if (auto value = string(group, key + QLatin1Char('[') + candidate + QLatin1Char(']')))
            return value;
    return string(group, key);
}

// Splits the raw value, not the result of string(): in "a\\;b" the backslash is escaped and the
// semicolon separates, which could not be told from "a\;b" after unescaping.
QStringList DesktopEntry::list(const QString &group, const QString &key) const
{
    const auto raw = rawValue(group, key);
    if (!raw)
        return {};
    QStringList out;
    QString item;
    for (qsizetype i = 0; i < raw->size(); ++i) {
        const QChar c = raw->at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw->size()) {
            // "\;" is a semicolon inside an item; the other escapes are the string ones.
            if (raw->at(i + 1) == QLatin1Char(';')) {
                item += QLatin1Char(';');
            } else {
                item += unescapeString(raw->mid(i, 2));
            }
            ++i;
        } else if (c == QLatin1Char(';')) {
            out.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last semicolon is optional: "a;b" and "a;b;" both give two items. An empty item between
    // two semicolons is kept.
    if (!item.isEmpty())
        out.append(item);
    return out;
}

// Only the exact words count; "1" or "True" gives nullopt, the same as a missing key.
std::optional<bool> DesktopEntry::boolean(const QString &group, const QString &key) const
{
    const auto raw = rawValue(group, key);
    if (!raw)
        return std::nullopt;
    if (*raw == QLatin1String("true"))
        return true;
    if (*raw == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// Stores `raw` unescaped, so it must already be in file form: a bare newline would split the line
// when written. An existing key keeps its position; a new key or group goes to the end.
void DesktopEntry::setRaw(const QString &group, const QString &key, const QString &raw)
{
    Group *target = nullptr;
    for (Group &g : groups)
        if (g.name == group)
            target = &g;
    if (!target) {
        groups.append(Group{group, {}});
        target = &groups.last();
    }
    for (Pair &pair : target->pairs)
        if (pair.first == key) {
            pair.second = raw;
            return;
        }
    target->pairs.append({key, raw});
}

void DesktopEntry::setString(const QString &group, const QString &key, const QString &value)
{
    setRaw(group, key, escapeString(value));
}

void DesktopEntry::setList(const QString &group, const QString &key, const QStringList &values)
{
    QString raw;
    // Semicolons are escaped after the string escapes; the other way round, the backslash added
    // for ";" would itself be doubled. "a;b" becomes "a\;b;", and list() reads it back as one
    // item.
    for (const QString &value : values)
        raw += escapeString(value).replace(QLatin1Char(';'), QStringLiteral("\\;")) + QLatin1Char(';');
    setRaw(group, key, raw);
}

// Only the first space needs "\s": once that stands in front, parse() has no leading blank left to
// strip.
QString DesktopEntry::escapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");  // a leading space would be trimmed on reading
        else
            out += c;
    }
    return out;
}

// One pass from left to right, each escape consumed whole, so "\\n" yields a backslash and an "n",
// not a newline. A lone backslash at the end stays.
QString DesktopEntry::unescapeString(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            // Not a string escape (a list's "\;", say): kept for the next reading step.
            out += c;
            out += next;
        }
    }
    return out;
}

// The first variable that is set and not empty decides, in the order POSIX gives them. "C" as the
// fallback makes localeString() read the plain key.
QString DesktopEntry::messagesLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

namespace {

// Characters that force an argument into quotes. "%" is absent because doubling it works with or
// without quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

} // namespace

// The inverse of splitExec() and expandExec() for one argument: "a $b 5%" becomes "a \$b 5%%"
// inside double quotes. These backslashes are apart from the file's own escapes, so setString()
// doubles them when it stores the value.
QString DesktopEntry::quoteExecArgument(const QString &argument)
{
    // Without quotes an empty argument would vanish when the line is split.
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || isReserved(c);
    QString body;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            body += QStringLiteral("%%");
        else if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            body += QLatin1Char('\\') + c;
        else
            body += c;
    }
    return quote ? QLatin1Char('"') + body + QLatin1Char('"') : body;
}

// Quotes may begin or end inside an argument, so "a b"c gives the single argument a bc. An
// unclosed quote rejects the whole value with nullopt.
std::optional<QStringList> DesktopEntry::splitExec(const QString &value)
{
    QStringList out;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument)
                out.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        // Set before the quote is read, so that "" counts as an argument although it adds no
        // characters.
        inArgument = true;
        if (c != QLatin1Char('"')) {
            current += c;
            continue;
        }
        bool closed = false;
        // Shares the outer index, which is left on the closing quote for the outer loop to step
        // past.
        for (++i; i < value.size(); ++i) {
            const QChar q = value.at(i);
            if (q == QLatin1Char('"')) {
                closed = true;
                break;
            }
            // Inside quotes a backslash escapes only these four characters; before any other it
            // stays as an ordinary character.
            if (q == QLatin1Char('\\') && i + 1 < value.size()) {
                const QChar next = value.at(i + 1);
                if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$')
                    || next == QLatin1Char('\\')) {
                    current += next;
                    ++i;
                    continue;
                }
            }
            current += q;
        }
        if (!closed)
            return std::nullopt;
    }
    if (inArgument)
        out.append(current);
    return out;
}

// Runs on arguments already split, so a file name with spaces remains one argument, and a "%" in a
// file name is never taken for a code.
QStringList DesktopEntry::expandExec(const QStringList &arguments, const QStringList &files)
{
    QStringList out;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("%F") || argument == QLatin1String("%U")) {
            out += files;
            continue;
        }
        // Takes the first file only; with no files the argument disappears instead of becoming an
        // empty one.
        if (argument == QLatin1String("%f") || argument == QLatin1String("%u")) {
            if (!files.isEmpty())
                out.append(files.first());
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            // "%%" gives one percent sign, so "100%%" becomes "100%". A single "%" at the very end
            // has no code after it and is copied.
            if (argument.at(i) == QLatin1Char('%') && i + 1 < argument.size()) {
                if (argument.at(++i) == QLatin1Char('%'))
                    expanded += QLatin1Char('%');
                continue;
            }
            expanded += argument.at(i);
        }
        out.append(expanded);
    }
    return out;
}

// The path below an applications folder with slashes turned into dashes: "kde/x.desktop" becomes
// "kde-x.desktop". Empty when no such folder holds the path.
QString desktopId(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString &folder : XdgFolders::applicationsFolders()) {
        // The added slash stops a folder from matching a sibling whose name merely starts the
        // same, such as "applications-old".
        const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
        if (clean.startsWith(prefix))
            return clean.mid(prefix.size()).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return {};
}

// Folders are searched in the order XdgFolders gives, so an entry in an earlier one hides the same
// id in a later one. Within a folder the id as written comes before its nested forms. Empty for a
// malformed id or no match.
QString findDesktopEntry(const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.'))
        || !id.endsWith(QLatin1String(".desktop")))
        return {};
    for (const QString &folder : XdgFolders::applicationsFolders()) {
        // "kde-x.desktop" may be "kde-x.desktop" or "kde/x.desktop": try each "-" as a folder.
        QStringList candidates{id};
        for (qsizetype at = id.indexOf(QLatin1Char('-')); at >= 0; at = id.indexOf(QLatin1Char('-'), at + 1)) {
            QString nested = id;
            nested[at] = QLatin1Char('/');
            candidates.append(nested);
        }
        for (const QString &candidate : candidates) {
            const QString path = folder + QLatin1Char('/') + candidate;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}
