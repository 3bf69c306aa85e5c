#pragma once

// Catches what QDesktopServices would hand the desktop for one URL scheme, for as long as it
// lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class OpenedURLs : public QObject {
    Q_OBJECT
public:
    explicit OpenedURLs(const QString &scheme = QStringLiteral("file")) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }

private:
    QString m_scheme;
};
