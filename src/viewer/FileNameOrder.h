#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

// The order in which a file manager lists names: letter case ignored, runs of digits compared
// as numbers ("img2" before "img10"). A collator is not to be shared between threads: make one
// order for each listing.
class FileNameOrder {
public:
    // The order of the system's language (`system` stands in for it in tests).
    explicit FileNameOrder(const QLocale &system = QLocale::system());

    // True when a's name sorts before b's.
    bool less(const QString &a, const QString &b) const;

private:
    QCollator m_collator;
};
