#pragma once

#include <QList>

class Document;
class EditorWindowController;
class QWidget;

// Whether the window can take another picture in place of its own without losing anything: its
// document unedited, no text being typed, no live adjustment, no sheet, no drag under way, no
// selection and no floating selection (tested in that order).
bool isUntouched(const EditorWindowController &window);

// The untouched editor window that an open in the same tab reuses: of the windows of
// `documents` (in their order, each document's windows in theirs) that are untouched, the
// front-most in `activationOrder` (front-most first), else the first; none when there is none.
EditorWindowController *reusableWindow(const QList<Document *> &documents, const QList<QWidget *> &activationOrder);
