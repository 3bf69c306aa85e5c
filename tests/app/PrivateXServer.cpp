#include "PrivateXServer.h"

#include "support/TestImages.h"

#include <QDataStream>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// An authority file with one cookie for any display of this machine: the display number is
// known only once the server has picked it.
bool writeAuthority(const QString &path)
{
    QByteArray cookie(16, '\0');
    QRandomGenerator::system()->generate(cookie.begin(), cookie.end());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::BigEndian);
    auto field = [&out](const QByteArray &bytes) {
        out << quint16(bytes.size());
        out.writeRawData(bytes.constData(), int(bytes.size()));
    };
    const quint16 anyAddress = 0xFFFF;
    out << anyAddress;
    field({});  // address
    field({});  // display number: any
    field(QByteArrayLiteral("MIT-MAGIC-COOKIE-1"));
    field(cookie);
    return out.status() == QDataStream::Ok;
}

} // namespace

PrivateXServer::PrivateXServer(const QSize &screen)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("x-server-") + QUuid::createUuid().toString(QUuid::Id128));
    m_authority = folder + QStringLiteral("/authority");
    if (!writeAuthority(m_authority))
        return;
    // The server writes the number of the display it found free on its output once it takes
    // connections.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"), m_authority,
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (!m_server.waitForStarted(10000))
        return;
    QByteArray said;
    while (!said.contains('\n') && m_server.waitForReadyRead(10000))
        said += m_server.readAllStandardOutput();
    bool number = false;
    said.trimmed().toInt(&number);
    if (number)
        m_display = QLatin1Char(':') + QString::fromLatin1(said.trimmed());
}

PrivateXServer::~PrivateXServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

PrivateXServer::Use::Use(const PrivateXServer &server, const QList<std::pair<QByteArray, QByteArray>> &more)
{
    QList<std::pair<QByteArray, QByteArray>> values{{"DISPLAY", server.display().toLocal8Bit()},
                                                    {"XAUTHORITY", server.authority().toLocal8Bit()}};
    values += more;
    for (const auto &[name, value] : values) {
        m_saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                           : std::nullopt});
        qputenv(name.constData(), value);
    }
}

PrivateXServer::Use::~Use()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}
