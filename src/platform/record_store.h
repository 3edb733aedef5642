// Where the bytes of a record file live. The record-file service keeps the rules of records and
// fields; a store only reads, writes, sizes and syncs bytes of one open file. The POSIX file in
// the current directory is the default; another back end can keep the best time its own way.
// Every failure ends the program with a report naming the file, the operation and the reason.
//
// Several copies of the game may share one record (two windows, a replay beside a game): the
// POSIX file keeps the others out from its Open to its Close, so that what one copy reads before
// it writes is still what the file holds when it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace naj {

class RecordStore {
  public:
    virtual ~RecordStore() = default;
    // Opens `name` with the most access it allows: read and write, else write only, else read
    // only. Only a file that is not there at all is created, empty; a file created so is there
    // whole or not at all: when its first write finds no room, it is taken away again.
    virtual void Open(const std::string& name) = 0;
    virtual bool isOpen() const = 0;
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
};

// A file of the file system. From Open to Close it holds an exclusive advisory lock (flock) on
// the file, which every copy of the game takes; on a file system without locks it goes on
// without one, as the game always did.
class PosixRecordStore : public RecordStore {
  public:
    ~PosixRecordStore() override;
    void Open(const std::string& name) override;
    bool isOpen() const override { return fd_ >= 0; }
    int64_t Size() override;
    size_t Read(int64_t offset, unsigned char* out, size_t n) override;
    size_t Write(int64_t offset, const unsigned char* data, size_t n) override;
    void Truncate(int64_t size) override;
    void Sync() override;
    void Close() override;
    std::optional<std::string> Contents(const std::string& path) override;

  private:
    // Takes the file that this open created away again, when its first bytes found no room.
    void DiscardCreated();

    int fd_ = -1;
    std::string path_;
    // This open created the file, and nothing written to it has reached the disk yet.
    bool created_ = false;
};

}  // namespace naj
