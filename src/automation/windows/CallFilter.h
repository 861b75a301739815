#pragma once

namespace dravello {

// The message filter of a thread that calls office applications: a call the office rejects
// while it is busy (starting, or showing a dialog of its own) is tried again every quarter
// second until the engine timeout, and a call that the watchdog cuts short is cancelled.
// Registered on a thread while it is inside CoInitialize, together with call cancellation.
class CallFilter {
  public:
    // Registers the filter on the calling thread and enables the cancellation of its calls.
    static void Install();
    // Undoes Install on the calling thread.
    static void Remove();

    // Cancels the call that `thread` is waiting for: through COM's call cancellation, and
    // through the filter, which the message posted to the thread wakes.
    static void Cancel(unsigned long thread);
    // Forgets a cancellation asked for `thread`, once its call has returned.
    static void Forget(unsigned long thread);
};

}  // namespace dravello
