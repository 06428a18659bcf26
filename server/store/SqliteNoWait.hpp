#pragma once

// A file layer of SQLite (a VFS) over the system's own, for the connections that read on threads
// that must never wait (the web service's I/O threads). A read of the database or of its log is
// served only from what the system already holds in memory (preadv2 with RWF_NOWAIT on the system
// layer's own descriptor of the file); a read that would have to go to the disk fails at once, and
// the thread's refusal mark is set, instead of waiting. A pause that SQLite asks for
// while it retries a busy log returns at once and sets the mark too, so those retries end in
// SQLITE_PROTOCOL rather than sleeping. Memory-mapped reads are never offered (a page fault on a
// mapping may wait for the disk). Locks are the system layer's own, taken without waiting
// (fcntl F_SETLK); its busy time-out is for the connection to set (0).
//
// What this does not cover: opening a file and mapping the log's index (the -shm file) may still
// touch the disk; so a connection on this layer is opened before it is needed, on a thread that
// may wait, and the index's few pages are in use by every transaction of the store.
//
// Registered once in the process, never as the default. Thread-safe.

namespace skyloftball::server
{

// The layer's name for sqlite3_open_v2; registers it on first use. Throws StoreError when it
// cannot be registered.
const char* noWaitVfsName();

// Whether the system can tell, for reads of `file`, a page in memory from one that is not
// (preadv2 with RWF_NOWAIT), asked of a file made and removed beside it: false on file systems
// that refuse the question (tmpfs on many kernels, some network file systems) or when no file can
// be made there; every read of such a file through this layer would be refused.
bool readsWithoutWaitingWork(const char* file) noexcept;

// Whether, since the last clearRefusedRead() on this thread, the layer refused a read or a pause
// on this thread.
bool readWasRefused() noexcept;
void clearRefusedRead() noexcept;

} // namespace skyloftball::server
