/*
 * Builds the About window in code and keeps one instance of it behind a guarded pointer. show()
 * makes it when there is none, refreshes the version text and brings it forward, while panel()
 * just looks. The version and link colours are worked out from the palette, so the constructor
 * sets them once and changeEvent() sets them again when the palette changes.
 */
#include "app/AboutPanel.h"

#include "app/Credits.h"
#include "app/KeptWindow.h"
#include "app/LinkOpener.h"
#include "app/MainMenu.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/UiFonts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QPointer<AboutPanel> &thePanel()
{
    // Does not own the panel. It turns null if the panel is destroyed, and show() then builds a
    // new one.
    static QPointer<AboutPanel> panel;
    return panel;
}

} // namespace

AboutPanel::AboutPanel()
    : m_name(new QLabel(MainMenu::appName(), this)), m_version(new QLabel(Credits::versionString(), this)),
      m_credits(new QTextBrowser(this))
{
    KeptWindow::setUp(*this, QStringLiteral("About ") + MainMenu::appName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(6);

    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignHCenter);
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(64, 64));
    // Holds the 64-pixel row open even when there is no icon, so the texts below keep their place.
    icon->setFixedHeight(64);
    layout->addWidget(icon);

    m_name->setFont(uiFont(14, QFont::Bold));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setTextFormat(Qt::PlainText);
    layout->addWidget(m_name);

    m_version->setFont(uiFont(11));
    m_version->setAlignment(Qt::AlignHCenter);
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette versionColours = m_version->palette();
    versionColours.setColor(QPalette::WindowText, secondaryLabel(versionColours));
    m_version->setPalette(versionColours);
    layout->addWidget(m_version);
    layout->addSpacing(8);

    // The view does not take ownership in setDocument(), so the document gets its parent before
    // the unique_ptr lets go.
    std::unique_ptr<QTextDocument> credits = Credits::text(true);
    credits->setParent(m_credits);
    m_credits->setDocument(credits.release());
    // With this off, a click just emits anchorClicked; otherwise the browser would also try to
    // load the target into this view.
    m_credits->setOpenLinks(false);
    // Read only: selectable and its links followed, but no caret.
    m_credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_credits->setAccessibleName(QStringLiteral("About Kolvane"));
    m_credits->setFrameShape(QFrame::NoFrame);
    m_credits->viewport()->setAutoFillBackground(false);
    m_credits->setAutoFillBackground(false);
    connect(m_credits, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { LinkOpener::open(url); });
    layout->addWidget(m_credits, 1);
    Credits::colourLinks(*m_credits->document(), palette().link().color());

    resize(contentWidth, contentHeight);
    KeptWindow::centre(*this);
}

void AboutPanel::show()
{
    QPointer<AboutPanel> &panel = thePanel();
    if (!panel)
        panel = new AboutPanel;
    // The constructor's text would go stale on a kept panel, so it is read again here.
    panel->m_version->setText(Credits::versionString());
    KeptWindow::bringForward(*panel);
}

AboutPanel *AboutPanel::panel()
{
    return thePanel().data();
}

void AboutPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange) {
        Credits::colourLinks(*m_credits->document(), palette().link().color());
        QPalette versionColours = m_version->palette();
        // Taken from the panel's palette: the label's own WindowText was replaced earlier and no
        // longer follows the theme.
        versionColours.setColor(QPalette::WindowText, secondaryLabel(palette()));
        m_version->setPalette(versionColours);
    }
    QWidget::changeEvent(event);
}
