// TKRVStream: the engine's byte stream, with 64-bit sizes and positions. Table metadata,
// schema definitions, values and BLOB data travel through it between the layers.
// Concrete streams: TKRVMemoryStream (memory_stream.h) and the file, temporary and
// compressed BLOB streams of the disk layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace korvel {

enum class TKRVSeekOrigin : int { Beginning = 0, Current = 1, End = 2 };

class TKRVStream {
 public:
  static constexpr int32_t kDefaultCopyBlockSize = 102400;

  virtual ~TKRVStream() = default;

  // Reads up to `count` bytes at the position and advances it; answers the bytes read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to `count` bytes at the position and advances it; answers the bytes written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new position.
  virtual int64_t Seek(int64_t offset, TKRVSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, TKRVSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TKRVSeekOrigin::Beginning); }

  // Exact reads and writes for stream forms: a short transfer raises 40000 or 40001.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Whether `count` items of at least `minItemSize` (>= 1) bytes each can still follow the
  // position: false for a negative count or one the remaining bytes cannot hold. Stream
  // forms check a stored count with it before they allocate anything for it.
  bool CanHold(int64_t count, int64_t minItemSize);
  // Reads a stored item count (int32) and checks it with CanHold; 40014 when it fails.
  int32_t ReadItemCount(int64_t minItemSize);
  // Writes an item count as an int32; 40014 for a count an int32 cannot hold.
  void WriteItemCount(size_t count);

  uint8_t ReadByte();
  int32_t ReadInt32();
  int64_t ReadInt64();
  void WriteByte(uint8_t v);
  void WriteInt32(int32_t v);
  void WriteInt64(int64_t v);

  // Copies the whole stream from position 0 into `destination` in pieces of the copy block
  // size, reporting progress; both positions are restored afterwards.
  // 10418 for a copy block size of 0, 10146 for a short read, 10147 for a short write.
  void SaveToStream(TKRVStream& destination);
  // Empties this stream and copies `count` bytes of `source` from `sourceStart`.
  // 10419 for a copy block size of 0, 10148 for a short read, 10149 for a short write.
  void CopyFrom(TKRVStream& source, int64_t count, int64_t sourceStart);
  // CopyFrom(source, source.Size(), 0).
  void LoadFromStream(TKRVStream& source);

  int32_t CopyBlockSize() const { return copyBlockSize_; }
  void SetCopyBlockSize(int32_t size) { copyBlockSize_ = size; }
  // Called with a percentage (0..100) while SaveToStream and CopyFrom run.
  std::function<void(int percent)> OnProgress;

  // For callers that share a stream between threads; the stream itself does not lock.
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  void ReportProgress(int64_t done, int64_t total);
  // Copies `count` bytes from the source's position to the destination's in pieces of the
  // copy block size; progress 0 first, then after each piece, then 100. A short read
  // raises `readError` with the bytes done and `count` when `readErrorGivesDone`, else with
  // the source's position and size; a short write raises `writeError` with the
  // destination's position and size.
  void CopyPieces(TKRVStream& source, TKRVStream& destination, int64_t count, int readError, bool readErrorGivesDone,
                  int writeError);

  int32_t copyBlockSize_ = kDefaultCopyBlockSize;
  std::recursive_mutex lock_;
};

}  // namespace korvel
