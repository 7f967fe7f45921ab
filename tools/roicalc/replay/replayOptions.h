// What a replay is asked for: its outputs (JSON, pictures, the page's links), how much it
// shows, how many logs at once, its bound on what an input may expand to, and whether
// signals end its reading. The rooms read it; the loop (replay.h) runs by it.
#ifndef ROICALC_REPLAY_OPTIONS_H
#define ROICALC_REPLAY_OPTIONS_H

#include <atomic>
#include <cstdint>
#include <string>

namespace roicalc {

struct ReplayOptions {
    bool json = false;   // one JSON object a call, then a summary object
    std::string svgDir;  // a picture of each inconsistent call (every call with all)
    bool all = false;
    std::string page;         // the explorer page, for a link to each inconsistent call
    uint64_t maxBlocks = 30;  // text blocks shown; the rest are counted
    unsigned jobs = 0;        // logs replayed at once; 0: one for each core
    // The bytes one named input may expand to: what is read out of its archives and
    // compressed streams, every layer counted. Far above any real bugreport.
    uint64_t maxExpanded = uint64_t{16} << 30;
    // SIGINT and SIGTERM end the reading of a run of one log after another, and what was
    // read is summed up (the command line; a caller with handlers of its own leaves it off).
    bool stopOnSignals = false;
    // JSON (the page): each call's lines as logged and as this build writes them, and the
    // summary's text as roicalc writes it.
    bool lines = false;
    // Set by a caller that ends the replay early (the Python module's, as its iteration
    // stops): the reading ends where it is, as at trouble, and no summary is written.
    const std::atomic<bool>* cancel = nullptr;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_OPTIONS_H
