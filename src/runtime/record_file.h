// Files of fixed-length records read and written whole through a buffer split into fields.
// Every failure ends the program with a report naming the file, the operation and the reason.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/record_store.h"

namespace naj {

// The name the game gives its best-time record; the platform keeps it where the run says.
inline constexpr char kRecordFileName[] = "NAJ.CAS";

class RecordFile {
  public:
    // The bytes live in `store` (not owned), or in a POSIX file when it is null.
    explicit RecordFile(RecordStore* store = nullptr);
    // Read-write, else write-only, else read-only; a missing file is created empty.
    void OpenRecordFile(const std::string& path, int recordLength);
    void DefineFields(std::initializer_list<int> widths);
    int32_t FileLength();
    // Missing bytes past the end of the file read as 0.
    void ReadRecord(int n);
    // At (n-1) x length; on the disk (flushed and synced) when it returns. A short write is a
    // full disk (error 61). Left undone on a file that is not this copy's (RecordStore::held).
    void WriteRecord(int n);
    // The last WriteRecord reached the file; false when it was left undone.
    bool writeKept() const { return writeKept_; }
    // How an open waits for a file that another copy of the game holds (see RecordStore).
    void SetWait(RecordWait* wait) { store_->SetWait(wait); }
    // Fields count from 1; shorter values are padded with spaces, longer ones cut.
    void SetField(int field, std::string_view bytes);
    std::string Field(int field) const;
    void CloseRecordFile();
    bool isOpen() const { return store_->isOpen(); }

  private:
    PosixRecordStore posix_;
    RecordStore* store_;
    std::string path_;
    int recordLength_ = 0;
    std::vector<unsigned char> buffer_;
    std::vector<std::pair<int, int>> fields_;  // offset, width
    bool writeKept_ = true;
};

// Two's complement, low byte first.
std::string EncodeInt16(int value);
// The value shorter than 2 bytes is refused (error 5).
int16_t DecodeInt16(std::string_view bytes);

}  // namespace naj
