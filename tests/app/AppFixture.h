#pragma once

// The application's tests: the delegate's launch run in this process on a PictureController,
// with real documents in real editor windows; delayed steps are held until the test runs them,
// and quitting is recorded instead of ending the test program.
#include "EditorFixture.h"

#include "app/AppDelegate.h"
#include "app/PictureController.h"
#include "editor/shell/EditorShell.h"

#include <QList>

#include <functional>
#include <memory>

class AppFixture : public EditorFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    PictureController &pictures() const { return *static_cast<PictureController *>(controller.get()); }
    // Replaces the controller (before anything opened) with another PictureController.
    void useController(std::unique_ptr<PictureController> replacement);

    // A delegate's whole launch with these files, up to and including the event loop's first
    // turn (did-finish and, without files, the launch gate).
    AppDelegate &launch(const QList<QUrl> &files = {}, std::optional<InstanceMessage> service = std::nullopt);
    // The delegate alone, made as the entry makes it, without launching.
    AppDelegate &delegate();
    // Ends the delegate, so that the next launch() makes a new one.
    void resetDelegate();

    struct Delayed {
        int milliseconds = 0;
        std::function<void()> block;
    };
    // The delayed steps scheduled so far, not yet run.
    QList<Delayed> delayed;
    // Runs (and forgets) the delayed steps of that delay.
    void runDelayed(int milliseconds);

    std::optional<int> quitStatus;
    int quits = 0;

    // A fresh folder named `name` holding small pictures with these file names.
    static QString pictureFolder(const QString &name, const QStringList &files);
    // The window that opened `fileName` of a browsed folder, once the listing has come back and
    // the window knows its place there; none after the time given.
    EditorWindowController *browsedWindow(const QString &fileName, int milliseconds = 20000);

private:
    std::unique_ptr<AppDelegate> m_delegate;
    AppDelegate::Scheduler m_previousScheduler;
    EditorShell m_shell;
};
