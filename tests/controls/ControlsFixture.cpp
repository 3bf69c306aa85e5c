/*
 * Builds throwaway tool settings for each test, holds the control under test in a real window, and
 * takes it all down in dependency order.
 */
#include "ControlsFixture.h"

#include "support/TestImages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

void ControlsFixture::SetUp()
{
    store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"),
                                            TestImages::freshFolder(QStringLiteral("controls")));
    // The settings are given a bare pointer to the store, so TearDown has to reset them before it.
    settings = std::make_unique<ToolSettings>(store.get());
}

void ControlsFixture::TearDown()
{
    // Popups a test left open, and widgets it deleted later, go before the window and settings.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
    settings.reset();
    store.reset();
}

void ControlsFixture::showInWindow(QWidget *widget)
{
    // Assigning deletes an earlier window together with the control in it.
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(widget);
    window->move(200, 150);
    window->show();
    // A wait for activation that times out does not fail the test, since its result is dropped.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    QCoreApplication::processEvents();
}

std::optional<QString> ControlsFixture::stored(const char *key) const
{
    return store->stringValue(QString::fromLatin1(key));
}
