// The logs that reach an engineer, opened for roicalc replay by what they hold, not by
// their names: plain text; gzip and the other compressions libarchive reads; a tar, a
// zip, 7z and rar, and an archive or compression inside one, up to four levels; a
// bugreport zip, whose log is the entry its main_entry.txt names (else its largest
// bugreport-*.txt); text in UTF-16, with a byte-order mark or without. Whatever the
// container, the lines come out as UTF-8 text.
#ifndef ROICALC_LOG_INPUT_H
#define ROICALC_LOG_INPUT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lineReader.h"
#include "replay.h"
#include "run.h"

namespace roicalc {

// Each log found in what a name holds: its name for messages and JSON ("outer!inner" for a
// member), its text as a line reader's source, and the descriptor a live log waits on (-1
// for none). Returns false to end the run.
using LogVisitor =
    std::function<bool(const std::string& name, LineReader::Source source, int pollFd)>;

// A named input as messages name it: "stdin" for "-".
std::string inputName(const std::string& name);

// Opens name ("-" for stdin) and hands each log it holds to `each`, in the order stored;
// members that cannot be read are said on stderr by name, with the reason. False when the
// run is over: `each` said so, or nothing in it could be read (the reason in error).
// At most maxExpanded bytes are read out of its archives and compressed streams.
bool openLogs(const std::string& name, const LogVisitor& each, std::string& error,
              uint64_t maxExpanded = ReplayOptions().maxExpanded);

// Replays the logs (stdin for "-"), noting what it comes to in run (see Replay::finish).
// Several logs are replayed at once (replayJobs) with the output of one after another.
void runReplay(const std::vector<std::string>& files, const ReplayOptions& options, Run& run);

// Whether every name is a regular file: a live log (stdin, a pipe, a device) is read one
// log after another, so that a run that ends early never waits on it.
bool allRegularFiles(const std::vector<std::string>& names);
// How many logs are replayed at once: --jobs, else one for each core the process may use.
unsigned replayJobs(const ReplayOptions& options);
// Replays several logs at once, each on a worker thread into an output of its own. The
// log whose turn it is writes as it goes; the others keep theirs until their turn, and
// a worker whose log has ended waits with its output for its turn before it takes
// another log, so that no more logs' output is held than there are workers. The blocks
// shown (--max-blocks) are chosen over all the logs in order, and the summary is over
// all: the same bytes as the logs replayed one after another. Trouble in a log ends the
// run where that log's output ends.
void runReplayJobs(const std::vector<std::string>& names, const ReplayOptions& options, Run& run);

}  // namespace roicalc

#endif  // ROICALC_LOG_INPUT_H
