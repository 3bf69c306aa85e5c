// The filter kernels on a 6000 × 4000 picture, against libvips and ImageMagick doing the same job
// in the same run. The comparators run as command-line tools on raw files; each is timed together
// with a no-op run of the same tool on the same files (vips copy, convert in out), and only the
// difference is reported, so reading and writing the picture is not counted against them.
#include "platform/filters/ColorClamp.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorInvert.h"
#include "platform/filters/ColorMatrix.h"
#include "platform/filters/ColorPosterize.h"
#include "platform/filters/ExposureAdjust.h"
#include "platform/filters/GammaAdjust.h"
#include "platform/filters/GaussianBlur.h"
#include "platform/filters/HueAdjust.h"
#include "platform/filters/MotionBlur.h"
#include "platform/filters/Noise.h"
#include "platform/filters/SepiaTone.h"
#include "platform/filters/TemperatureAndTint.h"
#include "platform/filters/Vibrance.h"
#include "platform/filters/VignetteEffect.h"
#include "platform/filters/AutoEnhance.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <numbers>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Handed to posix_spawn so that the tools inherit this process's environment.
extern char **environ;

namespace {

// At four bytes a pixel the raw picture is 96,000,000 bytes, which is why the tools' reading and
// writing has to be taken off their times.
constexpr int width = 6000, height = 4000;
constexpr double pi = std::numbers::pi;

// A photograph-like picture: smooth colour fields, hard edges and some grain, opaque.
const QImage &picture()
{
    static const QImage image = [] {
        QImage im(width, height, QImage::Format_RGBA8888_Premultiplied);
        // A fixed start value makes the grain, and so the whole picture, the same in every run.
        std::uint32_t state = 12345;
        for (int y = 0; y < height; ++y) {
            std::uint8_t *p = im.scanLine(y);
            for (int x = 0; x < width; ++x, p += 4) {
                // Unsigned arithmetic wraps at 32 bits, which is well defined and is what this
                // kind of generator relies on.
                state = state * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the grain runs from −8 to 7. The high bits
                // are used because the low bits of such a generator repeat quickly. All three
                // channels of a pixel get the same grain.
                const int grain = int(state >> 28) - 8;
                // A chessboard of tiles 400 wide and 300 high. The pixel (0, 0) gives 0 + 0 and is
                // raised; (450, 100) gives 1 + 0 and is not.
                const bool edge = ((x / 400) + (y / 300)) % 2 == 0;
                // The clamp is needed: red can reach 120 + 100 + 7 + 30 = 257, which would wrap to
                // 1 in a byte.
                p[0] = std::uint8_t(std::clamp(int(120 + 100 * std::sin(x * 0.001)) + grain + (edge ? 30 : 0), 0, 255));
                p[1] = std::uint8_t(std::clamp(int(110 + 90 * std::cos(y * 0.0015)) + grain, 0, 255));
                p[2] = std::uint8_t(std::clamp(int(90 + 60 * std::sin((x + y) * 0.0007)) + grain - (edge ? 20 : 0), 0, 255));
                // With full alpha, premultiplied and straight colour are the same, so the bytes
                // can be given to tools that expect straight RGBA without converting them.
                p[3] = 255;
            }
        }
        return im;
    }();
    return image;
}

// ---- comparators on the command line ----------------------------------------------------

struct Files {
    // The directory and every file in it are removed when this object is destroyed; as the only
    // instance is a static, that is at the end of the program.
    QTemporaryDir dir;
    QString raw, vips, mask;
    // Both stay false unless the constructor finds the tool; the benchmarks then skip with an
    // error instead of timing a command that cannot run.
    bool haveVips = false, haveMagick = false;
    QString vipsTool, magickTool;

    // Writes the raw picture and the mask, then looks for the tools. The order matters for vips,
    // whose conversion reads the raw file. ImageMagick reads the raw file directly and needs no
    // preparation.
    Files()
    {
        raw = dir.filePath(QStringLiteral("in.rgba"));
        vips = dir.filePath(QStringLiteral("in.v"));
        mask = dir.filePath(QStringLiteral("line.mat"));
        QFile file(raw);
        if (file.open(QIODevice::WriteOnly)) {
            // Written row by row, 24,000 bytes each, so any padding a QImage might keep at the end
            // of its lines would not reach the file.
            const QImage &image = picture();
            for (int y = 0; y < height; ++y)
                file.write(reinterpret_cast<const char *>(image.constScanLine(y)), width * 4);
        }
        QFile line(mask);
        if (line.open(QIODevice::WriteOnly)) {
            // A 201 × 1 box, the counterpart of a motion blur of 200 pixels at 0°.
            QByteArray text = "201 1 201 0\n";
            // The header gives width 201, height 1, scale 201 and offset 0. The 201 ones add up to
            // 201 and are divided by the scale, so the mask averages and leaves the brightness
            // unchanged.
            for (int i = 0; i < 201; ++i)
                text += i ? " 1" : "1";
            line.write(text + "\n");
        }
        vipsTool = QStandardPaths::findExecutable(QStringLiteral("vips"));
        magickTool = QStandardPaths::findExecutable(QStringLiteral("convert"));
        // vips is used only if it is found and also manages to turn the raw file, with its four
        // bands, into its own format. The `&&` keeps `run` from being called with an empty program
        // path.
        haveVips = !vipsTool.isEmpty()
            && run({vipsTool, QStringLiteral("rawload"), raw, vips, QString::number(width), QString::number(height),
                    QStringLiteral("4")}) >= 0;
        haveMagick = !magickTool.isEmpty();
    }

    // Seconds the command took, or −1 when it failed.
    static double run(const QStringList &arguments)
    {
        // These arrays own the text that `argv` points into. All of them are added before the
        // first pointer is taken and they must live until the spawn has happened.
        std::vector<QByteArray> bytes;
        for (const QString &a : arguments)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        // The argument list must end with a null pointer; that is how the spawned program finds
        // its end.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output and error text of the tools goes to /dev/null, so it neither mixes with the
        // benchmark's report nor costs time on a terminal.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        // posix_spawn does not search PATH, so the first argument must be the full path that
        // `findExecutable` returned. It reports failure through its return value, not through
        // errno.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        // Blocks until the tool ends and also reaps it. The clock is read afterwards, so the time
        // covers starting the process, its work and its exit.
        waitpid(pid, &status, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A tool that was killed by a signal or returned a nonzero code counts as failed, so its
        // time is never mistaken for a result.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
    }

    // Raw data has no header, so the size and depth must stand before the input name. An empty
    // `operation` gives the no-op: the same read and write with nothing between them.
    QStringList magick(const QStringList &operation) const
    {
        const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
        QStringList a{magickTool, QStringLiteral("-size"), size, QStringLiteral("-depth"), QStringLiteral("8"),
                      QStringLiteral("rgba:") + raw};
        a += operation;
        a += QStringLiteral("rgba:") + dir.filePath(QStringLiteral("out.rgba"));
        return a;
    }
    // vips wants the operation's name first, then input and output, then its parameters.
    // {"gaussblur", "3"} becomes `vips gaussblur in.v out.v 3`. The list must not be empty,
    // because its first element is taken unchecked.
    QStringList vipsOp(const QStringList &operation) const
    {
        QStringList a{vipsTool, operation.first(), vips, dir.filePath(QStringLiteral("out.v"))};
        a += operation.mid(1);
        return a;
    }
};

// The first call writes the picture and runs the vips conversion. The callers fetch the reference
// before their loops, so this preparation is not part of any reported time.
Files &files()
{
    static Files f;
    return f;
}

// One iteration: the operation and the tool's no-op, the difference as the time.
void external(benchmark::State &state, bool available, const QStringList &operation, const QStringList &noop)
{
    // Checked before anything is run, as the command lists hold an empty program path when the
    // tool is absent.
    if (!available) {
        state.SkipWithError("tool not installed");
        return;
    }
    for (auto _ : state) {
        // The no-op is run again in every iteration, right after the operation, so both see
        // similar conditions on the machine.
        const double op = Files::run(operation), base = Files::run(noop);
        if (op < 0 || base < 0) {
            state.SkipWithError("tool failed");
            return;
        }
        // With 1.20 s for the operation and 0.95 s for the no-op, 0.25 s is reported. If noise
        // makes the no-op the slower one, the time becomes a microsecond instead of zero or less.
        state.SetIterationTime(std::max(1e-6, op - base));
    }
}

void vips(benchmark::State &state, const QStringList &operation)
{
    Files &f = files();
    // `copy` reads and writes the same kind of file as the operation, so the difference leaves the
    // operation itself.
    external(state, f.haveVips, f.vipsOp(operation), f.vipsOp({QStringLiteral("copy")}));
}

void magick(benchmark::State &state, const QStringList &operation)
{
    Files &f = files();
    external(state, f.haveMagick, f.magick(operation), f.magick({}));
}

// A cheap colour operation costs less than the noise of reading and writing the picture, so
// ImageMagick runs it `repeat` times in one command and the time is divided by that count.
constexpr int repeat = 8;
// Starting the process, reading and writing occur once in both commands and cancel out, which
// leaves `times` runs of the operation. With 2.6 s against 1.0 s and eight repeats, (2.6 − 1.0) /
// 8 = 0.2 s is reported for one.
void magickRepeatedTimes(benchmark::State &state, const QStringList &operation, int times)
{
    Files &f = files();
    if (!f.haveMagick) {
        state.SkipWithError("tool not installed");
        return;
    }
    // The whole option list is repeated, so an entry of several options counts as one unit and its
    // time is that of all of them together. Each repeat works on the result of the one before.
    QStringList chain;
    for (int i = 0; i < times; ++i)
        chain += operation;
    for (auto _ : state) {
        const double op = Files::run(f.magick(chain)), base = Files::run(f.magick({}));
        if (op < 0 || base < 0) {
            state.SkipWithError("tool failed");
            return;
        }
        state.SetIterationTime(std::max(1e-6, (op - base) / times));
    }
}

void magickRepeated(benchmark::State &state, const QStringList &operation)
{
    magickRepeatedTimes(state, operation, repeat);
}

// The cheapest operations (a few milliseconds each) vanish in the noise of a one-second run even
// eight times over: these run 32 times in one command.
void magickRepeated32(benchmark::State &state, const QStringList &operation)
{
    magickRepeatedTimes(state, operation, 32);
}

// The kernel gets the shared picture as a constant and returns a new one, so allocating the result
// is part of our time. The picture is fetched before the loop, which keeps its making out.
void ours(benchmark::State &state, const std::function<QImage(const QImage &, const QRect &)> &kernel)
{
    const QImage &image = picture();
    for (auto _ : state) {
        QImage out = kernel(image, image.rect());
        benchmark::DoNotOptimize(out.constBits());
    }
}

// `body` is an expression that sees the picture as `i` and the full rectangle as `r`. Entries wrap
// it in parentheses because the preprocessor does not treat braces as grouping: the commas in
// `ColorControls{0, 0, 1}` would otherwise split it into several arguments.
#define KOLVANE_PAIR(name, body) \
    void name(benchmark::State &state) { ours(state, [](const QImage &i, const QRect &r) { return body; }); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// `tool` names one of the functions above, such as `vips` or `magickRepeated`, and the remaining
// arguments become its option list. They are evaluated when the benchmark runs, so an entry may
// use `files()`. Manual time is needed because the functions report a difference, not the loop's
// own duration.
#define EXTERNAL(name, tool, ...) \
    void name(benchmark::State &state) { tool(state, QStringList{__VA_ARGS__}); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Cheap operations: more runs to average the noise of the subtraction.
#define EXTERNAL5(name, tool, ...) \
    void name(benchmark::State &state) { tool(state, QStringList{__VA_ARGS__}); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The comparators that take minutes at this size run once.
#define EXTERNAL_ONCE(name, tool, ...) \
    void name(benchmark::State &state) { tool(state, QStringList{__VA_ARGS__}); } \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

using namespace Filters;

// Stretches the range 20 to 230 to the full 0 to 1, the counterpart of `-level 8%,90%`. The scale
// is 255 / 210 ≈ 1.214 and the bias −20 / 210 ≈ −0.095, so 125 becomes 105 / 210 = 0.5. Inputs
// outside the range leave 0 to 1: 10 gives about −0.048. The chain that uses this therefore clamps
// before it applies the gamma.
ColorMatrix levelsMatrix()
{
    const double black = 20 / 255.0, top = 230 / 255.0, scale = 1 / (top - black);
    ColorMatrix m;
    m.rVector = {scale, 0, 0, 0};
    m.gVector = {0, scale, 0, 0};
    m.bVector = {0, 0, scale, 0};
    m.biasVector = {-black * scale, -black * scale, -black * scale, 0};
    return m;
}

ColorMatrix thresholdMatrix()
{
    // The bias puts 128 exactly at 0.5 and the factor of 1000 makes the step steep: 127 gives
    // about −3.4 and 129 about 4.4. The clamp that follows in the chain turns these into 0 and 1.
    const double b = 128 / -255.0 * 1000 + 0.5;
    ColorMatrix m;
    // All three outputs read red alone. That is enough because the chain removes the colour first,
    // so the three channels are equal when they get here.
    m.rVector = m.gVector = m.bVector = {1000, 0, 0, 0};
    m.biasVector = {b, b, b, 0};
    return m;
}

// Blurs.
KOLVANE_PAIR(Gaussian3_Kolvane, (GaussianBlur{3}.apply(i, r)))
EXTERNAL(Gaussian3_Vips, vips, "gaussblur", "3")
EXTERNAL(Gaussian3_VipsAccurate, vips, "gaussblur", "3", "--min-ampl", "0.005")
EXTERNAL(Gaussian3_Magick, magick, "-blur", "0x3")
KOLVANE_PAIR(Gaussian50_Kolvane, (GaussianBlur{50}.apply(i, r)))
EXTERNAL(Gaussian50_Vips, vips, "gaussblur", "50")
EXTERNAL_ONCE(Gaussian50_VipsAccurate, vips, "gaussblur", "50", "--min-ampl", "0.005")
EXTERNAL_ONCE(Gaussian50_Magick, magick, "-blur", "0x50")
KOLVANE_PAIR(Motion200_Kolvane, (MotionBlur{100, 0}.apply(i, r)))
KOLVANE_PAIR(Motion200At30_Kolvane, (MotionBlur{100, pi / 6}.apply(i, r)))
KOLVANE_PAIR(Motion200At70_Kolvane, (MotionBlur{100, 70 * pi / 180}.apply(i, r)))
EXTERNAL(Motion200_Vips, vips, "conv", files().mask)
EXTERNAL_ONCE(Motion200_Magick, magick, "-motion-blur", "200x100+0")

// Colour adjustments.
KOLVANE_PAIR(Invert_Kolvane, (ColorInvert{}.apply(i, r)))
EXTERNAL5(Invert_Vips, vips, "invert")
EXTERNAL(Invert_Magick, magickRepeated, "-negate")
EXTERNAL(Invert_Magick32, magickRepeated32, "-negate")
// In place, as ImageMagick's repeated operations work: no new picture to allocate.
void Invert_KolvaneInPlace(benchmark::State &state)
{
    // A deep copy, as the loop overwrites its picture and the shared one must stay intact for the
    // other benchmarks.
    QImage image = picture().copy();
    for (auto _ : state) {
        // Each pass works on the result of the one before, so every second inversion brings the
        // original back.
        applyColorChainInPlace(image, image.rect(), ColorInvert{});
        benchmark::DoNotOptimize(image.constBits());
    }
}
// No fixed count here: the library repeats the pass until at least a second of wall-clock time has
// gathered.
BENCHMARK(Invert_KolvaneInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
void Threshold_KolvaneInPlace(benchmark::State &state)
{
    QImage image = picture().copy();
    for (auto _ : state) {
        // Three steps in one pass, in this order: remove the colour, apply the steep step, clamp.
        // From the second pass on the input is already black and white.
        applyColorChainInPlace(image, image.rect(), ColorControls{0, 0, 1}, thresholdMatrix(), ColorClamp{});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(Threshold_KolvaneInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
void Gamma_KolvaneInPlace(benchmark::State &state)
{
    QImage image = picture().copy();
    for (auto _ : state) {
        // The power 0.8 corresponds to the 1.25 given to vips and ImageMagick, which both use the
        // reciprocal: 1 / 1.25 = 0.8. Every pass starts from the picture the last one left.
        applyColorChainInPlace(image, image.rect(), GammaAdjust{0.8});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(Gamma_KolvaneInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// The 1.3 stands against the saturation of 130 in `-modulate`. ImageMagick needs two operations
// for this job, so its repeated unit is the pair and the reported time covers both.
KOLVANE_PAIR(Tone_Kolvane, (ColorControls{1.3, 0.05, 1.2}.apply(i, r)))
EXTERNAL(Tone_Magick, magickRepeated, "-brightness-contrast", "10x20", "-modulate", "100,130")
KOLVANE_PAIR(Grayscale_Kolvane, (ColorControls{0, 0, 1}.apply(i, r)))
EXTERNAL5(Grayscale_Vips, vips, "colourspace", "b-w")
EXTERNAL(Grayscale_Magick, magickRepeated, "-modulate", "100,0")
KOLVANE_PAIR(Sepia_Kolvane, (SepiaTone{0.8}.apply(i, r)))
EXTERNAL(Sepia_Magick, magickRepeated, "-sepia-tone", "80%")
KOLVANE_PAIR(Threshold_Kolvane, (applyColorChain(i, r, ColorControls{0, 0, 1}, thresholdMatrix(), ColorClamp{})))
EXTERNAL(Threshold_Magick, magickRepeated, "-threshold", "50%")
EXTERNAL(Threshold_Magick32, magickRepeated32, "-threshold", "50%")
KOLVANE_PAIR(Posterize_Kolvane, (ColorPosterize{6}.apply(i, r)))
EXTERNAL(Posterize_Magick, magick, "-posterize", "6")
KOLVANE_PAIR(Levels_Kolvane, (applyColorChain(i, r, levelsMatrix(), ColorClamp{}, GammaAdjust{1 / 1.2})))
EXTERNAL(Levels_Magick, magickRepeated, "-level", "8%,90%,1.2")
KOLVANE_PAIR(Gamma_Kolvane, (GammaAdjust{0.8}.apply(i, r)))
EXTERNAL5(Gamma_Vips, vips, "gamma", "--exponent", "1.25")
EXTERNAL(Gamma_Magick, magickRepeated, "-gamma", "1.25")
EXTERNAL(Gamma_Magick32, magickRepeated32, "-gamma", "1.25")
KOLVANE_PAIR(Hue_Kolvane, (HueAdjust(pi / 3).apply(i, r)))
EXTERNAL(Hue_Magick, magickRepeated, "-modulate", "100,100,133.3")
KOLVANE_PAIR(Exposure_Kolvane, (ExposureAdjust{0.5}.apply(i, r)))
EXTERNAL5(Exposure_Vips, vips, "linear", "1.414", "0", "--uchar")
EXTERNAL(Exposure_Magick, magickRepeated, "-evaluate", "multiply", "1.414")
KOLVANE_PAIR(Vibrance_Kolvane, (Vibrance{0.5}.apply(i, r)))
KOLVANE_PAIR(Warmth_Kolvane, (TemperatureAndTint({6500, 0}, {4500, 20}).apply(i, r)))
KOLVANE_PAIR(Vignette_Kolvane, (VignetteEffect{QPointF(3000, 2000), 2400, 0.6, 0.6}.apply(i, r)))
KOLVANE_PAIR(Noise_Kolvane, (Noise{0.2, 0.3}.apply(i, r)))
KOLVANE_PAIR(Enhance_Kolvane, (AutoEnhance::analyse(i, r).apply(i, r)))

} // namespace

