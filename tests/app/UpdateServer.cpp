/*
 * Runs a Python HTTP server as a child process for tests and turns its standard output into data.
 * The constructor returns once the port is read or ten seconds pass; later lines become recorded
 * requests, or the stream's sent count, whenever the event loop runs.
 */
#include "UpdateServer.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

UpdateServer::UpdateServer(const QJsonObject &routes)
{
    QFile file(m_dir.filePath(QStringLiteral("routes.json")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(routes).toJson());
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -u Python does not buffer its output, so the port line comes through the pipe at once.
    m_process.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral(KOLVANE_UPDATE_SERVER), file.fileName()});
    EXPECT_TRUE(m_process.waitForStarted());
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    EXPECT_TRUE(waitUntil([this] { return m_port > 0; }, 10000));
}

UpdateServer::~UpdateServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

void UpdateServer::readLines()
{
    while (m_process.canReadLine()) {
        const QByteArray raw = m_process.readLine();
        // Zero means no port yet.
        if (m_port == 0) {
            m_port = raw.trimmed().toInt();
            m_clock.start();
            continue;
        }
        const QJsonDocument line = QJsonDocument::fromJson(raw);
        if (line.object().contains(QLatin1String("stream_sent"))) {
            streamSent = qint64(line.object().value(QLatin1String("stream_sent")).toDouble());
        } else {
            requests << line.object();
            requestTimes << m_clock.elapsed();
        }
    }
}
