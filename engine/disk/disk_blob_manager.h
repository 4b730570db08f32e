// TKRVDiskBlobManager: the BLOB values of a disk table, kept outside the records.
//
// A BLOB field's stored slot holds a 6-byte reference: page (i32) then id (i16). Page 0 or
// -1 means no stored value; id -1 a large value whose first page is the page; any other id
// a small value of that id in a shared BLOB page. The in-memory slot carries 4 more bytes:
// the key of the field's cache entry in this manager (0 for none), which holds a value
// assigned but not yet stored (or loaded) with its block count, uncompressed size and
// stored bytes (the content of the field's compressed BLOB stream).
//
// Each stored value starts with a 22-byte header: id u16 (0 for a large value), block
// count i32, stored size i64, uncompressed size i64. A value whose stored size + 24 is
// below the page data size D is small: BLOB pages (type 11) hold a u16 count and then
// their values one after another without gaps; the BLOB page index (a page index B-tree)
// keeps the bytes each page uses, so a page with room is found without reading pages. Any
// other value is large: its first page holds the header, at 22 the page list descriptor
// (first list page i32, offset in it u16, data page count i32) and the stored bytes from
// 32 on; further data pages hold bytes from 0 on; right after the last stored byte (on a
// new page when that page is full) comes the list of the data page numbers (i32 each),
// floor((D - offset) / 4) entries per page, continuing in list pages linked through the
// page header's next-page field. Empty values (uncompressed size 0) are not stored.
//
// Ids of small values are chosen from the page's count upwards, skipping ids in use, -1
// and 255: a reference with id 255 (files of other writers) is read as a large value only
// when its page starts with a count of 0, as a large first page does and a live small page
// never does, and when its descriptor agrees with its size. Before a large value is read or
// deleted its pages are checked: every one a BLOB page of this table, their number fitting
// the stored size; otherwise "Cannot read BLOB field value" (20162) and nothing is freed.
//
// Stored values change only in the session's pages: storing (StoreRecordBlobs) writes the
// new values of a record's modified fields and leaves the values they replace alone; the
// table deletes those once the record change is done (DeleteValue), and deletes the new
// ones again when it fails. Codes: 20290 for a page the index wrongly says has room, 20171
// for a missing small value, 20172 when no id is left.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/common/memory_manager.h"
#include "engine/common/stream.h"
#include "engine/core/btree_page_index.h"
#include "engine/core/field_blob_stream.h"
#include "engine/core/field_def.h"

namespace korvel {

class TKRVDiskPageManager;

struct TKRVBlobReference {
  int32_t PageNo = -1;
  int16_t ID = -1;
  bool Stored() const noexcept { return PageNo > 0; }
};

class TKRVDiskBlobManager {
 public:
  static constexpr int kBlobHeaderSize = 22;
  static constexpr int kLargeDataOffset = 32;

  TKRVDiskBlobManager(TKRVDiskPageManager& pages, const TKRVFieldDefs& fieldDefs, int32_t tableID);
  ~TKRVDiskBlobManager();
  TKRVDiskBlobManager(const TKRVDiskBlobManager&) = delete;
  TKRVDiskBlobManager& operator=(const TKRVDiskBlobManager&) = delete;

  // The empty BLOB page index of a new table with BLOB fields.
  void CreateStructures(int32_t sessionID);
  // Removes the index's pages (the values themselves go with their records).
  void DropStructures(int32_t sessionID);
  // The 4-byte part of the table's metadata: the index root (-1 without one).
  void SaveToStream(TKRVStream& stream) const;
  void LoadFromStream(TKRVStream& stream);

  // The value of a field of a record buffer: its cache entry, else its stored value; an
  // empty value for a NULL field.
  TKRVBlobData LoadValue(int32_t sessionID, const uint8_t* record, int fieldNo);
  // Assigns a value to the field of a record buffer (a new cache entry, modified); the
  // null flag follows the uncompressed size. With `source` the stored bytes are read from
  // its start, else taken from `bytes`.
  void SetValue(uint8_t* record, int fieldNo, const TKRVBlobHeader& header, TKRVStream* source, const uint8_t* bytes);
  // Stores every modified field's value and writes its reference into the record; the
  // entries are dropped.
  void StoreRecordBlobs(int32_t sessionID, uint8_t* record);
  // Whether the field of a record buffer has a value assigned that is not stored yet.
  bool Modified(const uint8_t* record, int fieldNo) const;
  // Drops the field's cache entry and clears its key.
  void FreeEntry(uint8_t* record, int fieldNo) noexcept;
  // Deletes a stored value in the session.
  void DeleteValue(int32_t sessionID, TKRVBlobReference reference);

  TKRVBlobReference Reference(const uint8_t* record, int fieldNo) const;
  // Cache entries of record buffers that were never posted or released. Destroying the
  // manager drops them (a destructor cannot raise); the table reports them with 20150
  // "Blob cache not released" when its last cursor leaves.
  size_t CachedValueCount() const noexcept { return entries_.size(); }
  TKRVBTreeBlobPageIndex& PageIndex() noexcept { return pageIndex_; }
  int32_t DataSize() const noexcept;

 private:
  struct TEntry {
    TKRVBlobHeader Header;
    KRVBuffer Stored;
    bool Modified = false;
  };
  // The large-value layout of a first page: its data pages and list pages, checked.
  struct TLargeLayout {
    TKRVBlobHeader Header;
    std::vector<int32_t> DataPages;
    std::vector<int32_t> ListPages;
  };

  const TKRVFieldDef& BlobField(int fieldNo) const;
  uint32_t EntryKey(const uint8_t* record, int fieldNo) const;
  void SetEntryKey(uint8_t* record, int fieldNo, uint32_t key) const;
  void SetReference(uint8_t* record, int fieldNo, TKRVBlobReference reference) const;
  bool IsLarge(int32_t sessionID, TKRVBlobReference reference);
  TKRVBlobReference StoreSmall(int32_t sessionID, const TEntry& entry);
  TKRVBlobReference StoreLarge(int32_t sessionID, const TEntry& entry);
  TKRVBlobData ReadSmall(int32_t sessionID, TKRVBlobReference reference);
  TKRVBlobData ReadLarge(int32_t sessionID, int32_t firstPage);
  TLargeLayout LargeLayout(int32_t sessionID, int32_t firstPage);
  void DeleteSmall(int32_t sessionID, TKRVBlobReference reference);
  // A new BLOB page of this table, pinned and dirty.
  TKRVPinnedPage NewPage(int32_t sessionID);
  TKRVPinnedPage OwnPage(int32_t sessionID, int32_t pageNo, int code);

  TKRVDiskPageManager& pages_;
  const TKRVFieldDefs& fieldDefs_;
  int32_t tableID_;
  TKRVBTreeBlobPageIndex pageIndex_;
  std::unordered_map<uint32_t, TEntry> entries_;
  uint32_t nextKey_ = 1;
};

}  // namespace korvel
