#pragma once

#include <QString>

// An item's title as the menu shows it: "&&" is an "&", a single "&" only marks a mnemonic.
inline QString shownMenuTitle(const QString &text)
{
    QString title;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                title += text[++i];
            continue;
        }
        title += text[i];
    }
    return title;
}
