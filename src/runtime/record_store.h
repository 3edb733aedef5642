// Where the bytes of a record file live. The record-file service keeps the rules of records and
// fields; a store only reads, writes, sizes and syncs bytes of one open file. The POSIX file in
// the current directory is the default; another back end can keep the best time its own way.
// Every failure ends the program with a report naming the file, the operation and the reason.
//
// Several copies of the game may share one record (two windows, a replay beside a game): the
// POSIX file keeps the others out from its Open to its Close, so that what one copy reads before
// it writes is still what the file holds when it writes. A copy that finds the file held waits
// as its RecordWait says: the window goes on being drawn, and a wait given up (the player left,
// or the other copy held the file too long) opens the file as it stands, without its writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace naj {

// What a store does while another copy of the game holds the file it opens: asked every few
// milliseconds, with the time waited so far, whether to go on waiting. The asking keeps the
// window alive and paces the attempts.
class RecordWait {
  public:
    virtual ~RecordWait() = default;
    // False gives the wait up.
    virtual bool Waiting(int64_t waitedNanos) = 0;
    // The wait is over, the file taken (`taken`) or given up.
    virtual void WaitOver(bool /*taken*/) {}
};

class RecordStore {
  public:
    virtual ~RecordStore() = default;
    // Opens `name` with the most access it allows: read and write, else write only, else read
    // only. Only a file that is not there at all is created, empty; a file created so is there
    // whole or not at all: when its first write finds no room, it is taken away again.
    virtual void Open(const std::string& name) = 0;
    virtual bool isOpen() const = 0;
    // False while the file is open without being this copy's: another copy held it and the wait
    // for it was given up, or another copy made the missing file while this one was making it.
    // Such a file reads as it stands, and the record file leaves its writes undone.
    virtual bool held() const { return true; }
    // How Open waits for a file that another copy holds; without one it waits for as long as
    // that takes. Not owned.
    void SetWait(RecordWait* wait) { wait_ = wait; }
    virtual int64_t Size() = 0;
    // Up to `n` bytes at `offset`; fewer where the file ends.
    virtual size_t Read(int64_t offset, unsigned char* out, size_t n) = 0;
    // `n` bytes at `offset`, lengthening the file when needed; fewer where room ran out.
    virtual size_t Write(int64_t offset, const unsigned char* data, size_t n) = 0;
    // Back to `size` bytes, to take back a write that was cut short.
    virtual void Truncate(int64_t size) = 0;
    // What was written is on the disk when this returns.
    virtual void Sync() = 0;
    virtual void Close() = 0;
    // The whole of file `name` as it stands, without opening it for the game: what a recording
    // of the session starts from. Nullopt when there is no file, or it cannot be read (the run's
    // own reading then reports why).
    virtual std::optional<std::string> Contents(const std::string& name) = 0;

  protected:
    RecordWait* wait_ = nullptr;
};

// A file of the file system. From Open to Close it holds an exclusive advisory lock (flock) on
// the file, which every copy of the game takes; on a file system without locks it goes on
// without one, as the game always did.
//
// A missing file is made whole or not at all: it is written as a temporary file beside it, and
// given its name, without replacing a file that another copy made meanwhile, at its first sync
// (or at Close, when nothing was written). A program killed before then leaves no file of that
// name, never an empty one.
class PosixRecordStore : public RecordStore {
  public:
    ~PosixRecordStore() override;
    void Open(const std::string& name) override;
    bool isOpen() const override { return fd_ >= 0; }
    bool held() const override { return fd_ >= 0 && held_; }
    int64_t Size() override;
    size_t Read(int64_t offset, unsigned char* out, size_t n) override;
    size_t Write(int64_t offset, const unsigned char* data, size_t n) override;
    void Truncate(int64_t size) override;
    void Sync() override;
    void Close() override;
    std::optional<std::string> Contents(const std::string& path) override;

  private:
    enum class Lock { kTaken, kNone, kGivenUp };
    // The exclusive lock on `fd`, waited for as wait_ says from steady-clock time `waitStart`
    // on; `waited` becomes true once it had to wait. kNone: the file system keeps no locks.
    Lock TakeLock(int fd, int64_t waitStart, bool& waited);
    // A missing file: its temporary, opened for reading and writing. False when it cannot be
    // made so (a dangling link, whose target is made as before).
    bool OpenTemporary(const std::string& path);
    // Gives the temporary the file's name, unless a file has come there meanwhile.
    void Publish();
    // Takes the file that this open created away again, when its first bytes found no room.
    void DiscardCreated();

    int fd_ = -1;
    std::string path_;
    // This open created the file, and nothing written to it has reached the disk yet.
    bool created_ = false;
    bool held_ = true;
    // The temporary that becomes the missing file, until it has become it.
    std::string temp_;
};

}  // namespace naj
