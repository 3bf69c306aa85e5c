// Start-up: from starting the process to the first frame on the X server that shows a
// 24-megapixel JPEG given on the command line, against feh, qimgv and ImageMagick's display of
// the same file on the same server, all timed the same way: the root window is read every few
// milliseconds until the picture's four colours show.
//
// Cold: the kernel's page cache is dropped before each start (needs root), so the programs,
// their libraries and the picture are read from disk, and each start gets a home of its own.
// Warm: one untimed start first, then every start in the same home with everything cached;
// each warm start also reports the program's resident memory with the picture shown.
// This binary links no Qt: a library the benchmark itself had mapped would stay cached and
// make our cold starts look warmer than the peers'. Each program's "libraries" counter is the
// number of distinct shared objects its process has mapped when the picture first shows.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/kolvane_bench_StartupBench
#include <benchmark/benchmark.h>

#include "RootWindow.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;


fs::path scratchFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp && *tmp ? tmp : "/tmp") / "kolvane_bench_startup";
    fs::create_directories(folder);
    return folder;
}

// 6000 × 4000: four coloured quadrants over a little noise, as a JPEG at quality 92.
std::string picture()
{
    const fs::path jpeg = scratchFolder() / "startup-24mp.jpg";
    if (fs::exists(jpeg))
        return jpeg;
    constexpr int width = 6000, height = 4000;
    const fs::path ppm = scratchFolder() / "startup-24mp.ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        std::vector<unsigned char> row(size_t(width) * 3);
        std::uint32_t seed = 5;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const ScreenColour c = quadrantColours[(y >= height / 2) * 2 + (x >= width / 2)];
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 24);
                row[size_t(x) * 3 + 0] = static_cast<unsigned char>((c.red * 9 + noise) / 10);
                row[size_t(x) * 3 + 1] = static_cast<unsigned char>((c.green * 9 + noise) / 10);
                row[size_t(x) * 3 + 2] = static_cast<unsigned char>((c.blue * 9 + noise) / 10);
            }
            out.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
        }
    }
    const std::string command = "cjpeg -quality 92 -outfile '" + jpeg.string() + "' '" + ppm.string() + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cjpeg failed\n");
    fs::remove(ppm);
    return jpeg;
}

// A home folder with its XDG folders, removed with it.
class Home {
public:
    Home()
    {
        static int serial = 0;
        path_ = scratchFolder() / ("home-" + std::to_string(getpid()) + '-' + std::to_string(++serial));
        for (const char *folder : {"config", "data", "cache", "runtime", "tmp"})
            fs::create_directories(path_ / folder);
        fs::permissions(path_ / "runtime", fs::perms::owner_all);
    }
    ~Home()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Home(const Home &) = delete;
    Home &operator=(const Home &) = delete;
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

bool dropPageCache()
{
    sync();
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, "3", 1) == 1;
    close(fd);
    return written;
}

// The distinct shared objects (".so" files, the loader included) a process has mapped.
int mappedLibraries(pid_t process)
{
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        const std::string name = fs::path(path).filename().string();
        if (name.find(".so") != std::string::npos)
            files.insert(path);
    }
    return int(files.size());
}

// The resident memory of a process in megabytes (its VmRSS: its own pages and the shared ones it
// maps), or a negative number when it cannot be read.
double residentMegabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024 / 1e6;
    return -1;
}

struct Start {
    double seconds = -1;     // negative when the picture never showed
    int libraries = 0;       // mapped by the program's process when it did
    double residentMB = -1;  // its resident memory a while later, when asked for
};

// From starting the program to the picture on the server; the program and whatever it started
// are then ended. With `measureResident`, also the program's resident memory once the picture
// has shown for a while (its helpers not counted).
Start startOnce(RootWindow &root, const std::vector<std::string> &command, const Home &home,
                bool measureResident = false)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        const std::string base = home.path();
        setenv("HOME", base.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
        setenv("TMPDIR", (base + "/tmp").c_str(), 1);
        // Nothing reads the terminal: a program started in a process group of its own that
        // touched it would be stopped.
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    setpgid(child, child);
    Start result;
    int status = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        if (root.showsQuadrants(40, 20)) {
            result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.libraries = mappedLibraries(child);
            if (measureResident) {
                // Whatever follows the first sight (the full picture after its quick copy, the
                // copies let go of on workers) has settled by then.
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                result.residentMB = residentMegabytes(child);
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
    // Let the server forget the last window before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return result;
}

// A failed start ends the run: a skipped repetition would break the repetitions' statistics.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// Another running copy of the program being timed, found by the name of each process's
// executable: its pages stay in the cache whatever is dropped, so a cold start beside it is warm.
bool anotherCopyRuns(const std::string &program)
{
    const std::string name = fs::path(program).filename().string();
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code unreadable;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", unreadable);
        if (!unreadable && exe.filename().string() == name)
            return true;
    }
    return false;
}

void startToPicture(benchmark::State &state, const std::vector<std::string> &command, bool cold)
{
    // One connection for the whole run: with no client left the server resets, and refuses
    // connections while it does.
    static RootWindow root;
    if (!root.ok())
        fail("needs an X server of depth 24 (run under xvfb-run)");
    if (cold && access("/proc/sys/vm/drop_caches", W_OK) != 0)
        fail("cold starts drop the page cache, which needs root");
    if (cold && anotherCopyRuns(command.front()))
        fail(command.front() + " is already running: its pages stay cached, so no start would be cold");
    std::vector<std::string> line = command;
    line.push_back(picture());
    auto warmHome = std::make_unique<Home>();
    if (!cold && startOnce(root, line, *warmHome).seconds < 0)
        fail(command.front() + " never showed the picture");
    for (auto _ : state) {
        std::unique_ptr<Home> ownHome = cold ? std::make_unique<Home>() : nullptr;
        if (cold && !dropPageCache())
            fail(std::string("the page cache could not be dropped: ") + std::strerror(errno));
        const Start started = startOnce(root, line, cold ? *ownHome : *warmHome, !cold);
        if (started.seconds < 0)
            fail(command.front() + " never showed the picture");
        state.SetIterationTime(started.seconds);
        state.counters["libraries"] = started.libraries;
        if (!cold)
            state.counters["resident MB"] = started.residentMB;
    }
}

// The whole picture, fitted to the window, in each program.
const std::vector<std::string> kolvane = {KOLVANE_BINARY};
const std::vector<std::string> feh = {"feh", "--scale-down"};
const std::vector<std::string> qimgv = {"qimgv"};
const std::vector<std::string> display = {"display"};

void BM_KolvaneCold(benchmark::State &state) { startToPicture(state, kolvane, true); }
void BM_FehCold(benchmark::State &state) { startToPicture(state, feh, true); }
void BM_QimgvCold(benchmark::State &state) { startToPicture(state, qimgv, true); }
void BM_ImageMagickDisplayCold(benchmark::State &state) { startToPicture(state, display, true); }
void BM_KolvaneWarm(benchmark::State &state) { startToPicture(state, kolvane, false); }
void BM_FehWarm(benchmark::State &state) { startToPicture(state, feh, false); }
void BM_QimgvWarm(benchmark::State &state) { startToPicture(state, qimgv, false); }
void BM_ImageMagickDisplayWarm(benchmark::State &state) { startToPicture(state, display, false); }

double smallest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

double largest(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// Five starts, each its own repetition, reported with their min, median and max.
#define STARTUP_BENCHMARK(name)                                                                                       \
    BENCHMARK(name)                                                                                                   \
        ->UseManualTime()                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                               \
        ->Iterations(1)                                                                                               \
        ->Repetitions(5)                                                                                              \
        ->ComputeStatistics("min", smallest)                                                                          \
        ->ComputeStatistics("max", largest)
STARTUP_BENCHMARK(BM_KolvaneCold);
STARTUP_BENCHMARK(BM_FehCold);
STARTUP_BENCHMARK(BM_QimgvCold);
STARTUP_BENCHMARK(BM_ImageMagickDisplayCold);
STARTUP_BENCHMARK(BM_KolvaneWarm);
STARTUP_BENCHMARK(BM_FehWarm);
STARTUP_BENCHMARK(BM_QimgvWarm);
STARTUP_BENCHMARK(BM_ImageMagickDisplayWarm);

} // namespace

BENCHMARK_MAIN();
