#pragma once

#include "platform/decoding/DecoderProtocol.h"

#include <QByteArray>

// What the helper does with one request: the codec's own function on the bytes, in this
// (sandboxed) process. The video helper links no picture library and refuses them all.
DecoderResult serveRequest(const DecoderRequest &request, const QByteArray &bytes);
// The same for the video operations, which read the file through its descriptor. Only a
// regular file is read (a pipe or a device could block for ever). The picture helper refuses
// them all.
DecoderResult serveVideoRequest(const DecoderRequest &request, int fd);

// Readies what the helper's libraries load lazily (plug-ins, tables, thread pools) before the
// sandbox forbids opening files: the picture helper decodes each warm-up sample every way a
// request can; both start Qt's thread pool (warmUpQtThreads).
void warmUpDecoders();
// Qt spreads large conversions and smooth scaling over its thread pool: its threads are
// started now, while thread names can still be looked up.
void warmUpQtThreads();

#ifdef KOLVANE_DECODER_TEST_HOOKS
// The test build's hooks: each tries one thing the sandbox forbids (or exhausts a limit) and
// only returns when nothing stopped it.
Result<DecodedPicture> runTestHook(const QString &name);
// Starts the thread the hooks run on as one made before the filter.
void startTestHookThread();
#endif

// The test build sends the crafted answer a request's hook names (CraftedAnswers.cpp) and says
// so; the shipped helpers never do.
bool sendCraftedAnswer(const DecoderRequest &request, int socket);
