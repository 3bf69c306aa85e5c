/*
 * Offers the ways to begin: open a picture, browse a folder, draw, look at the photo library, or
 * go back to the last folder. The constructor builds one column of widgets and connects them to
 * the callbacks, the shell or the settings store. The link back is looked up at construction and
 * again at each showing, since the stored folder may have changed. The card takes its size from
 * its contents, and centre() puts it in the middle when it is shown or its parent is resized.
 */
#include "panels/WelcomeCard.h"

#include "editor/shell/EditorShell.h"
#include "panels/LastOpened.h"
#include "panels/LinkButton.h"
#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr double cornerRadius = 18;
constexpr int symbolSize = 30;

// The card's picture symbol in the accent colour, read at each paint.
class AccentSymbol : public QWidget {
public:
    // The 6 extra leave 3 on each side: a 30 wide symbol drawn at 3 in a 36 wide widget.
    explicit AccentSymbol(QString symbol) : m_symbol(std::move(symbol)) { setFixedSize(symbolSize + 6, symbolSize + 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, m_symbol, QRectF(3, 3, symbolSize, symbolSize), Palette::accent.resolve(palette()));
    }

private:
    QString m_symbol;
};

QPushButton *button(const QString &title, const std::function<void()> &action)
{
    // Made without a parent; the card's layout gives it one when the button is added.
    auto *made = new QPushButton(title);
    made->setFocusPolicy(Qt::NoFocus);
    made->setAutoDefault(false);
    // The lambda keeps its own copy of the action, because the reference passed in may be gone by
    // the time of a click. An empty action is skipped.
    QObject::connect(made, &QPushButton::clicked, made, [action] {
        if (action)
            action();
    });
    return made;
}

} // namespace

WelcomeCard::WelcomeCard(EditorActions actions, QWidget *parent, const DefaultsStore *store)
    : QWidget(parent), m_actions(std::move(actions)), m_store(store)
{
    setFont(uiFont(12));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    // Holds the card at its layout's size hint, so it grows and shrinks with the link back and
    // can't be resized from outside.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(new AccentSymbol(QStringLiteral("photo.on.rectangle.angled")), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("What would you like to see?"));
    title->setFont(uiFont(15, QFont::DemiBold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_open = button(QStringLiteral("Open Picture…"), m_actions.openPicture);
    // Qt presses a default button on Return only inside a dialog; elsewhere the shortcuts below do
    // it.
    m_open->setDefault(true);
    m_browse = button(QStringLiteral("Browse Folder…"), m_actions.browseFolder);
    const auto setViewing = m_actions.setViewing;
    m_draw = button(QStringLiteral("Draw Something"), [setViewing] {
        // Drawing means leaving viewer mode, hence false.
        if (setViewing)
            setViewing(false);
    });
    row->addWidget(m_open);
    row->addWidget(m_browse);
    row->addWidget(m_draw);
    layout->addLayout(row);

    m_hint = new QLabel(QStringLiteral("or drop a picture or folder here, or just start drawing"));
    m_hint->setFont(uiFont(11));
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);

    m_photos = new LinkButton(QStringLiteral("Open your Photos Library…"));
    connect(m_photos, &LinkButton::clicked, this,
            [] { EditorShell::call(&EditorShell::showPhotosLibrary, QString(), QString()); });
    layout->addWidget(m_photos, 0, Qt::AlignHCenter);
    m_back = new LinkButton(QString());
    connect(m_back, &LinkButton::clicked, this, [this] { reopenLastPicture(m_store); });
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    refreshBackLink();

    // The canvas keeps the focus and would take Return: the window's shortcuts come first, and
    // they go with the card.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt has separate codes for the main Return key and the keypad's Enter, so each gets a
        // shortcut.
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_open, &QPushButton::click);
    }

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);

    refreshColours();
    if (parent)
        parent->installEventFilter(this);
    centre();
}

// With no stored folder the link is hidden and keeps its old text. A folder /home/Trips reads Back
// to “Trips”.
void WelcomeCard::refreshBackLink()
{
    const std::optional<QUrl> folder = lastPictureFolder(m_store);
    if (folder) {
        const QString name = QFileInfo(folder->toLocalFile()).fileName();
        m_back->setText(QStringLiteral("Back to “%1”").arg(name));
        m_back->setAccessibleName(m_back->text());
        // The new text may need another width, so the layout is told to measure again.
        m_back->updateGeometry();
    }
    m_back->setVisible(folder.has_value());
}

void WelcomeCard::refreshColours()
{
    QPalette hint = m_hint->palette();
    hint.setColor(QPalette::WindowText, secondaryLabel(palette()));
    // The palette is set on the label, not on the card, so the card's changeEvent() is not called
    // again.
    m_hint->setPalette(hint);
}

void WelcomeCard::centre()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // The size must be settled before it is read. A 400 by 260 card in a 1000 by 700 parent then
    // goes to 300, 220.
    adjustSize();
    move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

bool WelcomeCard::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event is passed on, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centre();
    return QWidget::eventFilter(watched, event);
}

void WelcomeCard::showEvent(QShowEvent *event)
{
    // Comes before centre(), because showing or hiding the link changes the card's height.
    refreshBackLink();
    QWidget::showEvent(event);
    centre();
}

void WelcomeCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshColours();
    QWidget::changeEvent(event);
}

void WelcomeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, rect(), cornerRadius, palette());
}
