/*
 * Makes video clips with the ffmpeg command line tool when a test first asks for them, keeps them
 * in a temporary folder, and gives tests the means to judge decoded frames. In the grey clips each
 * frame's brightness follows from its number, so a picture can be traced back to its frame. The
 * colour clips show four known colours, encoded with a chosen codec, matrix and range. Both `path`
 * functions write under a partial name and rename at the end, so an existing file is a finished
 * one. The ffmpeg decoders supply reference pictures to compare with.
 */
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QProcess>

#include <cmath>
#include <memory>
#include <thread>

namespace VideoFixtures {

namespace {

// Frame N gets luma 28 + (53 N mod 200), so values stay within 28 to 227, and neutral chroma.
// Frame 4 gives 212 mod 200 = 12, so luma 40. The backslash keeps ffmpeg from taking the comma
// inside mod() as the end of the filter. `greyOfFrame` repeats this formula: change both together.
const QString greys = QStringLiteral("geq=lum='28+mod(N*53\\,200)':cb=128:cr=128");

// A white box in the top-left corner, which shows whether a picture was turned or flipped.
QString box(int width, int height)
{
    return QStringLiteral("drawbox=x=0:y=0:w=%1:h=%2:color=white:t=fill").arg(width).arg(height);
}

// The box is drawn after the greys, which would otherwise paint over it. At an eighth of each side
// (40 by 30 in a 320 by 240 clip) it stays outside the middle half that `meanGrey` averages.
QStringList greyInput(int width, int height, const QString &rate, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,%5,%6")
                .arg(width).arg(height).arg(rate).arg(seconds).arg(greys, box(width / 8, height / 8))};
}

const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"), QStringLiteral("-crf"), QStringLiteral("4"),
                       // Every frame differs wholly from the last: without this each would be
                       // a scene cut, a key frame without B-frames.
                       QStringLiteral("-x264-params"), QStringLiteral("scenecut=0:b-adapt=0:bframes=3")};

// The temporary folder follows TMPDIR, which the test main points into its sandbox, so the clips
// are shared by the tests of one run and go with it.
QString folder()
{
    static const QString where = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/video-fixtures");
        QDir().mkpath(dir);
        return dir;
    }();
    return where;
}

// Returns true just for a normal exit with code 0. `out` may be null, `errors` may not.
bool runHere(const QString &program, const QStringList &arguments, QByteArray *out, QString *errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *errors = QStringLiteral("it did not start");
        return false;
    }
    // Closes the child's standard input, so a program that reads it meets the end of input instead
    // of waiting.
    process.closeWriteChannel();
    QByteArray bytes;
    // Output is taken while the child runs, in waits of at most 100 ms, as raw video can be far
    // larger than a pipe holds.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        bytes += process.readAllStandardOutput();
    }
    // Picks up what arrived between the last read in the loop and the exit.
    bytes += process.readAllStandardOutput();
    if (out)
        *out = bytes;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// On a thread of its own: the thread sanitizer loses track of the locks of a thread that has
// started a child process, and the test's main thread hands work to the players' and decoders'
// threads.
bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    // The thread gets copies and answers on the heap: it touches nothing of this stack, which
    // the sanitizer would otherwise see reused after the join it may not see.
    struct Answer {
        bool ok = false;
        QByteArray bytes;
        QString errors;
    };
    const auto answer = std::make_shared<Answer>();
    std::thread([answer, program = QString(program), arguments = QStringList(arguments)] {
        answer->ok = runHere(program, arguments, &answer->bytes, &answer->errors);
    }).join();
    // The bytes are handed over even when the program failed, so callers go by the returned bool.
    if (out)
        *out = answer->bytes;
    // Reported after the join, on the caller's thread, not on the one that ran the program.
    if (!answer->ok)
        ADD_FAILURE() << program.toStdString() << " failed: " << answer->errors.toStdString();
    return answer->ok;
}

// Each prepend goes in front of the last, so the command begins `-y -v error`. `-y` lets ffmpeg
// overwrite a partial file left by a failed attempt instead of asking.
bool ffmpeg(QStringList arguments)
{
    arguments.prepend(QStringLiteral("error"));
    arguments.prepend(QStringLiteral("-v"));
    arguments.prepend(QStringLiteral("-y"));
    return run(QStringLiteral("ffmpeg"), arguments);
}

// The output name comes last in each command because ffmpeg applies options to the file named
// after them.
bool make(Clip clip, const QString &out)
{
    auto with = [](QStringList a, const QStringList &b) { return a + b; };
    switch (clip) {
    case Clip::grey30Mp4:
        return ffmpeg(with(greyInput(320, 240, "30", 2), x264) + QStringList{out});
    case Clip::grey30HdMp4:
        // A key frame at most every 60 frames, and the clip has 60 (2 s at 30 per second), so a
        // seek into it has to decode from the start.
        return ffmpeg(with(greyInput(1920, 1080, "30", 2), x264) + QStringList{"-g", "60", "-preset", "veryfast", out});
    case Clip::grey30Webm:
        // For VP9 a bit rate of 0 makes `-crf` a constant quality; otherwise the bit rate would
        // cap it.
        return ffmpeg(greyInput(320, 240, "30", 2) + QStringList{"-c:v", "libvpx-vp9", "-crf", "10", "-b:v", "0", out});
    case Clip::bframes25Mp4:
        // One key frame a second, with B-frames from the x264 settings in between, so frames are
        // stored in another order than shown.
        return ffmpeg(with(greyInput(320, 240, "25", 2), x264) + QStringList{"-g", "25", out});
    case Clip::rotatedMp4:
    case Clip::portraitMp4: {
        const QString plain = out + QStringLiteral(".plain.mp4");
        const bool portrait = clip == Clip::portraitMp4;
        // The portrait clip is stored as 1920 by 1080 and becomes upright through its rotation
        // alone. At 0.2 s it has 6 frames, which keeps the large size quick to encode.
        const QStringList input = portrait ? greyInput(1920, 1080, "30", 0.2) : greyInput(192, 108, "30", 4);
        // ffmpeg writes the display matrix only when it copies the stream.
        return ffmpeg(with(input, x264) + QStringList{plain})
               && ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", out});
    }
    case Clip::soundMp4:
        return ffmpeg(greyInput(320, 240, "30", 2)
                      + QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"} + x264
                      + QStringList{"-c:a", "aac", "-shortest", out});
    case Clip::minuteMp4:
        return ffmpeg(with(greyInput(64, 48, "5", 60), x264) + QStringList{"-g", "10", out});
    case Clip::hourMp4:
        // 3725 frames at one a second last 1 h 2 min 5 s; the 16 by 16 size keeps that cheap.
        return ffmpeg(with(greyInput(16, 16, "1", 3725), x264) + QStringList{out});
    case Clip::almostMinuteMp4:
        // 599 frames at 10 a second, so the length stays just short of a minute.
        return ffmpeg(with(greyInput(16, 16, "10", 59.9), x264) + QStringList{out});
    case Clip::audioOnlyMov:
        return ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", out});
    case Clip::huge8kMp4:
        return ffmpeg(with(greyInput(7680, 4320, "1", 1), x264) + QStringList{"-preset", "ultrafast", out});
    case Clip::ntscMp4:
        // The rate is given as a fraction because 29.97 would be only close to it.
        return ffmpeg(with(greyInput(16, 16, "30000/1001", 1), x264) + QStringList{out});
    case Clip::slowMp4:
        // One and a half frames a second: 4 s hold 6 frames.
        return ffmpeg(with(greyInput(16, 16, "3/2", 4), x264) + QStringList{out});
    case Clip::oneFrameMp4:
        return ffmpeg(with(greyInput(320, 240, "30", 1), x264) + QStringList{"-frames:v", "1", out});
    case Clip::av1Mp4:
        return ffmpeg(greyInput(320, 240, "30", 1) + QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "30", out});
    }
    return false;
}

// ffmpeg picks the container from the extension, so it must suit the codec `make` uses for the
// same clip. Names must also differ, since `path` takes an existing file for the clip asked for.
QString fileName(Clip clip)
{
    switch (clip) {
    case Clip::grey30Mp4: return QStringLiteral("grey30.mp4");
    case Clip::grey30Webm: return QStringLiteral("grey30.webm");
    case Clip::grey30HdMp4: return QStringLiteral("grey30-hd.mp4");
    case Clip::bframes25Mp4: return QStringLiteral("bframes25.mp4");
    case Clip::rotatedMp4: return QStringLiteral("rotated.mp4");
    case Clip::portraitMp4: return QStringLiteral("portrait.mp4");
    case Clip::soundMp4: return QStringLiteral("sound.mp4");
    case Clip::minuteMp4: return QStringLiteral("minute.mp4");
    case Clip::hourMp4: return QStringLiteral("hour.mp4");
    case Clip::almostMinuteMp4: return QStringLiteral("almost-minute.mp4");
    case Clip::audioOnlyMov: return QStringLiteral("audio-only.mov");
    case Clip::huge8kMp4: return QStringLiteral("huge8k.mp4");
    case Clip::ntscMp4: return QStringLiteral("ntsc.mp4");
    case Clip::slowMp4: return QStringLiteral("slow.mp4");
    case Clip::av1Mp4: return QStringLiteral("av1.mp4");
    case Clip::oneFrameMp4: return QStringLiteral("one-frame.mp4");
    }
    return {};
}

} // namespace

QString path(Clip clip)
{
    static QMutex mutex;
    // Held while the clip is made, so two threads asking for the same clip don't write the same
    // partial file; the second finds it finished.
    const QMutexLocker lock(&mutex);
    const QString out = folder() + QLatin1Char('/') + fileName(clip);
    if (QFileInfo::exists(out))
        return out;
    // The mark goes in front of the name, as ffmpeg still needs the extension at the end.
    const QString partial = folder() + QStringLiteral("/partial-") + fileName(clip);
    if (!make(clip, partial) || !QFile::rename(partial, out)) {
        ADD_FAILURE() << "could not make " << fileName(clip).toStdString();
        return {};
    }
    return out;
}

// Averages the middle half of each side, which leaves out the white corner box whichever way the
// picture is turned. In a 320 by 240 picture that is x 80 to 239 and y 60 to 179. A null picture
// has no pixels to count and gives -1.
double meanGrey(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int x0 = rgb.width() / 4;
    const int y0 = rgb.height() / 4;
    double sum = 0;
    qint64 count = 0;
    for (int y = y0; y < rgb.height() - y0; ++y)
        for (int x = x0; x < rgb.width() - x0; ++x) {
            const QRgb p = rgb.pixel(x, y);
            sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3.0;
            ++count;
        }
    return count ? sum / double(count) : -1;
}

// The grey from 0 to 255 that frame n shows once decoded. Video luma in limited range runs from 16
// to 235, so it is stretched by 255/219: frame 3 has luma 28 + 159 = 187, which gives 171 * 255 /
// 219, about 199.1.
double greyOfFrame(int n)
{
    const double luma = 28 + (n * 53) % 200;
    return std::clamp((luma - 16) * 255.0 / 219.0, 0.0, 255.0);
}

// Looks among frames 0 to count - 1 and returns -1 if none is near enough. The greys repeat after
// 200 frames, and of equal distances the lowest number wins, so a later frame of a long clip comes
// back as its counterpart in the first 200.
int frameNumber(const QImage &image, int count)
{
    if (image.isNull())
        return -1;
    const double grey = meanGrey(image);
    // Neighbouring frames lie 53 luma levels apart, and within 60 frames no two closer than 2:
    // the nearest grey within three levels names the frame.
    int best = -1;
    // In grey levels: 3.5 * 219 / 255 is about 3 luma levels. A picture further than that from
    // every frame's grey keeps -1.
    double bestDistance = 3.5;
    for (int n = 0; n < count; ++n) {
        const double distance = std::abs(greyOfFrame(n) - grey);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return best;
}

// ffmpeg's own picture at that time, turned as the video asks. The raw output carries no size, so
// ffprobe is asked for it first.
std::optional<QImage> ffmpegFrame(const QString &video, double seconds)
{
    QByteArray probe;
    if (!run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height:stream_side_data=rotation",
                                       "-of", "default=noprint_wrappers=1", video}, &probe))
        return std::nullopt;
    int width = 0, height = 0, rotation = 0;
    for (const QByteArray &line : probe.split('\n')) {
        if (line.startsWith("width="))
            width = line.mid(6).toInt();
        else if (line.startsWith("height="))
            height = line.mid(7).toInt();
        else if (line.startsWith("rotation="))
            rotation = line.mid(9).toInt();
    }
    // ffmpeg turns the picture while decoding, but ffprobe reports the stored size. A rotation of
    // 90 or -90 leaves a remainder and swaps the sides, 1920 by 1080 becoming 1080 by 1920; 0 and
    // 180 don't.
    if (rotation % 180 != 0)
        std::swap(width, height);
    QByteArray pixels;
    // `-ss` stands before `-i`, so ffmpeg seeks in the input and then decodes up to the time,
    // given to the microsecond.
    if (!run(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds, 'f', 6), "-i", video, "-frames:v", "1",
                                        "-f", "rawvideo", "-pix_fmt", "rgba", "-"}, &pixels))
        return std::nullopt;
    // Must hold before the bytes are wrapped in a picture, which would read past their end if
    // there were too few. A time past the end of the video yields no frame and is caught here too.
    if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4) {
        ADD_FAILURE() << "ffmpeg gave " << pixels.size() << " bytes for " << width << " x " << height;
        return std::nullopt;
    }
    QImage image(reinterpret_cast<const uchar *>(pixels.constData()), width, height, width * 4, QImage::Format_RGBA8888);
    // The picture above only borrows the bytes of `pixels`, which end with this function; the copy
    // owns its own.
    return image.copy();
}

namespace {

const char *matrixName(Matrix matrix)
{
    switch (matrix) {
    case Matrix::bt601: return "bt601";
    case Matrix::bt709: return "bt709";
    case Matrix::bt2020: return "bt2020";
    }
    return "bt709";
}

// The tags ffmpeg writes for the matrix: colour space, primaries, transfer.
QStringList tagsOf(const ColourClip &clip)
{
    // Tags only label the stream and convert nothing. The pixels are converted by the scale filter
    // in `path`, which must use the same matrix and range, or players would show wrong colours.
    QStringList tags;
    switch (clip.matrix) {
    case Matrix::bt601:
        tags = {"-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m"};
        break;
    case Matrix::bt709:
        tags = {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
        break;
    case Matrix::bt2020:
        tags = {"-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "bt2020-10"};
        break;
    }
    // ffmpeg's names for the ranges: `pc` is full, `tv` is limited.
    return tags + QStringList{"-color_range", clip.fullRange ? "pc" : "tv"};
}

} // namespace

// In the order top left, top right, bottom left, bottom right, which is also how `quarterCentre`
// counts its index.
QList<QColor> quarterColours()
{
    return {QColor(230, 30, 140), QColor(20, 170, 90), QColor(250, 190, 20), QColor(40, 80, 220)};
}

// A readable label, such as "H.264 BT.601 full".
QString describe(const ColourClip &clip)
{
    const QString codec = clip.codec == Codec::h264 ? QStringLiteral("H.264") : QStringLiteral("VP9");
    const QString matrix = clip.matrix == Matrix::bt601 ? QStringLiteral("BT.601")
                           : clip.matrix == Matrix::bt709 ? QStringLiteral("BT.709")
                                                          : QStringLiteral("BT.2020");
    return codec + QLatin1Char(' ') + matrix + (clip.fullRange ? QStringLiteral(" full") : QStringLiteral(" limited"));
}

QString path(const ColourClip &clip)
{
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    // Every property of the clip is part of the name, as in colours-h264-bt601-full.mp4, so no two
    // kinds share a file. A new property has to be added here as well.
    const QString name = QStringLiteral("colours-%1-%2-%3.%4")
                             .arg(clip.codec == Codec::h264 ? "h264" : "vp9", matrixName(clip.matrix),
                                  clip.fullRange ? "full" : "limited", clip.codec == Codec::h264 ? "mp4" : "webm");
    const QString out = folder() + QLatin1Char('/') + name;
    if (QFileInfo::exists(out))
        return out;
    const QString still = folder() + QStringLiteral("/quarters.png");
    // One still serves all colour clips. The lock above also keeps it from being written twice at
    // once.
    if (!QFileInfo::exists(still)) {
        QImage quarters(640, 360, QImage::Format_RGB32);
        QPainter painter(&quarters);
        const QList<QColor> colours = quarterColours();
        // i % 2 picks the column and i / 2 the row: colour 2 starts at (0, 180).
        for (int i = 0; i < 4; ++i)
            painter.fillRect(QRect((i % 2) * 320, (i / 2) * 180, 320, 180), colours[i]);
        painter.end();
        if (!quarters.save(still)) {
            ADD_FAILURE() << "could not write the four colours";
            return {};
        }
    }
    // Names the matrix and range for the step from RGB to YUV instead of leaving them to ffmpeg's
    // defaults. The flags ask for exact rounding and full chroma, as the colours are compared
    // afterwards.
    const QString scale = QStringLiteral("scale=out_color_matrix=%1:out_range=%2:flags=accurate_rnd+full_chroma_int,format=yuv420p")
                              .arg(matrixName(clip.matrix), clip.fullRange ? "pc" : "tv");
    // The still is looped for one second at 30 frames a second, giving 30 equal frames.
    QStringList arguments{"-loop", "1", "-framerate", "30", "-t", "1", "-i", still, "-vf", scale};
    if (clip.codec == Codec::h264)
        arguments += QStringList{"-c:v", "libx264", "-crf", "4"};
    else
        arguments += QStringList{"-c:v", "libvpx-vp9", "-crf", "10", "-b:v", "0"};
    const QString partial = folder() + QStringLiteral("/partial-") + name;
    if (!ffmpeg(arguments + tagsOf(clip) + QStringList{partial}) || !QFile::rename(partial, out)) {
        ADD_FAILURE() << "could not make " << name.toStdString();
        return {};
    }
    return out;
}

// The reference colours of a clip: its first frame turned back to RGB with the matrix and range it
// was made with, stated outright so that the result doesn't hang on how ffmpeg reads the tags.
std::optional<QImage> ffmpegDecode(const ColourClip &clip)
{
    const QString video = path(clip);
    const QString scale = QStringLiteral("scale=in_color_matrix=%1:in_range=%2:flags=accurate_rnd+full_chroma_int,format=rgb24")
                              .arg(matrixName(clip.matrix), clip.fullRange ? "pc" : "tv");
    QByteArray pixels;
    if (!run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-frames:v", "1", "-vf", scale, "-f", "rawvideo", "-"}, &pixels))
        return std::nullopt;
    // Three bytes for each pixel of the 640 by 360 still, 691200 in all.
    if (pixels.size() != 640 * 360 * 3) {
        ADD_FAILURE() << "ffmpeg gave " << pixels.size() << " bytes";
        return std::nullopt;
    }
    return QImage(reinterpret_cast<const uchar *>(pixels.constData()), 640, 360, 640 * 3, QImage::Format_RGB888).copy();
}

// The mean colour of a small square at the centre of one quarter, well away from the edges where
// encoding blends neighbouring colours. `within` limits it to the part of the image that holds the
// picture; an empty one means the whole image.
QColor quarterCentre(const QImage &image, int index, QRect within)
{
    if (within.isEmpty())
        within = image.rect();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Centres lie at a quarter and three quarters of each side: in 640 by 360, index 1 gives (480,
    // 90) and index 2 gives (160, 270).
    const int cx = within.x() + within.width() * (1 + 2 * (index % 2)) / 4;
    const int cy = within.y() + within.height() * (1 + 2 * (index / 2)) / 4;
    // A fortieth of the shorter side, at least 1: a height of 360 gives 9, so a square of 19 by 19
    // pixels.
    const int half = std::max(1, std::min(within.width(), within.height()) / 40);
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) {
            // `within` may reach past the image; pixels outside are left out of the mean.
            if (!rgb.rect().contains(x, y))
                continue;
            const QRgb p = rgb.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++count;
        }
    // No pixel lay inside the image: the answer is an invalid QColor, and the division by zero is
    // avoided.
    if (count == 0)
        return {};
    return QColor(qRound(r / count), qRound(g / count), qRound(b / count));
}

} // namespace VideoFixtures
