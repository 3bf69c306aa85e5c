#include "SheetInput.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace SheetInput {

void choose(QComboBox *menu, const QString &title)
{
    const int index = menu->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    // The title's first letter typed on the pop-up picks the item (each title of the sheet's
    // pop-ups starts with a letter of its own); letters typed close together would add up to
    // one search.
    waitFor(QApplication::keyboardInputInterval() + 20);
    QTest::keyClick(menu, title.at(0).toLatin1());
    ASSERT_EQ(menu->currentIndex(), index);
}

void withMenuOf(QToolButton *button, const std::function<void(QMenu *)> &inMenu)
{
    bool ran = false;
    // The button runs its menu inside the press: act from a timer while it shows.
    QTimer::singleShot(0, button, [&] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
        ran = true;
        inMenu(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ran);
}

void typeInto(QWidget *field, const QString &text)
{
    // The offscreen platform leaves a menu that just closed the active window; a window
    // manager gives the activation back.
    if (QApplication::activeWindow() != field->window()) {
        QApplication::setActiveWindow(field->window());
        ASSERT_TRUE(waitUntil([field] { return QApplication::activeWindow() == field->window(); }));
    }
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

void clickBox(QAbstractButton *box)
{
    // On the box itself: the check box's row may be wider than its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace SheetInput
