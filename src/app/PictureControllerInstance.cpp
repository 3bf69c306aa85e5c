// One copy of the program per user: finding the primary copy at start, handing files to it,
// and, in the primary, acting on what the other copies send.
#include "app/PictureController.h"

#include "app/AppDelegate.h"
#include "app/ServiceProvider.h"

#include "files/VideoHeadStart.h"
#include "objects/ToolSettings.h"
#include "platform/windows/WindowTabs.h"

#include <QFileInfo>
#include <QPointer>

void PictureController::setUpSingleInstance()
{
    if (m_instance)
        return;
    QPointer<PictureController> self(this);
    m_instance = std::make_unique<SingleInstance>([self](const InstanceMessage &message) {
        if (self)
            self->receive(message);
    });
    // A copy started as a separate instance on purpose (Open Another, a file opened in a
    // separate copy) neither hands over nor listens. With multiple instances off the option
    // changes nothing: the files still go to the primary.
    if (m_separate && ToolSettings::shared()->multipleInstances())
        m_instance->runAlone();
    else
        m_instance->start();
}

SingleInstance *PictureController::other() const
{
    return m_instance && m_instance->hasOther() ? m_instance.get() : nullptr;
}

void PictureController::takeOver()
{
    if (m_instance)
        m_instance->becomePrimary();
}

void PictureController::deliverMessages()
{
    if (m_instance)
        m_instance->deliverMessages();
}

bool PictureController::sendActivate()
{
    return m_instance && m_instance->hasOther() && m_instance->send({InstanceMessage::Kind::activate, {}});
}

bool PictureController::sendService(const InstanceMessage &message)
{
    return m_instance && m_instance->hasOther() && m_instance->send(message);
}

void PictureController::stopSingleInstance()
{
    if (m_instance)
        m_instance->stop();
}

bool PictureController::handOver(const QUrl &url)
{
    if (!other())
        return false;
    const QString path = url.toLocalFile();
    const InstanceMessage::Kind kind = ToolSettings::shared()->multipleInstances() ? InstanceMessage::Kind::open
                                                                                   : InstanceMessage::Kind::openPicture;
    if (InstanceMessage::isAcceptablePath(path) && m_instance->send({kind, path}))
        return true;
    // No working primary: the file would be lost. This copy takes over and opens it.
    takeOver();
    return false;
}

void PictureController::receive(const InstanceMessage &message)
{
    switch (message.kind) {
    case InstanceMessage::Kind::openPicture:
        handleOpenPicture(message.path);
        return;
    case InstanceMessage::Kind::open:
        if (other() || !QFileInfo::exists(message.path))
            return;
        openFromAnotherCopy(message.path);
        return;
    case InstanceMessage::Kind::activate:
        // Best effort: a window manager may keep the focus where it is.
        if (const QList<QWidget *> windows = WindowTabs::shared().windows(); !windows.isEmpty())
            WindowTabs::shared().show(windows.first());
        return;
    case InstanceMessage::Kind::service:
        // A copy that hands over runs no service of its own.
        if (other())
            return;
        // The file an open or a preview shows first.
        if ((message.verb == QLatin1String("open") || message.verb == QLatin1String("preview")) && !message.paths.isEmpty())
            VideoHeadStart::begin(message.paths.first());
        ServiceProvider::perform(message);
        return;
    }
}

void PictureController::handleOpenPicture(const QString &path)
{
    // The sender activates this copy itself; the handler only opens.
    if (other() || ToolSettings::shared()->multipleInstances())
        return;
    if (!InstanceMessage::isAcceptablePath(path) || !QFileInfo::exists(path))
        return;
    openFromAnotherCopy(path);
}

void PictureController::openFromAnotherCopy(const QString &path)
{
    // Its poster is made while the open finds its window.
    VideoHeadStart::begin(path);
    const OriginScope outside(*this, RequestOrigin::outside);
    // The other copy brings that window forward: an alert of its own could stay behind it and
    // hold the program.
    const QList<QWidget *> windows = WindowTabs::shared().windows();
    AppDelegate::openURLs({QUrl::fromLocalFile(path)}, {.window = windows.isEmpty() ? nullptr : windows.first(), .finished = {}});
}
