#pragma once

// Editor windows whose pictures decode in this process through HeldDecodes, with the quick
// copy's screen side at 1024 (a 2400 × 1800 photo gets a copy of half its size): for pictures
// shown while their full decode is held.

#include "EditorFixture.h"

#include "editor/ActionPayload.h"
#include "files/QuickCopy.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/windows/WindowFrame.h"
#include "support/HeldDecodes.h"

#include <QAction>
#include <QDir>
#include <QPixmap>

#include <cmath>
#include <memory>

class HeldDecodesFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_previousSide = QuickCopy::screenSide();
        QuickCopy::setScreenSide(1024);
        heldDecodes().hold();
        m_previousRoute = DecodeRoute::install(&heldDecodes());
    }
    void TearDown() override
    {
        heldDecodes().releaseCopies();
        heldDecodes().release(true);
        heldDecodes().drain();
        settle();
        EditorFixture::TearDown();
        DecodeRoute::install(m_previousRoute);
        QuickCopy::setScreenSide(m_previousSide);
    }

    // Never destroyed: a worker may still be on its way out of a decode when a test ends.
    static HeldDecodes &heldDecodes()
    {
        static HeldDecodes *route = new HeldDecodes;
        return *route;
    }
    // Whether the window (or, for a command of the document's, the document) takes the command.
    static bool enabled(EditorWindowController *window, ImageDocument *document, const QString &selector)
    {
        std::unique_ptr<QAction> item(ActionPayload::make(selector, nullptr, std::nullopt));
        if (EditorWindowController::actions().contains(selector)) {
            ItemUpdate update;
            return window->validateMenu(*item, false, update);
        }
        return document->validateUserInterfaceItem(item.get()).value_or(false);
    }
    // NAME@<ratio>x.png of the window's frame; nothing without KOLVANE_SCREENSHOTS.
    static void saveShot(EditorWindowController *window, const QString &name)
    {
        const QString folder = qEnvironmentVariable("KOLVANE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        turn();
        const QPixmap pixmap = window->frame()->grab();
        QDir().mkpath(folder);
        pixmap.save(QDir(folder).filePath(name + QStringLiteral("@%1x.png").arg(std::lround(pixmap.devicePixelRatio()))));
    }

private:
    DecodeRoute *m_previousRoute = nullptr;
    int m_previousSide = QuickCopy::defaultScreenSide;
};
