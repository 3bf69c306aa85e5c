/*
 * Converts and scales one throwaway large image so that Qt's pool threads exist before the filter.
 */
#include "DecoderService.h"

#include <QImage>

void warmUpQtThreads()
{
    QImage large(2048, 2048, QImage::Format_RGBA8888);
    large.fill(Qt::red);
    (void)large.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
        .scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
