#include "ToolSettingsFixture.h"

#include "objects/ToolSettings.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

SettingsDomain::SettingsDomain() : m_folder(TestImages::freshFolder(QStringLiteral("settings")))
{
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A save makes the file appear under its name once: created (linked from an unnamed
    // temporary file when there was none) or moved over the old one. The creation of the
    // next temporary file sits between two moves, so the kernel never merges two of them.
    if (m_watch >= 0)
        inotify_add_watch(m_watch, QFile::encodeName(m_folder).constData(), IN_MOVED_TO | IN_CREATE);
}

SettingsDomain::~SettingsDomain()
{
    m_settings.reset();
    m_store.reset();
    if (m_watch >= 0)
        ::close(m_watch);
}

void SettingsDomain::seed(const QString &key, const PlistValue &value)
{
    DefaultsStore store(domain(), m_folder);
    EXPECT_TRUE(store.setValue(key, value).has_value());
    fileWrites();
}

ToolSettings &SettingsDomain::launch(const std::function<void(DefaultsStore &)> &opened)
{
    m_settings.reset();
    m_store.reset();  // the earlier launch ends first and leaves its changes on disk
    m_store = std::make_unique<DefaultsStore>(domain(), m_folder);
    if (opened)
        opened(*m_store);
    m_settings = std::make_unique<ToolSettings>(m_store.get());
    return *m_settings;
}

int SettingsDomain::fileWrites()
{
    // The store writes what is pending at the next turn, or a second after its last write while
    // changes keep coming: write it now.
    writePending();
    EXPECT_GE(m_watch, 0) << std::strerror(errno);
    const QByteArray name = QFile::encodeName(domain() + QStringLiteral(".plist"));
    int writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if ((event->mask & (IN_MOVED_TO | IN_CREATE)) && event->len && name == event->name)
                ++writes;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return writes;
}

void SettingsDomain::writePending() const
{
    QCoreApplication::sendPostedEvents();
    if (m_store)
        (void)m_store->flush();
}

std::optional<PlistValue> SettingsDomain::onDisk(const QString &key) const
{
    writePending();
    return DefaultsStore(domain(), m_folder).value(key);
}

QStringList SettingsDomain::keysOnDisk() const
{
    writePending();
    return DefaultsStore(domain(), m_folder).keys();
}
