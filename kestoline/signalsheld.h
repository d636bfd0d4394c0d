// Holding the signals off a thread for a while.
#pragma once

#include <pthread.h>
#include <signal.h>

// Blocks every signal on the calling thread for its lifetime: a temporary file
// and what removes it come and go together, and threads started meanwhile take
// no signals.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old;
};
