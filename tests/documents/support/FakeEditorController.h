#pragma once

#include "documents/EditorWindowControllerBase.h"

#include <QStringList>

class ImageDocument;

// An editor window that records every call the document makes, in order ("stopPlaying",
// "setAdjusting false", "setUpContent", "refitAfterRebuild", "setViewerMode false",
// "setNote …"). Switching viewer mode off turns viewing off.
class FakeEditorController : public EditorWindowControllerBase {
    Q_OBJECT

public:
    FakeEditorController();

    QStringList calls;
    bool viewing = false;
    int setUpCount = 0;

    void stopPlaying() override { calls << QStringLiteral("stopPlaying"); }
    void setAdjusting(bool adjusting) override;
    bool isViewing() const override { return viewing; }
    void setNote(const QString &note) override { calls << QStringLiteral("setNote ") + note; }
    void setUpContent() override;
    void refitAfterRebuild() override { calls << QStringLiteral("refitAfterRebuild"); }
    void setViewerMode(bool on) override;

    // Installs a maker of fakes for every new image document while it lives.
    class Installer {
    public:
        Installer();
        ~Installer();
        QList<FakeEditorController *> made;
        bool viewingAtStart = false;
    };
};
