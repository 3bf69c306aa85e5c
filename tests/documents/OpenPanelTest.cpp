// The open panel's real dialog: with several types allowed, every one of them shows at first.
#include "DocumentsFixture.h"

#include "documents/OpenPanel.h"
#include "documents/support/ModalDriver.h"

#include <QFileDialog>

namespace {

using OpenPanelDialog = DocumentsFixture;

TEST_F(OpenPanelDialog, WithSeveralTypesOneFilterOfThemAllIsChosenFirst)
{
    OpenPanel panel;
    panel.setAllowedContentTypes({QStringLiteral("public.png"), QStringLiteral("public.jpeg")});
    QStringList filters;
    QString chosen;
    // The filters are copied out while the dialog is open and checked after run() has returned, so
    // no check depends on the dialog still existing.
    whenModal("QFileDialog", [&](QWidget *widget) {
        auto *dialog = static_cast<QFileDialog *>(widget);
        filters = dialog->nameFilters();
        chosen = dialog->selectedNameFilter();
        dialog->reject();
    });
    EXPECT_FALSE(panel.run());
    // Two types give three filters: one that matches both, then one for each type.
    ASSERT_EQ(filters.size(), 3) << filters.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(chosen, filters.first());
    EXPECT_TRUE(chosen.contains(QLatin1String("*.png")) && chosen.contains(QLatin1String("*.jpg")))
        << chosen.toStdString();
    // mid(1) skips the combined filter; the others must follow in the order the types were
    // allowed.
    EXPECT_EQ(filters.mid(1), QStringList({FilePanel::nameFilter(QStringLiteral("public.png")),
                                           FilePanel::nameFilter(QStringLiteral("public.jpeg"))}));
}

} // namespace
