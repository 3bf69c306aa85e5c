// Escape with a pop-up list open closes that list alone, in every dialog and sheet with lists:
// each of their combo boxes is opened in turn and Escape pressed in its list.
#include "ExportSheetFixture.h"

#include "editor/SizeDialog.h"
#include "export/BatchView.h"
#include "export/BatchWindow.h"
#include "platform/codec/PictureType.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace {

class PopUpListEscape : public ExportSheetFixture {};

// Every shown list of the window: opened, Escape pressed in it; the list closes, the choice and
// the window stay. The lists seen, by their current text.
QStringList escapeEveryList(QWidget *window)
{
    QStringList seen;
    for (QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (!combo->isVisibleTo(window))
            continue;
        SCOPED_TRACE(combo->currentText().toStdString());
        seen.append(combo->currentText());
        const int index = combo->currentIndex();
        QApplication::setActiveWindow(window);
        combo->showPopup();
        EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            continue;
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_TRUE(window->isVisible()) << "the window stays open";
        EXPECT_EQ(combo->currentIndex(), index);
    }
    return seen;
}

} // namespace

TEST_F(PopUpListEscape, TheExportSheetKeepsItsSettings)
{
    open(QSize(300, 200), 1, optionsFor(PictureType::jpeg()), true);
    const QStringList seen = escapeEveryList(window.data());
    EXPECT_EQ(seen.size(), 3) << seen.join(QStringLiteral(", ")).toStdString();  // Format, Smooth, Metadata
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(exports.isEmpty());
}

TEST_F(PopUpListEscape, TheBatchWindowStaysOpen)
{
    openBatchWindow();
    QPointer<BatchWindow> batch = batchWindow();
    ASSERT_TRUE(batch);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(batch.data()));
    const QStringList seen = escapeEveryList(batch.data());
    EXPECT_EQ(seen.size(), 3) << seen.join(QStringLiteral(", ")).toStdString();  // Format, Size, Metadata
    ASSERT_TRUE(batch);
    EXPECT_TRUE(batch->isVisible());
    batch->close();
}

TEST_F(PopUpListEscape, TheSizeDialogStaysOpen)
{
    SizeDialog dialog(QStringLiteral("Canvas Size"), QStringLiteral("Choose the canvas size."), 640, 480,
                      SizeDialogOption::anchor | SizeDialogOption::background | SizeDialogOption::method);
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&rejected] { ++rejected; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList seen = escapeEveryList(&dialog);
    EXPECT_EQ(seen.size(), 3) << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(rejected, 0);
    // Without a list open Escape still cancels the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(rejected, 1);
}
