// Where a session's picture comes from, and what starting does to the tool.

#include "photos-extension/PhotoSessionFixture.h"

#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "objects/ToolSettings.h"
#include "panels/InfoTab.h"
#include "panels/Workbench.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QLabel>
#include <QPainter>
#include <QProcess>

namespace {

// At 640 x 480 it differs from the 3000 x 2000 file and the 800 x 600 blank canvas, so the size
// alone shows which source was used. The red corner would give away a flipped or shifted picture.
QImage placeholderImage()
{
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 160, 90));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 100, 80), QColor(250, 20, 20));
    return image;
}

// The first `keep` bytes of a JPEG: it breaks off inside the picture.
QByteArray truncatedJpeg()
{
    // Half of the bytes keep the header, with its size, but lose the rest of the picture data. A
    // reader that accepted partial pictures would take this one for good.
    const QByteArray whole = PhotoFixtures::jpegBytes(1200, 900);
    return whole.left(whole.size() / 2);
}

// What the input offers as its file. Whether a placeholder comes with it is set separately in
// StartCase, so the two can be combined freely.
enum class Source { file, truncated, none };
// Where the pixels must have come from in the end, in falling order of preference.
enum class Expected { file, placeholder, blank };

struct StartCase {
    const char *name;
    Source source;
    bool placeholder;
    Expected expected;
};

// Shows the case's name in failure messages. It is found through the type's namespace, so it must
// stay beside StartCase.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class PhotoEditingStart : public PhotoSessionFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PhotoEditingStart, TakesTheFirstSourceThatWorks)
{
    const StartCase &c = GetParam();
    PhotoEditingInput input;
    QImage expectedImage;
    if (c.source == Source::file) {
        input = fileInput(writeFile(QStringLiteral("Photo.jpg"), PhotoFixtures::jpegBytes(3000, 2000)));
        // Read back from the input's own path, so the comparison is with the JPEG as compressed.
        // In the other two branches expectedImage stays null and is not looked at.
        expectedImage = QImage(input.fullSizeImagePath);
    } else if (c.source == Source::truncated) {
        input = fileInput(writeFile(QStringLiteral("Cut.jpg"), truncatedJpeg()));
    } else {
        input = fileInput(QString());
    }
    const QImage placeholder = c.placeholder ? placeholderImage() : QImage();
    PhotoEditingViewController &session = start(input, placeholder);

    const CanvasModel &model = *session.model();
    EXPECT_EQ(model.frames.size(), 1);
    EXPECT_EQ(model.layers.size(), 1u);
    switch (c.expected) {
    case Expected::file:
        // The size is asserted before the pixels, since comparing pictures of different sizes
        // would say nothing useful.
        ASSERT_EQ(QSize(model.width, model.height), QSize(3000, 2000));
        EXPECT_TRUE(TestImages::imagesNear(picture(), expectedImage, 2));
        break;
    case Expected::placeholder:
        ASSERT_EQ(QSize(model.width, model.height), QSize(640, 480));
        EXPECT_TRUE(TestImages::imagesNear(picture(), placeholder));
        break;
    case Expected::blank: {
        ASSERT_EQ(QSize(model.width, model.height), QSize(800, 600));
        // A known format with an alpha channel makes qAlpha() meaningful for each pixel. Both
        // loops stop at the first pixel that is not clear.
        const QImage blank = picture().convertToFormat(QImage::Format_ARGB32);
        bool allClear = true;
        for (int y = 0; y < blank.height() && allClear; ++y)
            for (int x = 0; x < blank.width() && allClear; ++x)
                allClear = qAlpha(blank.pixel(x, y)) == 0;
        EXPECT_TRUE(allClear) << "transparent";
        break;
    }
    }
    // The session keeps the input as given even when its file was of no use, as in the truncated
    // cases.
    EXPECT_EQ(session.input(), input);
    EXPECT_FALSE(session.edited());
    EXPECT_FALSE(session.canUndo()) << "starting is no step";
}

// The first case offers a placeholder too, so the file must win over it. A truncated file counts
// as no file: with a placeholder the result is 640 x 480, without one the clear 800 x 600 canvas.
INSTANTIATE_TEST_SUITE_P(
    Sources, PhotoEditingStart,
    ::testing::Values(StartCase{"FullSizeFile", Source::file, true, Expected::file},
                      StartCase{"PlaceholderWithoutFile", Source::none, true, Expected::placeholder},
                      StartCase{"Neither", Source::none, false, Expected::blank},
                      StartCase{"TruncatedFileWithPlaceholder", Source::truncated, true, Expected::placeholder},
                      StartCase{"TruncatedFileAlone", Source::truncated, false, Expected::blank}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

using PhotoEditingStartDetails = PhotoSessionFixture;

TEST_F(PhotoEditingStartDetails, ThePhotosMetadataStaysOutOfTheInfoTab)
{
    const QString path = writeFile(QStringLiteral("Tagged.jpg"), PhotoFixtures::jpegBytes(300, 200));
    QProcess exiv2;
    // Writes a title into the file with the exiv2 program, which must be installed for this test
    // to run.
    exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-M"), QStringLiteral("set Xmp.dc.title Boats at dusk"), path});
    ASSERT_TRUE(exiv2.waitForFinished(10000));
    ASSERT_EQ(exiv2.exitCode(), 0);
    // Reads the title back. If it had not been stored, an empty info tab would prove nothing.
    exiv2.start(QStringLiteral("exiv2"), {QStringLiteral("-pX"), path});
    ASSERT_TRUE(exiv2.waitForFinished(10000));
    ASSERT_TRUE(exiv2.readAllStandardOutput().contains("Boats at dusk")) << "the fixture carries XMP";

    PhotoEditingViewController &session = start(fileInput(path));
    // No placeholder is given, so a width of 300 can come from the file alone; a failed read would
    // give 800.
    ASSERT_EQ(session.model()->width, 300) << "the file itself was read";
    EXPECT_FALSE(session.metadata().value());
    EXPECT_TRUE(session.metadata().facts().isEmpty());
    // A tab made by the test on the session's metadata store, so it does not matter which panels
    // the session's own view has open.
    InfoTab tab(session.metadata(), *ToolSettings::shared());
    tab.resize(266, 600);
    tab.show();
    settle();
    ASSERT_TRUE(tab.noMetadataNote());
    EXPECT_TRUE(tab.noMetadataNote()->isVisible());
    EXPECT_EQ(tab.noMetadataNote()->text(), QStringLiteral("This picture has no metadata."));
}

// The tool set before the start and the one expected after it; equal values mean that starting
// leaves the tool alone.
struct ToolCase {
    Tool before;
    Tool after;
};

void PrintTo(const ToolCase &c, std::ostream *os)
{
    *os << rawValue(c.before).toStdString();
}

class PhotoEditingStartTool : public PhotoSessionFixture, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(PhotoEditingStartTool, TheHandAndTheSelectionToolsBecomeTheBrush)
{
    // Has to precede start(), which is what makes the switch. The settings are shared by the whole
    // process, so each case sets its own tool and does not rely on the one left over.
    ToolSettings::shared()->setTool(GetParam().before);
    start(fileInput(QString()), placeholderImage());
    EXPECT_EQ(ToolSettings::shared()->tool(), GetParam().after);
}

// Five tools give way to the brush, and three that must be kept guard against a start that resets
// the tool regardless.
INSTANTIATE_TEST_SUITE_P(Tools, PhotoEditingStartTool,
                         ::testing::Values(ToolCase{Tool::hand, Tool::brush}, ToolCase{Tool::rectSelect, Tool::brush},
                                           ToolCase{Tool::ellipseSelect, Tool::brush},
                                           ToolCase{Tool::lasso, Tool::brush},
                                           ToolCase{Tool::magicWand, Tool::brush},
                                           ToolCase{Tool::pencil, Tool::pencil}, ToolCase{Tool::move, Tool::move},
                                           ToolCase{Tool::text, Tool::text}),
                         [](const ::testing::TestParamInfo<ToolCase> &info) {
                             // The raw value doubles as the test's name, so it must be unique
                             // within the list and free of spaces and punctuation.
                             return rawValue(info.param.before).toStdString();
                         });

} // namespace
