// The test build's hooks. Each tries what the sandbox must stop; in a working sandbox none of
// them returns.
#include "DecoderService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

Result<DecodedPicture> survived()
{
    DecodedPicture picture;
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::green);
    picture.frames.append(TimedImage{image, 0.1});
    return picture;
}

} // namespace

Result<DecodedPicture> runTestHook(const QString &name)
{
    if (name == QLatin1String("open")) {
        const int fd = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    } else if (name == QLatin1String("connect")) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0) {
            (void)::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            ::close(fd);
        }
    } else if (name == QLatin1String("exec")) {
        char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
        char *const envp[] = {nullptr};
        ::execve(argv[0], argv, envp);
    } else if (name == QLatin1String("allocate")) {
        // Address space alone: the limit stops it long before the pages would be touched.
        std::vector<char *> blocks;
        for (;;)
            blocks.push_back(new char[std::size_t(256) << 20]);
    } else if (name == QLatin1String("spin")) {
        volatile quint64 counter = 0;
        for (;;)
            counter = counter + 1;
    } else if (name == QLatin1String("crash")) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    return survived();
}
