#pragma once

class QThreadPool;

namespace zelvo {

// The one worker thread for the stores' file work: requests run in the
// order they were made, so a later write never lands before an earlier one.
QThreadPool *fileWorker();

// Blocks until the file work queued so far has run, at most timeoutMs.
// For teardown: a folder must not be removed under a write in flight.
bool waitForFileWork(int timeoutMs = 10000);

} // namespace zelvo
