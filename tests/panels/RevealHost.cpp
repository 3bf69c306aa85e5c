/*
 * Builds a window filled by a scroll view with a canvas on a blank 800 by 600 model, everything
 * running on a status, settings and store of its own. Tests attach reveals to it, show it and then
 * move the real pointer or change the status. The status and the model have to outlive the widgets
 * watching them, which the destructor ensures. A painted panel with a text field and a small tool
 * window serve as things to reveal or pop up.
 */
#include "RevealHost.h"

#include "panels/palette/Palette.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

RevealHost::RevealHost(QSize size)
{
    // Called on the class, not on an object: it has to run before the status is made, and again in
    // the destructor, so that nothing carries over between tests.
    EditorStatus::resetLastFullView();
    m_store = std::make_unique<DefaultsStore>(QStringLiteral("com.lowmarsh.kolvane.test"),
                                              TestImages::freshFolder(QStringLiteral("reveals")));
    m_settings = std::make_unique<ToolSettings>(m_store.get());
    m_status = std::make_unique<EditorStatus>(m_store.get(), m_settings.get());
    m_model = CanvasModel::blank(800, 600);
    m_undo.setLevelsOfUndo(60);
    // The model keeps a bare pointer. m_undo is declared before m_model and so is destroyed after
    // it.
    m_model->undoManager = &m_undo;
    m_scroll = new CanvasScrollView(this);
    m_canvas = new CanvasView(*m_model, *m_status);
    m_scroll->setDocumentView(m_canvas);
    m_canvas->observeScrollFrame(m_scroll);
    resize(size);
    // A hidden widget gets its resize event only when shown, so the first geometry is set by hand.
    m_scroll->setGeometry(rect());
}

// Left to QWidget's destructor, the children would be deleted only after this class's members had
// been destroyed.
RevealHost::~RevealHost()
{
    // The reveals and the canvas go before the status and the model they watch.
    // One at a time: deleting a reveal deletes its widgets too.
    while (!children().isEmpty())
        delete children().first();
    EditorStatus::resetLastFullView();
}

void RevealHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scroll)
        m_scroll->setGeometry(rect());
}

void RevealHost::showActive()
{
    move(100, 80);
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
    QCoreApplication::processEvents();
}

void RevealHost::pointAt(QPoint local)
{
    QCursor::setPos(global(local));
    QCoreApplication::processEvents();
    // A second round handles events that the first one posted.
    QCoreApplication::processEvents();
}

TestPanel::TestPanel(QSize hint, QWidget *parent) : QWidget(parent), m_hint(hint)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("Layer name"));
    layout->addWidget(m_field);
    layout->addStretch();
    connect(m_field, &QLineEdit::editingFinished, this, [this] { ++finishedEdits; });
}

void TestPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(palette()));
    painter.setRenderHint(QPainter::Antialiasing);
    // Rows are 38 high and 44 apart, starting at 56 under the field. A panel 400 high gets eight,
    // the last starting at 364; one 56 high gets none.
    for (int row = 0; row * 44 + 56 < height(); ++row) {
        const QRectF card(10, 56 + row * 44, width() - 20, 38);
        painter.setPen(QPen(Palette::border.resolve(palette()), 1));
        painter.setBrush(Palette::card.resolve(palette()));
        // The half-pixel inset puts the one-pixel outline on whole pixels.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(card.adjusted(14, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Layer %1").arg(row + 1));
    }
}

TestPopover::TestPopover(QWidget *window) : QWidget(window, Qt::Tool | Qt::FramelessWindowHint)
{
    resize(120, 80);
}
