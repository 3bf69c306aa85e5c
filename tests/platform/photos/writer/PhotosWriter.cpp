// Adds photos to the library at argv[1], one after another, printing "added <id>" after each
// commit: argv[2] of them, or without end for "forever".
#include "support/photos/PhotoFixtures.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    PhotoLibrary library(QString::fromLocal8Bit(argv[1]));
    const bool forever = qstrcmp(argv[2], "forever") == 0;
    const int count = forever ? 0 : QByteArray(argv[2]).toInt();
    const QByteArray bytes = PhotoFixtures::pngBytes(16, 12, Qt::darkGreen);
    for (int i = 0; forever || i < count; ++i) {
        Result<QString> id = library.createAsset(bytes);
        if (!id) {
            std::printf("failed %s\n", qPrintable(id.error().message));
            return 1;
        }
        std::printf("added %s\n", qPrintable(*id));
        std::fflush(stdout);
    }
    return 0;
}
