// Node makes a pipe on stdout non-blocking, and what the pipe cannot take at once is
// queued and lost when the program exits: its writes are made to block instead, as a C
// program's do.
if (typeof process === 'object' && process.stdout && process.stdout._handle &&
    process.stdout._handle.setBlocking) {
  process.stdout._handle.setBlocking(true);
}
