#pragma once

#include "documents/DocumentController.h"
#include "platform/commands/Responder.h"
#include "platform/instance/SingleInstance.h"

#include <memory>
#include <optional>

class EditorWindowController;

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

    explicit PictureController(DefaultsStore *store = nullptr, QObject *parent = nullptr);
    ~PictureController() override;

    // The shared document controller when it is a PictureController; none otherwise.
    static PictureController *shared();

    // ---- One copy per user (PictureControllerInstance.cpp) -------------------------------
    // The primary copy this one hands its files to: the connection made at start when another
    // copy held the instance lock; none in every other case.
    SingleInstance *other() const;
    // Takes the instance lock and listens for other copies, or connects to the copy that holds
    // it (other). Runs once, before launching finishes.
    void setUpSingleInstance();
    // A copy started with --new-instance (set by the entry before the launch): with multiple
    // instances on it neither hands over nor listens.
    void setStartedAsSeparateInstance(bool separate) { m_separate = separate; }
    // After the primary copy failed to answer: this copy becomes the primary (or, while the
    // lock stays held, runs on its own) and other is cleared.
    void takeOver();
    // Asks the primary copy to bring its front window forward; whether it answered.
    bool sendActivate();
    // Hands a service request (`kolvane --service`) to the primary copy; whether it took it.
    bool sendService(const InstanceMessage &message);
    // What other copies sent before the launch ended waits until this is called.
    void deliverMessages();
    // Hands the URL to the primary copy (an open message for it); whether the primary took it.
    // When it did not, this copy takes over (other is cleared) and the caller opens the URL.
    bool handOver(const QUrl &url);
    // An openPicture message: an existing file or folder opens as the command line's do.
    void handleOpenPicture(const QString &path);
    // At a normal quit: this copy's lock file and socket go.
    void stopSingleInstance();
    // The arrangement of this copy (for tests); none before setUpSingleInstance.
    const SingleInstance *singleInstance() const { return m_instance.get(); }

    // ---- Routing (PictureControllerRouting.cpp) -----------------------------------------
    // Routes the request (routeOpen).
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override;
    // The routing, in order: hand over to the primary copy; (display on) a separate copy; an
    // untouched window in the same tab; the document architecture's open, its completion
    // passed on unchanged.
    void routeOpen(const QUrl &url, bool display, OpenCompletion completion);
    // The same with display on and no completion: a failed read in the same tab is dropped.
    void routeOpen(const QUrl &url);
    // The untouched editor window an open in the same tab reuses, front-most first.
    EditorWindowController *reusableWindow() const;
    // Starts a separate copy of the program with the file; a failure is shown on the next turn.
    void openInNewInstance(const QUrl &url);
    // Open Another Kolvane: a separate copy without files.
    void openAnotherInstance();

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

    void route(const QUrl &url, bool display, OpenCompletion completion, bool silent);
    // The same tab's open with reading in the background: the file read on a worker, then
    // shown in the window if it is still untouched (else opened as a document of its own).
    void openInWindow(EditorWindowController *window, const QUrl &url, OpenCompletion completion, bool silent);
    void receive(const InstanceMessage &message);
    // What another copy hands over enters as the command line's paths do, as a request from
    // outside, its alerts on the front-most window.
    void openFromAnotherCopy(const QString &path);

    std::unique_ptr<SingleInstance> m_instance;
    bool m_separate = false;
    RequestOrigin m_origin = RequestOrigin::inside;
    Commands m_responder{*this};
};
