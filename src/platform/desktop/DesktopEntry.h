#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A desktop entry file (and the same key file format of service menus and mimeapps.list): groups
// of "key=value" lines, read and written in their order. Values are kept as written; the typed
// reads undo the string escapes ("\s", "\n", "\t", "\r", "\\"), split lists at unescaped ";" and
// pick localised keys ("Name[de_DE]") for a locale.
class DesktopEntry {
public:
    using Pair = std::pair<QString, QString>;
    struct Group {
        QString name;
        QList<Pair> pairs;  // raw values, in file order; the first of equal keys counts
    };

    // Lines that are neither a group, nor a key in a group, nor a comment are skipped, as
    // desktop parsers do; comments are not kept.
    static DesktopEntry parse(const QByteArray &bytes);
    // The file, in UTF-8: the comment lines first ("# " added), then every group.
    QByteArray toBytes() const;

    QStringList comments;
    QList<Group> groups;

    bool hasGroup(const QString &group) const;
    std::optional<QString> rawValue(const QString &group, const QString &key) const;
    std::optional<QString> string(const QString &group, const QString &key) const;
    // The value for `locale` (a POSIX name such as "de_DE.UTF-8@euro"): lang_COUNTRY@MODIFIER,
    // lang_COUNTRY, lang@MODIFIER, lang, then the plain key. The default locale is the messages
    // locale of the environment (LC_ALL, LC_MESSAGES, LANG).
    std::optional<QString> localeString(const QString &group, const QString &key,
                                        const QString &locale = messagesLocale()) const;
    QStringList list(const QString &group, const QString &key) const;
    std::optional<bool> boolean(const QString &group, const QString &key) const;

    // Sets a value, adding the group and key at the end when missing.
    void setRaw(const QString &group, const QString &key, const QString &raw);
    void setString(const QString &group, const QString &key, const QString &value);
    void setList(const QString &group, const QString &key, const QStringList &values);

    static QString escapeString(const QString &value);
    static QString unescapeString(const QString &raw);
    static QString messagesLocale();

    // Exec lines (before the string escapes, which setString adds): an argument holding a
    // reserved character is double-quoted with `"`, "`", "$" and "\" backslashed; every "%"
    // is written "%%".
    static QString quoteExecArgument(const QString &argument);
    // Splits an Exec value whose string escapes are already undone; none for an unterminated
    // quote. Field codes stay as they are.
    static std::optional<QStringList> splitExec(const QString &value);
    // The arguments with field codes filled in: "%F" and "%U" as whole arguments become every
    // file, "%f" and "%u" the first one; "%%" is "%"; other codes drop out.
    static QStringList expandExec(const QStringList &arguments, const QStringList &files);

private:
    const Group *find(const QString &group) const;
};

// The desktop ID of an entry: its path below the first "applications" folder (XdgFolders) that
// holds it, with "/" written "-" ("kde/x.desktop" is "kde-x.desktop"); empty when it lies
// under none.
QString desktopId(const QString &path);
// The file of the entry with that ID in the first applications folder that has one; empty when
// none does. An ID holding "/" or starting with "." is no ID.
QString findDesktopEntry(const QString &id);
