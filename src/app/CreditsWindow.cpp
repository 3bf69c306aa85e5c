/*
 * Shows a finished credits document in a frameless text browser that fills the window. The
 * constructor sets the margins, hands the document to the view and colours its links, and a
 * palette change colours them again. A clicked link goes to LinkOpener and leaves the page where
 * it is.
 */
#include "app/CreditsWindow.h"

#include "app/Credits.h"
#include "app/KeptWindow.h"
#include "app/LinkOpener.h"

#include <QEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

CreditsWindow::CreditsWindow(std::unique_ptr<QTextDocument> text, QWidget *parent)
    : QWidget(parent), m_view(new QTextBrowser(this))
{
    KeptWindow::setUp(*this, QStringLiteral("Credits, Disclaimer & Beta Notice"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setFrameShape(QFrame::NoFrame);
    // With both switches off a click only emits anchorClicked, which the lambda below answers.
    m_view->setOpenLinks(false);
    m_view->setOpenExternalLinks(false);
    // Read only: selectable and its links followed, but no caret.
    m_view->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_view->setAccessibleName(QStringLiteral("Credits, Disclaimer & Beta Notice"));
    // 18 points left and right, 16 above and below, inside the scrolling area.
    text->setDocumentMargin(0);
    QTextFrameFormat margins = text->rootFrame()->frameFormat();
    margins.setLeftMargin(18);
    margins.setRightMargin(18);
    margins.setTopMargin(16);
    margins.setBottomMargin(16);
    text->rootFrame()->setFrameFormat(margins);
    // setDocument() takes no ownership, so the view becomes the parent before release() gives up
    // the pointer; the document then goes with the view.
    text->setParent(m_view);
    m_view->setDocument(text.release());
    connect(m_view, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { LinkOpener::open(url); });
    Credits::colourLinks(*m_view->document(), palette().link().color());
    resize(contentWidth, contentHeight);
    KeptWindow::centre(*this);
}

void CreditsWindow::bringForward()
{
    KeptWindow::bringForward(*this);
}

void CreditsWindow::changeEvent(QEvent *event)
{
    // The link colour is written into the document, so a new palette alone would leave the old one
    // showing.
    if (event->type() == QEvent::PaletteChange)
        Credits::colourLinks(*m_view->document(), palette().link().color());
    QWidget::changeEvent(event);
}
