#include "controls/AlignButtons.h"

#include "controls/TaggedAction.h"
#include "model/CanvasModel.h"
#include "model/ObjectAlignment.h"
#include "panels/smallviews/CoinButton.h"

#include <QFrame>
#include <QHBoxLayout>

namespace {

constexpr int buttonSize = 22;

const char *const alignmentSymbols[] = {
    "align.horizontal.left", "align.horizontal.center", "align.horizontal.right",
    "align.vertical.top",    "align.vertical.center",   "align.vertical.bottom",
};

} // namespace

AlignButtons::AlignButtons(int count, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        CanvasModel::Order order;
        const char *symbol;
    } orders[] = {{CanvasModel::Order::front, "square.3.layers.3d.top.filled"},
                  {CanvasModel::Order::back, "square.3.layers.3d.bottom.filled"}};
    for (const auto &entry : orders) {
        auto *button = new CoinButton(QString::fromLatin1(entry.symbol), buttonSize, CanvasModel::actionName(entry.order));
        const int tag = int(entry.order);
        connect(button, &CoinButton::clicked, this, [tag] { sendTaggedAction(QStringLiteral("orderObjects:"), tag); });
        row->addWidget(button);
        m_order.append(button);
    }
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedSize(1, 14);
    divider->setForegroundRole(QPalette::Mid);
    row->addSpacing(4);
    row->addWidget(divider);
    row->addSpacing(4);
    for (int tag = 0; tag < 6; ++tag) {
        auto *button = new CoinButton(QString::fromLatin1(alignmentSymbols[tag]), buttonSize, QString());
        connect(button, &CoinButton::clicked, this, [tag] { sendTaggedAction(QStringLiteral("alignObjects:"), tag); });
        row->addWidget(button);
        m_align.append(button);
    }
    const struct {
        const char *symbol;
        const char *help;
    } spacings[] = {{"distribute.horizontal.center", "Space evenly across"},
                    {"distribute.vertical.center", "Space evenly down"}};
    for (int tag = 0; tag < 2; ++tag) {
        auto *button = new CoinButton(QString::fromLatin1(spacings[tag].symbol), buttonSize,
                                      QString::fromLatin1(spacings[tag].help));
        connect(button, &CoinButton::clicked, this, [tag] { sendTaggedAction(QStringLiteral("spaceObjects:"), tag); });
        row->addWidget(button);
        m_spacing.append(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void AlignButtons::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    const QString suffix = count < 2 ? QStringLiteral(" with the canvas") : QString();
    for (int tag = 0; tag < 6; ++tag) {
        const auto alignment = objectAlignmentFromRawValue(tag);
        m_align[tag]->setHelp(QStringLiteral("Align ") + (alignment ? title(*alignment) : QString()) + suffix);
    }
    for (CoinButton *button : m_spacing)
        button->setVisible(count >= 3);
}
