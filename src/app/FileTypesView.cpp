/*
 * Draws the list of picture types with a checkbox and a status for each, two buttons for all of
 * them, and a line for problems. Clicks only ask the FileTypes model for a change; its three
 * signals all lead to refresh(), which copies the model's state into the widgets, and rebuilds the
 * lines first if the types differ. The boxes therefore follow the desktop and not the click.
 * showWindow() puts one such view in a window and brings the same one back later.
 */
#include "app/FileTypesView.h"

#include "panels/palette/LabelColors.h"
#include "panels/palette/Palette.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"
#include "platform/windows/WindowGeometry.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int spacing = 12;
constexpr int cardRadius = 12;
constexpr int cardInset = 12;

const QString note = QStringLiteral(
    "Removing gives the files back to the app that opened them before, or to the desktop\u2019s own viewer. "
    "Kolvane stays in the file manager\u2019s \u201COpen With\u201D list either way.");

// The rounded card the lines stand on.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter, QRectF(rect()), cardRadius);
    }
};

// A one-pixel line between two lines of the card.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::border.resolve(QGuiApplication::palette()));
    }
};

// The pointer clears itself if the window is destroyed, and the next showWindow() then makes a new
// one.
QPointer<QWidget> &theWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QStringList typesOf(const QList<FileTypes::Row> &rows)
{
    QStringList out;
    for (const FileTypes::Row &row : rows)
        out << row.type;
    return out;
}

} // namespace

// The model has loaded its rows before its signals are connected here, so the closing refresh() is
// what first fills the card.
FileTypesView::FileTypesView(FileTypes::Registry registry, QWidget *parent)
    : QWidget(parent), m_types(std::make_unique<FileTypes>(std::move(registry)))
{
    setObjectName(QStringLiteral("FileTypesView"));
    setFont(uiFont(12));
    setFixedWidth(windowWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);

    auto *heading = new QLabel(QStringLiteral("Open these files with Kolvane"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(uiFont(15, QFont::DemiBold));
    layout->addWidget(heading);

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("card"));
    m_lines = new QVBoxLayout(m_card);
    m_lines->setContentsMargins(cardInset, 0, cardInset, 0);
    m_lines->setSpacing(0);
    layout->addWidget(m_card);

    m_buttonRow = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_addAll = new QPushButton(QStringLiteral("Add All Images"), m_buttonRow);
    m_removeAll = new QPushButton(QStringLiteral("Remove All Images"), m_buttonRow);
    m_busy = new QProgressBar(m_buttonRow);
    m_busy->setObjectName(QStringLiteral("busy"));
    m_busy->setRange(0, 0);  // busy: no known end
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(64, 8);
    buttons->addWidget(m_addAll);
    buttons->addWidget(m_removeAll);
    buttons->addStretch(1);
    buttons->addWidget(m_busy, 0, Qt::AlignVCenter);
    layout->addWidget(m_buttonRow);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setFont(uiFont(11));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);

    m_note = new QLabel(note, this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setFont(uiFont(11));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    // Both buttons pass every type; apply() leaves out those already in the wanted state and, when
    // removing, those with no other application.
    connect(m_addAll, &QPushButton::clicked, this, [this] { m_types->apply(true, typesOf(m_types->rows())); });
    connect(m_removeAll, &QPushButton::clicked, this, [this] { m_types->apply(false, typesOf(m_types->rows())); });
    // One slot serves all three signals, as the enabled state of the boxes and buttons depends on
    // rows and busy together.
    connect(m_types.get(), &FileTypes::rowsChanged, this, &FileTypesView::refresh);
    connect(m_types.get(), &FileTypes::busyChanged, this, &FileTypesView::refresh);
    connect(m_types.get(), &FileTypes::problemChanged, this, &FileTypesView::refresh);
    // What changed elsewhere (another program, the desktop's settings) shows on coming back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_types->reload();
    });
    applyColours();
    refresh();
}

FileTypesView::~FileTypesView() = default;

// Deletion is deferred, so a box that is still sending its signal isn't destroyed under it. The
// new lines keep the order of the rows, on which refresh() relies when it pairs them by index.
void FileTypesView::rebuildLines()
{
    for (const Line &line : m_lineWidgets) {
        // The box's parent is the widget of the whole line, so its label and layout go with it.
        // The divider is a child of the card and is deleted on its own.
        line.box->parentWidget()->deleteLater();
        if (line.divider)
            line.divider->deleteLater();
    }
    m_lineWidgets.clear();
    const QList<FileTypes::Row> &rows = m_types->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto *lineWidget = new QWidget(m_card);
        lineWidget->setFixedHeight(rowHeight);
        auto *line = new QHBoxLayout(lineWidget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);  // the stretch keeps the two apart; the narrow card needs every pixel
        Line made{rows.at(i).type, new QCheckBox(rows.at(i).title, lineWidget), new QLabel(lineWidget), nullptr};
        made.box->setObjectName(rows.at(i).type);
        made.status->setObjectName(QStringLiteral("status"));
        line->addWidget(made.box, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(made.status, 0, Qt::AlignVCenter);
        m_lines->addWidget(lineWidget);
        // Dividers stand only between lines: eight rows get seven.
        if (i + 1 < rows.size()) {
            made.divider = new Divider(m_card);
            m_lines->addWidget(made.divider);
        }
        const QString type = made.type;
        QCheckBox *box = made.box;
        connect(box, &QCheckBox::toggled, this, [this, box, type](bool checked) {
            // The box keeps showing what the desktop says until the model's rows change.
            {
                // Setting the box back would emit toggled again and ask the model for the opposite
                // change, so its signals are blocked for this one call.
                const QSignalBlocker quiet(box);
                box->setChecked(!checked);
            }
            m_types->apply(checked, {type});
        });
        m_lineWidgets.append(made);
    }
    // The new status labels start in the normal text colour and need the faint one.
    applyColours();
}

// Safe to repeat at any time, as it reads the full state of the model and keeps nothing between
// calls. The lines are compared by type, so a changed title or application updates the existing
// widgets and doesn't rebuild them.
void FileTypesView::refresh()
{
    const QList<FileTypes::Row> &rows = m_types->rows();
    QStringList shown;
    for (const Line &line : m_lineWidgets)
        shown << line.type;
    if (shown != typesOf(rows))
        rebuildLines();
    const bool busy = m_types->isBusy();
    bool allOurs = true;
    bool anyOurs = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FileTypes::Row &row = rows.at(i);
        // Valid because the lines were just matched to the rows, type by type.
        const Line &line = m_lineWidgets.at(i);
        line.box->setText(row.title);
        if (line.box->isChecked() != row.isOurs) {
            // What the desktop says, not a choice: no toggle is announced.
            const QSignalBlocker quiet(line.box);
            line.box->setChecked(row.isOurs);
        }
        line.box->setEnabled(!busy && !isOnlyOurs(row));
        line.status->setText(statusText(row));
        allOurs = allOurs && row.isOurs;
        anyOurs = anyOurs || row.isOurs;
    }
    // Disabling the row covers both buttons while busy; their own states are set separately and
    // show once the row is enabled again. With none of eight types ours only Add works, with three
    // both do, with eight only Remove.
    m_buttonRow->setEnabled(!busy);
    m_addAll->setEnabled(!allOurs);
    m_removeAll->setEnabled(anyOurs);
    m_busy->setVisible(busy);
    m_problem->setText(m_types->problem().value_or(QString()));
    const bool problemShown = m_types->problem().has_value();
    // isVisibleTo() tells whether the label would show along with this view, so the comparison
    // also holds while the window is hidden. Resizing is done only when the line appears or goes.
    if (m_problem->isVisibleTo(this) != problemShown) {
        m_problem->setVisible(problemShown);
        // A window of its own grows and shrinks with the line; inside the File Types window
        // that window's layout follows.
        if (isWindow())
            adjustSize();
    }
}

QString FileTypesView::statusText(const FileTypes::Row &row)
{
    if (isOnlyOurs(row))
        return QStringLiteral("only Kolvane can open these");
    return QStringLiteral("opens with ") + (row.app ? FileTypes::displayName(*row.app) : QStringLiteral("no app"));
}

// The colours are set on each label's own palette and would not follow a change of theme, so
// changeEvent() and rebuildLines() call this again. The flag ends a nested call at once if setting
// a palette leads back here.
void FileTypesView::applyColours()
{
    if (m_colouring)
        return;
    m_colouring = true;
    const QPalette base = QGuiApplication::palette();
    // Starts from the label's present palette, so only the text colour is replaced.
    QPalette problem = m_problem->palette();
    problem.setColor(QPalette::WindowText, Qt::red);
    m_problem->setPalette(problem);
    const QColor secondary = secondaryLabel(base);
    QList<QLabel *> faint{m_note};
    for (const Line &line : m_lineWidgets)
        faint << line.status;
    for (QLabel *label : faint) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        label->setPalette(p);
    }
    m_colouring = false;
}

void FileTypesView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

// Fills the whole view with the palette's window colour, resolved at each paint so that it follows
// the theme.
void FileTypesView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::window.resolve(QGuiApplication::palette()));
}

// None until showWindow() has made one. Within this class the name hides QWidget::window().
QWidget *FileTypesView::window()
{
    return theWindow();
}

void FileTypesView::showWindow()
{
    if (QWidget *window = theWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // Closable only; closing hides it, and the same window, view and model come back.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    window->setObjectName(QStringLiteral("FileTypesWindow"));
    window->setWindowTitle(QStringLiteral("File Types"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the size its content asks for: the user can't resize it, and it grows
    // when the problem line appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new FileTypesView(FileTypes::Registry::system(), window));
    theWindow() = window;
    // The size must be settled before the next line, which centres the window by it on the visible
    // part of the main screen.
    window->adjustSize();
    window->move(WindowGeometry::centredOrigin(window->size(), WindowGeometry::visibleFrame(WindowGeometry::mainScreen())));
    window->show();
    window->raise();
    window->activateWindow();
}
