#pragma once

#include "documents/DocumentController.h"
#include "platform/commands/Responder.h"

#include <optional>

// The application's document controller: every request to open a file passes through its
// openDocumentWithContentsOfURL, which routes it. The entry makes it right after the
// application object, so it is the first controller and stays the shared one. Main thread.
class PictureController : public DocumentController {
    Q_OBJECT

public:
    // Where the open request being routed came from: "outside" while the command line's files
    // (or files another copy of the program hands over) are opened, "inside" otherwise (the
    // Open panel, recent documents, drops, the launch plan).
    enum class RequestOrigin { inside, outside };

    // Another running copy of the program, found at start, that this one hands its files to.
    struct RunningInstance {
        qint64 processId = 0;
        QString serverName;
    };

    explicit PictureController(DefaultsStore *store = nullptr, QObject *parent = nullptr);
    ~PictureController() override;

    // The shared document controller when it is a PictureController; none otherwise.
    static PictureController *shared();

    const std::optional<RunningInstance> &other() const { return m_other; }
    void setOther(const std::optional<RunningInstance> &other) { m_other = other; }
    // Looks for another running copy and listens for files handed over; nothing yet.
    void setUpSingleInstance();

    // Routes the request (routeOpen).
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override;
    // The routing: for now the default route alone, the document architecture's open with the
    // completion passed on unchanged.
    void routeOpen(const QUrl &url, bool display, OpenCompletion completion);

    RequestOrigin requestOrigin() const { return m_origin; }
    // Sets the request origin for its lifetime and then puts the previous one back.
    class OriginScope {
    public:
        OriginScope(PictureController &controller, RequestOrigin origin);
        ~OriginScope();
        OriginScope(const OriginScope &) = delete;
        OriginScope &operator=(const OriginScope &) = delete;

    private:
        PictureController &m_controller;
        RequestOrigin m_previous;
    };

    // Open…: the standard Open panel when one can be made, else the folder chooser, whose
    // folder is browsed.
    void openDocument() override;

    // Whether any document has a window controller.
    bool hasDocumentWindow() const;

    // Answers openDocument and clearRecentDocuments (enabled while there are recent documents).
    Responder &responder() { return m_responder; }

private:
    class Commands : public Responder {
    public:
        explicit Commands(PictureController &controller) : m_controller(controller) {}
        bool implements(const QString &selector) const override;
        bool validate(const QAction &item, bool targeted, ItemUpdate &update) override;
        void perform(const QString &selector, QAction *sender) override;

    private:
        PictureController &m_controller;
    };

    std::optional<RunningInstance> m_other;
    RequestOrigin m_origin = RequestOrigin::inside;
    Commands m_responder{*this};
};
