#include "runtime/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/error.h"

namespace naj {

RecordFile::RecordFile(RecordStore* store) : store_(store ? store : &posix_) {}

void RecordFile::OpenRecordFile(const std::string& path, int recordLength) {
    if (store_->isOpen()) IllegalCall("OpenRecordFile", path + ": a file is already open");
    if (recordLength < 1) {
        IllegalCall("OpenRecordFile", path + ", record length " + std::to_string(recordLength));
    }
    store_->Open(path);
    path_ = path;
    recordLength_ = recordLength;
    buffer_.assign(static_cast<size_t>(recordLength), 0);
    fields_.clear();
}

void RecordFile::DefineFields(std::initializer_list<int> widths) {
    if (!isOpen()) IllegalCall("DefineFields", "no file open");
    std::vector<std::pair<int, int>> fields;
    int offset = 0;
    for (const int width : widths) {
        if (width < 0 || width > recordLength_ - offset) {
            IllegalCall("DefineFields", "field of " + std::to_string(width) + " bytes at byte " +
                                            std::to_string(offset) + " of a " +
                                            std::to_string(recordLength_) + "-byte record");
        }
        fields.emplace_back(offset, width);
        offset += width;
    }
    fields_ = std::move(fields);
}

int32_t RecordFile::FileLength() {
    if (!isOpen()) IllegalCall("FileLength", "no file open");
    const int64_t size = store_->Size();
    return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(size);
}

void RecordFile::ReadRecord(int n) {
    if (!isOpen()) IllegalCall("ReadRecord", "no file open");
    if (n < 1) IllegalCall("ReadRecord", std::to_string(n));
    const int64_t offset = static_cast<int64_t>(n - 1) * recordLength_;
    const size_t done = store_->Read(offset, buffer_.data(), buffer_.size());
    // The file ends before the record does: the rest reads as 0.
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(done), buffer_.end(), 0);
}

void RecordFile::WriteRecord(int n) {
    if (!isOpen()) IllegalCall("WriteRecord", "no file open");
    if (n < 1) IllegalCall("WriteRecord", std::to_string(n));
    // Another copy of the game has the file: what it holds stays as that copy leaves it.
    writeKept_ = store_->held();
    if (!writeKept_) return;
    const int64_t offset = static_cast<int64_t>(n - 1) * recordLength_;
    // What the record's place holds now, so that a write cut short can be taken back: a record
    // is on the disk whole or not at all. A file that cannot be read (opened for writing only)
    // has nothing to give back.
    const int64_t sizeBefore = store_->Size();
    std::vector<unsigned char> old(buffer_.size());
    size_t oldBytes = 0;
    try {
        oldBytes = store_->Read(offset, old.data(), old.size());
    } catch (const PlatformError&) {
    }
    const size_t written = store_->Write(offset, buffer_.data(), buffer_.size());
    // Fewer bytes than the record: the rest found no room. The part written goes back to what
    // it was, and a file that grew goes back to its length.
    if (written < buffer_.size()) {
        if (oldBytes > 0) store_->Write(offset, old.data(), std::min(oldBytes, written));
        if (sizeBefore < offset + static_cast<int64_t>(written)) store_->Truncate(sizeBefore);
        try {
            store_->Sync();
        } catch (const PlatformError&) {
        }
        FileFailure(kDiskFull, path_, "write", std::strerror(ENOSPC));
    }
    // The record is on the disk before the call returns, so an end of the program right after
    // never loses it. A missing file gets its name here, unless another copy made it meanwhile.
    store_->Sync();
    writeKept_ = store_->held();
}

void RecordFile::SetField(int field, std::string_view bytes) {
    if (field < 1 || static_cast<size_t>(field) > fields_.size()) {
        IllegalCall("SetField",
                    std::to_string(field) + " of " + std::to_string(fields_.size()) + " fields");
    }
    const auto [offset, width] = fields_[static_cast<size_t>(field - 1)];
    for (int i = 0; i < width; ++i) {
        buffer_[static_cast<size_t>(offset + i)] =
            static_cast<size_t>(i) < bytes.size() ? static_cast<unsigned char>(bytes[i]) : ' ';
    }
}

std::string RecordFile::Field(int field) const {
    if (field < 1 || static_cast<size_t>(field) > fields_.size()) {
        IllegalCall("Field",
                    std::to_string(field) + " of " + std::to_string(fields_.size()) + " fields");
    }
    const auto [offset, width] = fields_[static_cast<size_t>(field - 1)];
    return std::string(reinterpret_cast<const char*>(buffer_.data()) + offset,
                       static_cast<size_t>(width));
}

void RecordFile::CloseRecordFile() {
    buffer_.clear();
    fields_.clear();
    recordLength_ = 0;
    store_->Close();
}

std::string EncodeInt16(int value) {
    if (value < -32768 || value > 32767) IllegalCall("EncodeInt16", std::to_string(value));
    const auto bits = static_cast<uint16_t>(value);
    return std::string{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

int16_t DecodeInt16(std::string_view bytes) {
    if (bytes.size() < 2) {
        IllegalCall("DecodeInt16", std::to_string(bytes.size()) + "-byte value");
    }
    const auto bits = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                            (static_cast<unsigned char>(bytes[1]) << 8));
    return static_cast<int16_t>(bits);
}

}  // namespace naj
