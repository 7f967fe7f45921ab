// roicalc's exit statuses, one table for every subcommand. Trouble ends a run at once
// and wins over everything; otherwise differences win over rejections, and those over
// finding nothing to check.
#ifndef ROICALC_EXIT_STATUS_H
#define ROICALC_EXIT_STATUS_H

namespace roicalc {

enum ExitStatus : int {
    kDone = 0,         // every result written
    kDifferences = 1,  // replay: a call the device logged differently
    kTrouble = 2,      // bad input, bad usage, an unreadable file or a failed write
    kRejected = 3,     // the calculator rejected a call (its rectangle written unchanged)
    kNothing = 4,      // replay: no call of the calculator in the log
};

}  // namespace roicalc

#endif  // ROICALC_EXIT_STATUS_H
