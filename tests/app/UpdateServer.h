#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// tests/app/update_server.py on a free port of 127.0.0.1, with its routes; its log as it comes.
class UpdateServer {
public:
    explicit UpdateServer(const QJsonObject &routes);
    ~UpdateServer();

    QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QList<QJsonObject> requests;
    QList<qint64> requestTimes;  // ms since the server started
    std::optional<qint64> streamSent;

private:
    void readLines();
    QTemporaryDir m_dir;
    QProcess m_process;
    QElapsedTimer m_clock;
    int m_port = 0;
};

