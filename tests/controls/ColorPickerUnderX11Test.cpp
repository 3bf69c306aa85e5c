// The screen sampler for real, on an X server (the ColorPickerUnderXvfb test runs these).
#include "controls/LMColorPicker.h"

#include "ControlsFixture.h"
#include "objects/ColorString.h"
#include "platform/sampler/SamplerOverlay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class PickerUnderX11 : public ControlsFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ControlsFixture::SetUp();
        settings->setPrimary(Qt::white);
        target.setAutoFillBackground(true);
        QPalette blue;
        blue.setColor(QPalette::Window, QColor(0x33, 0x66, 0xCC));
        target.setPalette(blue);
        target.setGeometry(700, 200, 300, 200);
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        picker = new LMColorPicker(*settings, ColorTarget::left);
        showInWindow(picker);
        QTest::qWait(200);  // the X server has drawn both
    }
    void TearDown() override
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        ControlsFixture::TearDown();
    }
    SamplerOverlay *openSampler()
    {
        QTest::mouseClick(picker->eyedropperButton(), Qt::LeftButton);
        waitUntil([] { return dynamic_cast<SamplerOverlay *>(QApplication::activePopupWidget()) != nullptr; });
        auto *overlay = dynamic_cast<SamplerOverlay *>(QApplication::activePopupWidget());
        if (overlay)
            (void)QTest::qWaitForWindowExposed(overlay);
        return overlay;
    }

    QWidget target;
    LMColorPicker *picker = nullptr;
};

TEST_F(PickerUnderX11, AClickOnAWindowShowingAColourPicksIt)
{
    SamplerOverlay *overlay = openSampler();
    ASSERT_TRUE(overlay);
    const QPoint onTarget = target.mapToGlobal(QPoint(150, 100));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(onTarget));
    ASSERT_TRUE(waitUntil([&] { return picker->hex() == QLatin1String("#3366CC"); }));
    EXPECT_EQ(hexString(settings->primary()), QStringLiteral("#3366CC"));
}

TEST_F(PickerUnderX11, EscapeChangesNothing)
{
    SamplerOverlay *overlay = openSampler();
    ASSERT_TRUE(overlay);
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(picker->hex(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(settings->primary(), QColor(Qt::white));
}

} // namespace
