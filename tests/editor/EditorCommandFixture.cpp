/*
 * Opens a white 400 × 300 picture for each test, counts the undo manager's changes, and sends
 * commands through an action that lives for one call.
 */
#include "EditorCommandFixture.h"

#include "editor/ActionPayload.h"
#include "objects/ColorString.h"
#include "platform/UndoManager.h"
#include "support/TestImages.h"

#include <QAction>

#include <memory>

void EditorCommandFixture::SetUp()
{
    EditorFixture::SetUp();
    window = openShown(QStringLiteral("a.png"), TestImages::filled(400, 300, Qt::white));
    ASSERT_TRUE(window);
    // Connected once the window is open, so changes registered while opening are not counted.
    QObject::connect(document().undoManager(), &UndoManager::changeDone, [this] { ++steps; });
}

void EditorCommandFixture::run(const char *selector, std::optional<int> tag, const QVariant &data)
{
    std::unique_ptr<QAction> sender(ActionPayload::make(QString::fromLatin1(selector), nullptr, tag));
    // An invalid variant means no argument, and setData is then not called.
    if (data.isValid())
        sender->setData(data);
    ASSERT_TRUE(window->perform({}, sender.get())) << selector;
}

MarkObject EditorCommandFixture::addBox(const QRectF &rect, const QColor &color)
{
    MarkObject box;
    box.tool = Tool::rectangle;
    box.style = ShapeStyle::fill;
    box.a = rect.topLeft();
    box.b = rect.bottomRight();
    box.left = box.right = hexString(color);
    Layer &layer = model().activeLayer();
    layer.objects.append(box);
    layer.objectsDidChange();
    return box;
}
