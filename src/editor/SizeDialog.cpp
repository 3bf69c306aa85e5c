/*
 * Asks for a picture size and returns two sides and one integer of packed choices. runSizeDialog()
 * builds the dialog, as a window's sheet or blocking, and passes answer() to the completion after
 * "OK". The size, percent and ratio controls come from the SizeLinker, and the dialog only places
 * or hides them. The pop-ups exist only when their option bit is set, so answer() has a default
 * for each missing one.
 */
#include "editor/SizeDialog.h"

#include "controls/ComboPopupEscape.h"
#include "controls/NumberField.h"
#include "editor/BackgroundChoice.h"
#include "editor/SizeLinker.h"
#include "model/CanvasAnchor.h"
#include "platform/Rounding.h"

#include <QComboBox>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int maximumSide = 20000;

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QComboBox *popUp(const QStringList &titles, int selected, QWidget *parent)
{
    auto *menu = new QComboBox(parent);
    menu->addItems(titles);
    menu->setCurrentIndex(selected);
    // A click on the menu doesn't take the keyboard focus from a size field; Tab still reaches it.
    menu->setFocusPolicy(Qt::TabFocus);
    return menu;
}

// A side's whole number within 1…20000, halves away from zero.
int sideOf(double value)
{
    // Rounded first, then clamped: 2.5 gives 3, 0.4 gives 0 and so 1, and 20000.6 gives 20000.
    // Clamping as a double keeps a huge value from overflowing the conversion to int.
    return int(std::clamp(Rounding::roundHalfAway(value), 1.0, double(maximumSide)));
}

QString applicationName()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Kolvane") : name;
}

} // namespace

// The order is part of the answer: a title's index is packed as the CanvasAnchor raw value, so
// moving a title would change the anchor it stands for.
const QStringList &anchorTitles()
{
    static const QStringList titles{
        QStringLiteral("Top Left"),    QStringLiteral("Top"),    QStringLiteral("Top Right"),
        QStringLiteral("Left"),        QStringLiteral("Center"), QStringLiteral("Right"),
        QStringLiteral("Bottom Left"), QStringLiteral("Bottom"), QStringLiteral("Bottom Right"),
    };
    return titles;
}

const QStringList &methodTitles()
{
    // answer() takes index 1 as hard pixels, so the order must stay.
    static const QStringList titles{QStringLiteral("Smooth (photos)"), QStringLiteral("Hard pixels (pixel art)")};
    return titles;
}

SizeDialog::SizeDialog(const QString &title, const QString &message, int width, int height, int options,
                       QWidget *parent)
    : QDialog(parent), m_linker(new SizeLinker(width, height, this))
{
    // The caller's title becomes the bold message below; the window's own title is the program's
    // name.
    setWindowTitle(applicationName());
    ComboPopupEscape::install();

    // The look of an alert: the title as a bold message, then the explanation.
    m_messageLabel = new QLabel(title, this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    QFont bold = m_messageLabel->font();
    bold.setBold(true);
    m_messageLabel->setFont(bold);
    m_informativeLabel = new QLabel(message, this);
    m_informativeLabel->setTextFormat(Qt::PlainText);
    m_informativeLabel->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    int row = 0;
    // The row number advances only when a row is added, so options left out leave no gap. With the
    // ratio box alone, it lands in row 2, right under the height.
    auto addRow = [&](const QString &label, QWidget *control, const QString &trailing) {
        if (!label.isEmpty())
            grid->addWidget(rowLabel(label, this), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        // A control without a unit may run on under the units, so "px" stays by its field.
        if (trailing.isEmpty()) {
            grid->addWidget(control, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(rowLabel(trailing, this), row, 2, Qt::AlignLeft | Qt::AlignVCenter);
        }
        ++row;
    };
    addRow(QStringLiteral("Width:"), m_linker->widthField, QStringLiteral("px"));
    addRow(QStringLiteral("Height:"), m_linker->heightField, QStringLiteral("px"));
    // The linker's percent field exists whether or not it gets a row, so without one it has to be
    // hidden.
    if (options & SizeDialogOption::percent)
        addRow(QStringLiteral("Percent:"), m_linker->percentField, QStringLiteral("%"));
    else
        m_linker->percentField->hide();
    if (options & SizeDialogOption::keepRatio) {
        m_linker->ratioBox->setChecked(true);
        addRow(QString(), m_linker->ratioBox, QString());
    } else {
        m_linker->ratioBox->hide();
    }
    if (options & SizeDialogOption::method) {
        m_method = popUp(methodTitles(), 0, this);
        addRow(QStringLiteral("Method:"), m_method, QString());
    }
    if (options & SizeDialogOption::anchor) {
        // The raw value serves as the index here, which selects "Center", index 4.
        m_anchor = popUp(anchorTitles(), rawValue(CanvasAnchor::center), this);
        addRow(QStringLiteral("Anchor:"), m_anchor, QString());
    }
    if (options & SizeDialogOption::background) {
        QStringList titles;
        // Titles follow the order of the enum's cases, so the chosen index is the one answer()
        // packs.
        for (BackgroundChoice choice : allCases<BackgroundChoice>())
            titles.append(rawValue(choice));
        m_background = popUp(titles, 0, this);
        addRow(QStringLiteral("Background:"), m_background, QString());
    }
    auto *gridRow = new QHBoxLayout;
    gridRow->addLayout(grid);
    gridRow->addStretch(1);

    // "OK" is the default and stands at the right end, "Cancel" before it.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *button : {m_ok, m_cancel}) {
        button->setFocusPolicy(Qt::TabFocus);
        // Otherwise a button reached with Tab would become the default in place of "OK", and Enter
        // would press it.
        button->setAutoDefault(false);
    }
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_informativeLabel);
    layout->addSpacing(6);
    layout->addLayout(gridRow);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    // The dialog keeps to the size its rows need and can't be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The explanation wraps within the width an alert has rather than stretching the dialog.
    m_informativeLabel->setFixedWidth(std::max(360, m_informativeLabel->fontMetrics().averageCharWidth() * 52));
}

SizeDialog::~SizeDialog() = default;

void SizeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The width field is where typing starts, its value selected so that typing replaces it.
    m_linker->widthField->setFocus(Qt::OtherFocusReason);
    m_linker->widthField->selectAll();
}

SizeDialog::Answer SizeDialog::answer() const
{
    Answer answer;
    answer.width = sideOf(m_linker->width());
    answer.height = sideOf(m_linker->height());
    // Without the anchor row the index reads as -1, which gives anchor 0.
    const int anchorIndex = std::max(m_anchor ? m_anchor->currentIndex() : -1, 0);
    // An index that is no CanvasAnchor falls back to the center.
    const int anchor = canvasAnchorFromRawValue(anchorIndex) ? anchorIndex : rawValue(CanvasAnchor::center);
    const int backgroundIndex = m_background ? m_background->currentIndex() : -1;
    // Index 0 and a missing row both give 0, so the caller can't tell them apart.
    const int background = backgroundIndex == 1 || backgroundIndex == 2 ? backgroundIndex << SizeAnswerBits::backgroundShift : 0;
    // Smooth is the default, also without the method row; only "Hard pixels" clears the bit.
    const int smooth = m_method && m_method->currentIndex() == 1 ? 0 : SizeAnswerBits::smooth;
    // The three parts use separate bits, so they combine without carrying. Background 2, anchor 4
    // and smooth give 512 + 4 + 65536 = 66052.
    answer.packed = background | anchor | smooth;
    return answer;
}

void runSizeDialog(const QString &title, const QString &message, int width, int height, int options,
                   QWidget *window, SizeDialogCompletion completion)
{
    if (window) {
        auto *dialog = new SizeDialog(title, message, width, height, options, window);
        // The sheet outlives this function, so it deletes itself on closing, after "Cancel" too.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, completion = std::move(completion)] {
            // Read while the dialog still exists, and copied out before the completion runs, so
            // the caller gets plain numbers and needs no access to the dialog.
            const SizeDialog::Answer answer = dialog->answer();
            if (completion)
                completion(answer.width, answer.height, answer.packed);
        });
        dialog->open();
        return;
    }
    SizeDialog dialog(title, message, width, height, options);
    dialog.setWindowModality(Qt::ApplicationModal);
    // exec() blocks in its own event loop. The dialog is a local, so its fields can still be read
    // after it has closed.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SizeDialog::Answer answer = dialog.answer();
    if (completion)
        completion(answer.width, answer.height, answer.packed);
}
