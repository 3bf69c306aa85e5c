// The action form every editor command shares, and the shell's table.
#include "editor/ActionPayload.h"
#include "editor/shell/EditorShell.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QVariant>

#include <functional>
#include <memory>

namespace {

TEST(ActionPayload, ATagIsAnIntegerZeroWhenUnsetElseNone)
{
    struct Case {
        const char *name;
        std::optional<QVariant> property;
        std::optional<int> tag;
    };
    // The type counts, not whether a conversion exists: QVariant could turn the text "1", 1.0 and
    // true into the integer 1, yet they give no tag. Range counts too: 1 << 40 is 1099511627776,
    // above the int maximum of 2147483647, and all 64 bits set would become -1 if simply narrowed.
    const Case cases[] = {
        {"unset", std::nullopt, 0},
        {"an int", QVariant(150), 150},
        {"a negative int", QVariant(-3), -3},
        {"a 64-bit integer in range", QVariant(qlonglong(400)), 400},
        {"a 64-bit integer out of range", QVariant(qlonglong(1) << 40), std::nullopt},
        {"an unsigned 64-bit beyond every signed value", QVariant(~qulonglong(0)), std::nullopt},
        {"a text", QVariant(QStringLiteral("1")), std::nullopt},
        {"a real", QVariant(1.0), std::nullopt},
        {"a Boolean", QVariant(true), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAction action;
        // The unset case leaves the property off altogether, and that is what reads as 0.
        if (c.property)
            action.setProperty(ActionPayload::tagProperty, *c.property);
        EXPECT_EQ(ActionPayload::tag(&action), c.tag);
    }
    // Without an action there is no tag at all, unlike an action without the property.
    EXPECT_EQ(ActionPayload::tag(nullptr), std::nullopt);
    std::unique_ptr<QAction> made(ActionPayload::make(QStringLiteral("choosePanelSide"), nullptr, 1));
    EXPECT_EQ(made->objectName(), QStringLiteral("choosePanelSide"));
    EXPECT_EQ(ActionPayload::tag(made.get()), 1);
}

TEST(ActionPayload, TheRepresentedObjectIsReadOnlyAsItsOwnKind)
{
    StampArt art;
    art.outline = QStringLiteral("M 0.00000 0.00000 L 1.00000 0.00000 L 0.50000 1.00000 Z");
    struct Case {
        const char *name;
        QVariant data;
        std::optional<QString> text;
        std::optional<StampArt> stamp;
    };
    // text() and stamp() read the same data, so at most one may answer. The number 7 could convert
    // to "7" but must give neither.
    const Case cases[] = {
        {"none", QVariant(), std::nullopt, std::nullopt},
        {"a raw value", QVariant(QStringLiteral("pencil")), QStringLiteral("pencil"), std::nullopt},
        {"a colour text", QVariant(QStringLiteral("#FF0000")), QStringLiteral("#FF0000"), std::nullopt},
        {"a number", QVariant(7), std::nullopt, std::nullopt},
        {"a stamp", QVariant::fromValue(art), std::nullopt, art},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAction action;
        action.setData(c.data);
        EXPECT_EQ(ActionPayload::text(&action), c.text);
        EXPECT_EQ(ActionPayload::stamp(&action), c.stamp);
    }
    EXPECT_FALSE(ActionPayload::text(nullptr));
    EXPECT_FALSE(ActionPayload::stamp(nullptr));
}

TEST(EditorShell, AnEmptyEntryDoesNothingAnInstalledOneIsCalled)
{
    // install hands back the table it replaces; it is kept so that the end of the test can restore
    // it.
    const EditorShell before = EditorShell::install({});
    EditorShell::call(&EditorShell::openURLs, QList<QUrl>{QUrl(QStringLiteral("file:///a.png"))});
    // With no entry to call, a result is still needed, and it is a null menu.
    EXPECT_EQ(EditorShell::call(&EditorShell::canvasContextMenu, Tool::brush, nullptr), nullptr);

    QList<QUrl> opened;
    QMenu menu;
    std::optional<Tool> asked;
    EditorShell shell;
    shell.openURLs = [&](const QList<QUrl> &urls) { opened = urls; };
    shell.canvasContextMenu = [&](Tool tool, QObject *) {
        asked = tool;
        return &menu;
    };
    EditorShell::install(shell);
    EditorShell::call(&EditorShell::openURLs, QList<QUrl>{QUrl(QStringLiteral("file:///a.png"))});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("file:///a.png"))});
    EXPECT_EQ(EditorShell::call(&EditorShell::canvasContextMenu, Tool::fill, nullptr), &menu);
    EXPECT_EQ(asked, Tool::fill);
    // The installed lambdas hold references to opened, menu and asked, so the table is replaced
    // before those go out of scope.
    EditorShell::install(before);
}

} // namespace
