#include "panels/Workbench.h"

#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/palette/Palette.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Workbench, HoldsTheScrollViewOnTheWindowColourInEitherAppearance)
{
    std::unique_ptr<CanvasModel> model = CanvasModel::blank(100, 100, std::nullopt);
    EditorStatus status;
    MetadataStore metadata;
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        SCOPED_TRACE(Palette::isDark(palette) ? "dark" : "light");
        TestPalettes::ScopedAppPalette scoped(palette);
        auto *scroll = new CanvasScrollView;
        auto view = std::make_unique<CanvasView>(*model, status);
        Workbench workbench(*ToolSettings::shared(), *model, status, metadata, scroll, EditorActions{});
        scroll->setDocumentView(view.get());
        workbench.resize(400, 300);
        EXPECT_EQ(workbench.scrollView(), scroll);
        EXPECT_EQ(scroll->parentWidget(), &workbench);
        scroll->hide();  // the window colour shows where nothing covers it
        const QImage grab = workbench.grab().toImage();
        EXPECT_EQ(TestImages::pixel(grab, 200, 150), Palette::window.resolve(palette));
        view.reset();
    }
}

} // namespace
