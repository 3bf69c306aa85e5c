/*
 * Keeps a document as plain bytes behind a fixed prefix, so that reading, writing, undo and errors
 * can be tested without a picture format. An edit and each undo of it go through registerRestore,
 * while change counts and errors are recorded here before Document handles them.
 */
#include "documents/support/TestDocument.h"

#include "platform/UndoManager.h"

namespace {
const QByteArray magic = QByteArrayLiteral("TESTDOC:");
}

TestDocument::TestDocument(QObject *parent)
    : Document(parent)
{
}

void TestDocument::edit(const QByteArray &newContent, bool discardable)
{
    const QByteArray before = content;
    content = newContent;
    registerRestore(before);
    undoManager()->setActionName(QStringLiteral("Edit"));
    undoManager()->setActionIsDiscardable(discardable);
}

// The step puts the old content back and registers the way forward again, as model steps do.
void TestDocument::registerRestore(const QByteArray &value)
{
    // The old bytes are captured by copy. With "a" edited to "b", undo puts "a" back and registers
    // "b", and that second registration, made during the undo, becomes the redo.
    undoManager()->registerUndo(this, [this, value] {
        const QByteArray current = content;
        content = value;
        registerRestore(current);
    });
}

QByteArray TestDocument::fileBytes(const QByteArray &content)
{
    return magic + content;
}

Result<void> TestDocument::readFromData(const QByteArray &data, const QString &)
{
    if (!data.startsWith(magic))
        return fail(ErrorCode::fileReadCorrupt, QStringLiteral("The test document is corrupt."));
    // "TESTDOC:abc" leaves "abc"; the prefix alone is valid and leaves empty content.
    content = data.mid(magic.size());
    return {};
}

Result<QByteArray> TestDocument::dataOfType(const QString &)
{
    if (failEncoding)
        return fail(ErrorCode::fileWriteUnknown, QStringLiteral("The test document could not be encoded."));
    return fileBytes(content);
}

void TestDocument::updateChangeCount(ChangeType change)
{
    changes.append(change);
    Document::updateChangeCount(change);
}

void TestDocument::makeWindowControllers()
{
    for (int i = 0; i < windowsToMake; ++i)
        addWindowController(new TestWindowController);
}

void TestDocument::presentError(const Error &error, ErrorContext context)
{
    ++presentedErrors;
    Document::presentError(error, context);
}

TestWindowController::TestWindowController()
    : WindowController(new QWidget)
{
    window()->resize(320, 240);
}
