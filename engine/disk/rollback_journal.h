// The rollback journal of a database file: "<file name>-journal" in the same directory,
// holding what a commit is about to overwrite, so that a crash or a loss of power at any
// point of the commit leaves either the old or the new state of the database and never a
// mixture.
//
// A commit writes the journal whole and makes it durable (fdatasync of the journal and of
// its directory) before it changes a byte of the database; it removes the journal (and
// syncs the directory) only after the database's new pages and header are durable. That
// removal is the moment the commit happens. A journal found later is "hot": the commit that
// wrote it never finished, and rolling it back restores the database as it was before.
// A journal that is not whole was being written when the process stopped, so the database
// was not touched yet: it is simply removed.
//
// Layout (little-endian):
//   header   0 magic "KRVJRNL\x01", 8 header size u32 (64), 12 PageSize u32,
//            16 DatabaseOffset i64, 24 CommitCounter i32 before the commit,
//            28 TotalPageCount i32 before the commit, 32 size of the database file i64,
//            40 page count N u32, 44 prefix size u32 (380), 48 nonce u32, 52 8 zero bytes,
//            60 CRC-32 of bytes 0..59
//   prefix   the 380 bytes in front of the page area, as they were
//   pages    N records: page number i32, then PageSize bytes as they were on disk (still
//            enciphered on an enciphered file: rolling back needs no key)
//   trailer  magic "KRVJEND\x01", N u32, nonce u32, CRC-32 of every byte before the trailer
// The nonce, repeated in the trailer, ties the two ends of one journal together.
//
// Rolling back writes the prefix up to the object-id counter (which only ever grows, and
// which another process may have moved meanwhile) and every page back, restores the file's
// size, syncs, and removes the journal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/disk/file_layer.h"

namespace korvel {

struct TKRVJournalImage {
  int64_t DatabaseOffset = 0;
  uint32_t PageSize = 0;
  int32_t CommitCounter = 0;
  int32_t TotalPageCount = 0;
  int64_t FileSize = 0;
  std::vector<uint8_t> Prefix;
  std::vector<int32_t> PageNos;
  // PageNos.size() pages of PageSize bytes, in the order of PageNos.
  std::vector<uint8_t> Pages;
};

enum class TKRVJournalState : uint8_t { Missing, Incomplete, Complete };

std::string JournalPathFor(const std::string& databaseFileName);

// Writes a whole journal at `path` (replacing any file of that name); with `durable`, the
// journal and its name reach the disk before it returns. 0 or the errno of the failure.
int WriteJournal(IKRVFileSystem& fileSystem, const std::string& path, const TKRVJournalImage& image, bool durable);

// Reads the journal at `path`. Complete only for a whole journal whose checksums hold.
// 0 or the errno of a failure to read.
int ReadJournal(IKRVFileSystem& fileSystem, const std::string& path, TKRVJournalState& state,
                TKRVJournalImage& image);

// Removes the journal; with `durable`, the removal reaches the disk before it returns.
// A journal that is not there counts as removed. 0 or errno.
int RemoveJournal(IKRVFileSystem& fileSystem, const std::string& path, bool durable);

}  // namespace korvel
