// A small photo editor module for the host's tests: its view is a canvas (a drag is one change,
// Return and Escape and typed keys are recorded, Ctrl+A is claimed while "typing") beside a
// text field. Every message the host sends is recorded in the view's "log" property; the view's
// invokable methods set how finishing answers.
#include "platform/photoediting/PhotoEditingExtension.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// The owner must set record and stroke before input arrives, because calling an empty
// std::function throws. TestEditorView does so in its constructor, right after making the canvas.
class TestCanvas : public QWidget {
public:
    explicit TestCanvas(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("testCanvas"));
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(200, 200);
    }
    std::function<void(const QString &)> record;
    std::function<void()> stroke;
    bool typing = false;
    int strokes = 0;

protected:
    bool event(QEvent *event) override
    {
        // Qt sends ShortcutOverride before it tries shortcuts. Accepting it while typing makes
        // Ctrl+A arrive in keyPressEvent, which logs "typed select all"; otherwise a select-all
        // shortcut in the host may take the key.
        if (event->type() == QEvent::ShortcutOverride && typing) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::SelectAll)) {
                key->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            record(QStringLiteral("key Return"));
        else if (event->key() == Qt::Key_Escape)
            record(QStringLiteral("key Escape"));
        else if (typing && event->matches(QKeySequence::SelectAll))
            record(QStringLiteral("typed select all"));
        else
            QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press takes the focus, so keys typed after a click reach keyPressEvent here and not
        // the text field beside the canvas.
        setFocus(Qt::MouseFocusReason);
        m_pressed = event->position();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The distance is horizontal plus vertical travel between press and release: 3 right and 2
        // down gives 5 and counts as a stroke, while 2 and 2 gives 4 and is taken for a click.
        if ((event->position() - m_pressed).manhattanLength() > 4)
            stroke();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), strokes ? QColor(200, 60, 40) : QColor(60, 120, 200));
    }

private:
    QPointF m_pressed;
};

// The mutex covers the log and the worker list alone, so the log can be read or extended from
// another thread. The remaining members have no lock.
class TestEditorView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList log READ log)
public:
    TestEditorView()
    {
        setObjectName(QStringLiteral("testEditorView"));
        resize(1100, 760);
        auto *column = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("testField"));
        field->setText(QStringLiteral("some text"));
        canvas = new TestCanvas(this);
        // Both callbacks capture the view. The canvas is its child widget, so it does not outlive
        // the view they point to.
        canvas->record = [this](const QString &line) { record(line); };
        canvas->stroke = [this] {
            ++undoDepth;
            // A new stroke drops what could be redone. After two strokes and one undo the depths
            // are 1 and 1; the next stroke makes them 2 and 0.
            redoDepth = 0;
            edited = true;
            canvas->strokes = undoDepth;
            canvas->update();
            record(QStringLiteral("stroke"));
        };
        column->addWidget(field);
        column->addWidget(canvas, 1);
    }
    // Threads still joinable when their vector is destroyed would end the process, so they are
    // joined before the members go.
    ~TestEditorView() override { joinWorkers(); }

    QStringList log() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void record(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        m_log.append(line);
    }

    // "output" (the default), "none" or "hold" (until releaseFinish).
    Q_INVOKABLE void setFinishAnswer(const QString &answer) { finishAnswer = answer; }
    Q_INVOKABLE void setTyping(bool on) { canvas->typing = on; }
    Q_INVOKABLE void releaseFinish(bool withOutput)
    {
        if (held)
            answer(std::move(held), withOutput);
    }

    // Calls the completion from a new thread, as an editor that finishes in the background would.
    // The output carries just the asset and base version that startContentEditing stored; without
    // output the completion gets an empty optional. Both are captured by value, so the thread does
    // not read the view's members.
    void answer(PhotoEditingController::FinishCompletion completion, bool withOutput)
    {
        std::optional<PhotoEditingOutput> output;
        if (withOutput) {
            output = PhotoEditingOutput{};
            output->assetId = input.assetId;
            output->baseVersion = input.baseVersion;
        }
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([completion = std::move(completion), output] { completion(output); });
    }
    void joinWorkers()
    {
        // The threads are moved out under the lock and joined after it is released. Joining with
        // the mutex held would deadlock if a completion had to take it, for example through
        // record.
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (std::thread &worker : workers)
            worker.join();
    }

    QLineEdit *field = nullptr;
    TestCanvas *canvas = nullptr;
    PhotoEditingInput input;
    int undoDepth = 0;
    int redoDepth = 0;
    bool edited = false;
    QString finishAnswer = QStringLiteral("output");
    PhotoEditingController::FinishCompletion held;

private:
    mutable std::mutex m_mutex;
    QStringList m_log;
    std::vector<std::thread> m_workers;
};

// Keeps its state in the view, which is made on first need and owned here. Methods that change or
// log something call view() first, while the const queries answer false as long as no view exists.
class TestEditorController : public PhotoEditingController {
public:
    QWidget *view() override
    {
        if (!m_view)
            m_view = std::make_unique<TestEditorView>();
        return m_view.get();
    }
    bool canUndo() const override { return m_view && m_view->undoDepth > 0; }
    bool canRedo() const override { return m_view && m_view->redoDepth > 0; }
    QString undoActionName() const override { return QStringLiteral("Stroke"); }
    QString redoActionName() const override { return QStringLiteral("Stroke"); }
    bool canHandleAdjustmentData(const PhotoAdjustmentData &) const override { return false; }
    void startContentEditing(const PhotoEditingInput &input, const QImage &placeholder) override
    {
        view();
        m_view->input = input;
        // A null placeholder is logged as 0x0, so the log also tells whether the host passed a
        // picture.
        m_view->record(QStringLiteral("start %1 %2x%3").arg(input.assetId).arg(placeholder.width()).arg(placeholder.height()));
    }
    void finishContentEditing(FinishCompletion completion) override
    {
        view();
        m_view->record(QStringLiteral("finish"));
        // "hold" keeps the completion until releaseFinish. Of the other answers just "output"
        // yields an output, so "none" and an unknown word both finish empty.
        if (m_view->finishAnswer == QLatin1String("hold"))
            m_view->held = std::move(completion);
        else
            m_view->answer(std::move(completion), m_view->finishAnswer == QLatin1String("output"));
    }
    bool shouldShowCancelConfirmation() const override { return m_view && m_view->edited; }
    void cancelContentEditing() override
    {
        view();
        m_view->record(QStringLiteral("cancel"));
        // With both depths at zero, canUndo and canRedo answer false after a cancel.
        m_view->undoDepth = m_view->redoDepth = 0;
    }
    void undoEdit() override
    {
        view();
        m_view->record(QStringLiteral("undo"));
        // The message is logged even with nothing to undo, but the depths move only when there is
        // a step, so they cannot go negative and their sum stays the same.
        if (m_view->undoDepth > 0) {
            --m_view->undoDepth;
            ++m_view->redoDepth;
        }
    }
    void redoEdit() override
    {
        view();
        m_view->record(QStringLiteral("redo"));
        if (m_view->redoDepth > 0) {
            --m_view->redoDepth;
            ++m_view->undoDepth;
        }
    }
    void selectEverything() override { record(QStringLiteral("select all")); }
    void invertSelection() override { record(QStringLiteral("invert selection")); }
    void deselect() override { record(QStringLiteral("deselect")); }

private:
    void record(const QString &line)
    {
        view();
        m_view->record(line);
    }
    std::unique_ptr<TestEditorView> m_view;
};

} // namespace

// The plugin's root object. Q_INTERFACES is what lets qobject_cast find PhotoEditingExtension on
// it; inheriting the interface alone is not enough.
class TestEditorExtension : public QObject, public PhotoEditingExtension {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KOLVANE_PHOTO_EDITING_EXTENSION_IID FILE "editor.json")
    Q_INTERFACES(PhotoEditingExtension)
public:
    std::unique_ptr<PhotoEditingController> makeController() override { return std::make_unique<TestEditorController>(); }
    // Answers at once without waiting, since the threads this module starts are joined when their
    // view is destroyed.
    bool waitForBackgroundWork(int) override { return true; }
};

#include "TestEditorModule.moc"
