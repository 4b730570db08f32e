/*
 * Keeps the BLOB values of a disk table. A value assigned to a record buffer waits in `entries_`
 * under a key stored in the field's in-memory slot. StoreRecordBlobs writes waiting values to
 * shared small-value pages or to large-value page chains and puts the reference into the record.
 * LoadValue prefers a cache entry and otherwise reads the stored reference, and DeleteValue frees
 * a stored value. Every page is read through OwnPage, which checks that it is a live BLOB page of
 * this table. The page index that records the used bytes of each small page is updated before the
 * page itself changes.
 */
#include "engine/disk/disk_blob_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/record_layout.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/page_types.h"

namespace korvel {

namespace {

// The stored reference is 6 bytes (page i32 and id u16), and the cache key follows it at this
// offset.
constexpr int kReferenceSize = 6;
// On a large value's first page, the list descriptor follows the 22-byte value header.
constexpr int kDescriptorOffset = 22;
constexpr int16_t kLargeID = -1;
// Never given to a small value: readers of old files take it for a possible large one.
constexpr int16_t kAmbiguousID = 255;

void StoreHeader(uint8_t* at, uint16_t id, const TKRVBlobHeader& header) {
  StoreU16(at, id);
  // Truncates to i32; SetValue rejects block counts above INT32_MAX, so a value assigned there
  // fits.
  StoreI32(at + 2, static_cast<int32_t>(header.BlockCount));
  StoreI64(at + 6, header.StoredSize);
  StoreI64(at + 14, header.UncompressedSize);
}

// The id at offset 0 is skipped; callers compare it themselves.
TKRVBlobHeader LoadHeader(const uint8_t* at) {
  TKRVBlobHeader header;
  header.BlockCount = LoadI32(at + 2);
  header.StoredSize = LoadI64(at + 6);
  header.UncompressedSize = LoadI64(at + 14);
  return header;
}

}  // namespace

TKRVDiskBlobManager::TKRVDiskBlobManager(TKRVDiskPageManager& pages, const TKRVFieldDefs& fieldDefs, int32_t tableID)
    : pages_(pages), fieldDefs_(fieldDefs), tableID_(tableID), pageIndex_(pages) {}

TKRVDiskBlobManager::~TKRVDiskBlobManager() = default;

int32_t TKRVDiskBlobManager::DataSize() const noexcept { return pages_.PageDataSize(); }

void TKRVDiskBlobManager::CreateStructures(int32_t sessionID) { pageIndex_.CreateRoot(sessionID); }

void TKRVDiskBlobManager::DropStructures(int32_t sessionID) {
  // Only an existing root is dropped, so a table whose index root is -1 drops nothing.
  if (pageIndex_.Tree().HasRoot()) pageIndex_.Drop(sessionID);
}

void TKRVDiskBlobManager::SaveToStream(TKRVStream& stream) const {
  uint8_t raw[4];
  StoreI32(raw, pageIndex_.RootPageNo());
  stream.WriteBuffer(raw, 4);
}

void TKRVDiskBlobManager::LoadFromStream(TKRVStream& stream) {
  uint8_t raw[4];
  stream.ReadBuffer(raw, 4);
  pageIndex_.SetRootPageNo(LoadI32(raw));
}

// ---- the slot ----

const TKRVFieldDef& TKRVDiskBlobManager::BlobField(int fieldNo) const {
  return CheckedBlobField(fieldDefs_, fieldNo, 10118);
}

TKRVBlobReference TKRVDiskBlobManager::Reference(const uint8_t* record, int fieldNo) const {
  const uint8_t* slot = record + BlobField(fieldNo).MemoryOffset();
  // The id is read as u16 and reinterpreted as i16, so stored 0xFFFF reads as kLargeID.
  return TKRVBlobReference{LoadI32(slot), static_cast<int16_t>(LoadU16(slot + 4))};
}

void TKRVDiskBlobManager::SetReference(uint8_t* record, int fieldNo, TKRVBlobReference reference) const {
  uint8_t* slot = record + BlobField(fieldNo).MemoryOffset();
  StoreI32(slot, reference.PageNo);
  StoreU16(slot + 4, static_cast<uint16_t>(reference.ID));
}

uint32_t TKRVDiskBlobManager::EntryKey(const uint8_t* record, int fieldNo) const {
  return LoadU32(record + BlobField(fieldNo).MemoryOffset() + kReferenceSize);
}

void TKRVDiskBlobManager::SetEntryKey(uint8_t* record, int fieldNo, uint32_t key) const {
  StoreU32(record + BlobField(fieldNo).MemoryOffset() + kReferenceSize, key);
}

bool TKRVDiskBlobManager::Modified(const uint8_t* record, int fieldNo) const {
  // Key 0 is never issued (see SetValue), so a slot with no entry is never reported as modified.
  auto it = entries_.find(EntryKey(record, fieldNo));
  return it != entries_.end() && it->second.Modified;
}

void TKRVDiskBlobManager::FreeEntry(uint8_t* record, int fieldNo) noexcept {
  // Uses GetItem, not BlobField, because this is noexcept. Erasing a key that has no entry, such
  // as 0, changes nothing.
  const TKRVFieldDef& f = fieldDefs_.GetItem(fieldNo);
  uint8_t* key = record + f.MemoryOffset() + kReferenceSize;
  entries_.erase(LoadU32(key));
  StoreU32(key, 0);
}

void TKRVDiskBlobManager::SetValue(uint8_t* record, int fieldNo, const TKRVBlobHeader& header, TKRVStream* source,
                                   const uint8_t* bytes) {
  // Called only for its check of fieldNo, before anything changes.
  BlobField(fieldNo);
  // Rejects sizes that cannot be stored or counts that do not fit the i32 field of the stored
  // header.
  if (header.BlockCount < 0 || header.BlockCount > INT32_MAX || header.StoredSize < 0 || header.UncompressedSize < 0)
    throw KRVError(40300, header.BlockCount, header.UncompressedSize, header.StoredSize);
  TEntry entry;
  entry.Header = header;
  entry.Modified = true;
  // An empty value keeps a default header with no bytes, and StoreRecordBlobs later leaves it
  // unstored and marks the field NULL.
  if (header.UncompressedSize == 0) {
    entry.Header = TKRVBlobHeader{};
  } else if (header.StoredSize > 0) {
    entry.Stored = KRVBuffer(static_cast<size_t>(header.StoredSize));
    if (bytes != nullptr) {
      std::memcpy(entry.Stored.data(), bytes, static_cast<size_t>(header.StoredSize));
    } else {
      // The stream is read from its start. A short read raises 10117 with the position, the size,
      // the expected count and the count read.
      source->SetPosition(0);
      const int64_t read = source->Read(entry.Stored.data(), header.StoredSize);
      if (read != header.StoredSize) throw KRVError(10117, source->Position(), source->Size(), header.StoredSize, read);
    }
  }
  const uint32_t key = nextKey_++;
  // The key skips 0 when it wraps, since 0 in a slot means "no entry".
  if (nextKey_ == 0) nextKey_ = 1;
  // The old entry is dropped only after the new one is fully built, so a throw above leaves the
  // field as it was.
  FreeEntry(record, fieldNo);
  entries_.emplace(key, std::move(entry));
  SetEntryKey(record, fieldNo, key);
  SetFieldNull(record, fieldNo, header.UncompressedSize == 0);
}

// ---- loading ----

TKRVBlobData TKRVDiskBlobManager::LoadValue(int32_t sessionID, const uint8_t* record, int fieldNo) {
  BlobField(fieldNo);
  TKRVBlobData data;
  // A cache entry wins over the stored value, so an assignment not yet posted is what the caller
  // sees. The bytes are copied so the entry keeps its own.
  auto it = entries_.find(EntryKey(record, fieldNo));
  if (it != entries_.end()) {
    data.Header = it->second.Header;
    if (data.Header.StoredSize > 0) {
      data.Data = KRVBuffer(static_cast<size_t>(data.Header.StoredSize));
      std::memcpy(data.Data.data(), it->second.Stored.data(), static_cast<size_t>(data.Header.StoredSize));
    }
    return data;
  }
  if (IsFieldNull(record, fieldNo)) return data;
  const TKRVBlobReference reference = Reference(record, fieldNo);
  // Page 0 or -1 means nothing stored, and the result is an empty value.
  if (!reference.Stored()) return data;
  if (IsLarge(sessionID, reference)) return ReadLarge(sessionID, reference.PageNo);
  return ReadSmall(sessionID, reference);
}

TKRVPinnedPage TKRVDiskBlobManager::OwnPage(int32_t sessionID, int32_t pageNo, int code) {
  // Page 0 and numbers beyond the file are refused before any page is read.
  if (pageNo <= 0 || pageNo >= pages_.Header().TotalPageCount) throw KRVError(code);
  TKRVPinnedPage page = pages_.GetPage(sessionID, pageNo);
  // The page must be a BLOB page owned by this table and not stamped as freed; otherwise the
  // caller's code is raised.
  if (LoadU16(page->Buffer + kPageTypeOffset) != ptTableBlob || LoadI32(page->Buffer + kPageOwnerOffset) != tableID_ ||
      LoadI32(page->Buffer + kPageStampOffset) == kFreedPageStamp)
    throw KRVError(code);
  return page;
}

bool TKRVDiskBlobManager::IsLarge(int32_t sessionID, TKRVBlobReference reference) {
  // Ids other than -1 and 255 are always small. Only 255, which other writers may use for either
  // kind, needs a look at the page.
  if (reference.ID == kLargeID) return true;
  if (reference.ID != kAmbiguousID) return false;
  try {
    TKRVPinnedPage page = OwnPage(sessionID, reference.PageNo, 20162);
    const uint8_t* data = page->PageData();
    // A live small page starts with a count of at least 1, while a large first page starts with
    // the header id 0.
    if (LoadU16(data) != 0) return false;
    const int64_t d = DataSize();
    const int64_t n = LoadI32(data + kDescriptorOffset + 6);
    const int64_t stored = LoadI64(data + 6);
    // The stored size must fit the descriptor's page count. For example, with D = 4000 and n = 3,
    // only 4000 < stored < 12000 is taken as large.
    return (n - 2) * d < stored && stored < n * d;
  } catch (const EKRVException&) {
    // Any page that fails OwnPage counts as small, and ReadSmall then raises 20162 for it.
    return false;
  }
}

TKRVBlobData TKRVDiskBlobManager::ReadSmall(int32_t sessionID, TKRVBlobReference reference) {
  TKRVPinnedPage page = OwnPage(sessionID, reference.PageNo, 20162);
  const uint8_t* data = page->PageData();
  const int64_t d = DataSize();
  const int count = LoadU16(data);
  int64_t offset = 2;
  for (int i = 0; i < count; ++i) {
    // Every header and every value is checked against the page data size, so a damaged count or
    // size stops the walk instead of reading past the page.
    if (offset + kBlobHeaderSize > d) break;
    const TKRVBlobHeader header = LoadHeader(data + offset);
    // A stored size that runs past the page end stops the walk and leads to the 20162 below.
    if (header.StoredSize < 0 || header.StoredSize > d - offset - kBlobHeaderSize) break;
    if (static_cast<int16_t>(LoadU16(data + offset)) == reference.ID) {
      TKRVBlobData value;
      value.Header = header;
      if (header.StoredSize > 0) {
        value.Data = KRVBuffer(static_cast<size_t>(header.StoredSize));
        std::memcpy(value.Data.data(), data + offset + kBlobHeaderSize, static_cast<size_t>(header.StoredSize));
      }
      return value;
    }
    offset += kBlobHeaderSize + header.StoredSize;
  }
  throw KRVError(20162);
}

TKRVDiskBlobManager::TLargeLayout TKRVDiskBlobManager::LargeLayout(int32_t sessionID, int32_t firstPage) {
  TLargeLayout layout;
  const int64_t d = DataSize();
  int32_t listPage = -1, count = 0;
  int offset = 0;
  {
    TKRVPinnedPage first = OwnPage(sessionID, firstPage, 20162);
    const uint8_t* data = first->PageData();
    layout.Header = LoadHeader(data);
    listPage = LoadI32(data + kDescriptorOffset);
    offset = LoadU16(data + kDescriptorOffset + 4);
    count = LoadI32(data + kDescriptorOffset + 6);
  }
  const int64_t stored = layout.Header.StoredSize;
  // The data pages must hold exactly the stored bytes: the last one holds at least one.
  const int64_t capacity = (d - kLargeDataOffset) + (int64_t{count} - 1) * d;
  if (count < 1 || stored < 0 || stored > capacity || stored <= capacity - d || offset < 0 || offset > d ||
      count > pages_.Header().TotalPageCount)
    throw KRVError(20162);
  layout.DataPages.reserve(static_cast<size_t>(count));
  while (static_cast<int32_t>(layout.DataPages.size()) < count) {
    // More list pages than the file has pages means the next-page links form a cycle, so the read
    // stops with 20162.
    if (layout.ListPages.size() > static_cast<size_t>(pages_.Header().TotalPageCount)) throw KRVError(20162);
    TKRVPinnedPage page = OwnPage(sessionID, listPage, 20162);
    layout.ListPages.push_back(listPage);
    const uint8_t* data = page->PageData();
    // The first list page is read from the descriptor's offset, and each following list page from
    // 0.
    for (; offset + 4 <= d && static_cast<int32_t>(layout.DataPages.size()) < count; offset += 4)
      layout.DataPages.push_back(LoadI32(data + offset));
    listPage = LoadI32(page->Buffer + kPageNextOffset);
    offset = 0;
  }
  // StoreLarge lists the first page itself as data page 0, so a list that starts elsewhere is
  // refused.
  if (layout.DataPages.front() != firstPage) throw KRVError(20162);
  return layout;
}

TKRVBlobData TKRVDiskBlobManager::ReadLarge(int32_t sessionID, int32_t firstPage) {
  const TLargeLayout layout = LargeLayout(sessionID, firstPage);
  TKRVBlobData value;
  value.Header = layout.Header;
  const int64_t d = DataSize();
  if (value.Header.StoredSize > 0) value.Data = KRVBuffer(static_cast<size_t>(value.Header.StoredSize));
  int64_t done = 0;
  for (size_t i = 0; i < layout.DataPages.size() && done < value.Header.StoredSize; ++i) {
    TKRVPinnedPage page = OwnPage(sessionID, layout.DataPages[i], 20162);
    // Bytes on the first page start after the header and descriptor, at 32.
    const int64_t from = i == 0 ? kLargeDataOffset : 0;
    const int64_t n = std::min(d - from, value.Header.StoredSize - done);
    std::memcpy(value.Data.data() + done, page->PageData() + from, static_cast<size_t>(n));
    done += n;
  }
  return value;
}

// ---- storing ----

TKRVPinnedPage TKRVDiskBlobManager::NewPage(int32_t sessionID) {
  TKRVPinnedPage page = pages_.AddPage(sessionID, ptTableBlob);
  StoreI32(page->Buffer + kPageOwnerOffset, tableID_);
  // A next-page value of -1 ends a chain of list pages.
  StoreI32(page->Buffer + kPageNextOffset, -1);
  page->Dirty = true;
  return page;
}

void TKRVDiskBlobManager::StoreRecordBlobs(int32_t sessionID, uint8_t* record) {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    // Only BLOB fields have a slot with a cache key.
    if (!IsBlobType(fieldDefs_.GetItem(i).StorageType())) continue;
    auto it = entries_.find(EntryKey(record, i));
    if (it == entries_.end() || !it->second.Modified) continue;
    const TEntry& entry = it->second;
    TKRVBlobReference reference;
    if (entry.Header.UncompressedSize > 0) {
      // Small when stored + 24 < D, which leaves room for the header and the page's count word on
      // an empty page. For example, with D = 4000, 3975 bytes go small and 3976 go large.
      reference = entry.Header.StoredSize + 24 < DataSize() ? StoreSmall(sessionID, entry) : StoreLarge(sessionID, entry);
    }
    SetReference(record, i, reference);
    // Empty values get the default reference (page -1) and a NULL field.
    SetFieldNull(record, i, !reference.Stored());
    // Dropping the entry after writing the reference leaves the slot with key 0 and the stored
    // reference only.
    FreeEntry(record, i);
  }
}

TKRVBlobReference TKRVDiskBlobManager::StoreSmall(int32_t sessionID, const TEntry& entry) {
  const int32_t need = static_cast<int32_t>(entry.Header.StoredSize) + kBlobHeaderSize;
  const int32_t d = DataSize();
  int32_t pageNo = -1;
  TKRVPinnedPage page;
  // The index names a page with room when it knows one; otherwise a new page starts with count 0.
  if (pageIndex_.FindPageWithRoom(sessionID, need, pageNo)) {
    page = OwnPage(sessionID, pageNo, 20162);
  } else {
    page = NewPage(sessionID);
    pageNo = page->PageNo;
  }
  uint8_t* data = page->PageData();
  const int count = LoadU16(data);
  int64_t end = 2;
  std::vector<int16_t> ids;
  for (int i = 0; i < count && end + kBlobHeaderSize <= d; ++i) {
    ids.push_back(static_cast<int16_t>(LoadU16(data + end)));
    // Walks past the existing values to find the first free byte and the ids in use.
    end += kBlobHeaderSize + LoadI64(data + end + 6);
  }
  // Raises 20290 when the index named a page that lacks the room, with the count, end, need, page
  // size and the index's used bytes as details.
  if (end + need > d)
    throw KRVError(20290, count, end, need, d, pageIndex_.GetUsedBytes(sessionID, pageNo));
  // The search starts at the page's count and wraps within int16. It skips -1, 255 and ids in use,
  // and after 65536 tries raises 20172.
  int16_t id = static_cast<int16_t>(count);
  for (int tries = 0;; ++tries) {
    if (tries > 65536) throw KRVError(20172);
    if (id != kLargeID && id != kAmbiguousID && std::find(ids.begin(), ids.end(), id) == ids.end()) break;
    id = static_cast<int16_t>(id + 1);
  }
  // The index first: a refusal leaves the page as it was.
  pageIndex_.BytesAdded(sessionID, pageNo, need);
  StoreHeader(data + end, static_cast<uint16_t>(id), entry.Header);
  if (entry.Header.StoredSize > 0)
    std::memcpy(data + end + kBlobHeaderSize, entry.Stored.data(), static_cast<size_t>(entry.Header.StoredSize));
  StoreU16(data, static_cast<uint16_t>(count + 1));
  page->Dirty = true;
  return TKRVBlobReference{pageNo, id};
}

TKRVBlobReference TKRVDiskBlobManager::StoreLarge(int32_t sessionID, const TEntry& entry) {
  const int64_t d = DataSize();
  const int64_t stored = entry.Header.StoredSize;
  std::vector<int32_t> dataPages;
  TKRVPinnedPage first = NewPage(sessionID);
  const int32_t firstNo = first->PageNo;
  // A large value's header carries id 0, which IsLarge relies on to tell its first page from a
  // small page.
  StoreHeader(first->PageData(), 0, entry.Header);
  dataPages.push_back(firstNo);
  // The stored bytes, page after page; `page` ends as the last data page.
  TKRVPinnedPage page;
  // The first page takes up to D - 32 bytes after its header and descriptor.
  int64_t done = std::min(d - kLargeDataOffset, stored);
  std::memcpy(first->PageData() + kLargeDataOffset, entry.Stored.data(), static_cast<size_t>(done));
  int64_t offset = kLargeDataOffset + done;
  while (done < stored) {
    page = NewPage(sessionID);
    dataPages.push_back(page->PageNo);
    const int64_t n = std::min(d, stored - done);
    std::memcpy(page->PageData(), entry.Stored.data() + done, static_cast<size_t>(n));
    done += n;
    // `offset` ends as the number of bytes used on the last data page, where the list starts.
    offset = n;
  }
  // The list right after the last byte, or from the start of a new page.
  TKRVPage* listPage = page ? page.get() : first.get();
  TKRVPinnedPage extra;
  // For example, with D = 4000 and 3968 stored bytes the first page is full (offset 4000), so the
  // list starts at 0 on a new page.
  if (offset + 4 > d) {
    extra = NewPage(sessionID);
    listPage = extra.get();
    offset = 0;
  }
  const int32_t listFirst = listPage->PageNo;
  const auto listOffset = static_cast<uint16_t>(offset);
  std::vector<TKRVPinnedPage> listPages;
  // The list holds every data page, the first page included, each as one i32 entry.
  for (int32_t number : dataPages) {
    if (offset + 4 > d) {
      TKRVPinnedPage next = NewPage(sessionID);
      StoreI32(listPage->Buffer + kPageNextOffset, next->PageNo);
      listPage = next.get();
      // Further list pages are kept pinned in `listPages` until the function returns.
      listPages.push_back(std::move(next));
      offset = 0;
    }
    StoreI32(listPage->PageData() + offset, number);
    offset += 4;
  }
  // The descriptor points at where the list begins, which may be on the last data page or on a
  // page of its own.
  uint8_t* descriptor = first->PageData() + kDescriptorOffset;
  StoreI32(descriptor, listFirst);
  StoreU16(descriptor + 4, listOffset);
  StoreI32(descriptor + 6, static_cast<int32_t>(dataPages.size()));
  return TKRVBlobReference{firstNo, kLargeID};
}

// ---- deleting ----

void TKRVDiskBlobManager::DeleteValue(int32_t sessionID, TKRVBlobReference reference) {
  if (!reference.Stored()) return;
  if (!IsLarge(sessionID, reference)) {
    DeleteSmall(sessionID, reference);
    return;
  }
  const TLargeLayout layout = LargeLayout(sessionID, reference.PageNo);
  // Data pages and list pages can be the same page, so the numbers are sorted and deduplicated
  // before removal.
  std::vector<int32_t> gone = layout.DataPages;
  gone.insert(gone.end(), layout.ListPages.begin(), layout.ListPages.end());
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // Every page is checked before any is removed, so a failed check frees nothing.
  for (int32_t pageNo : gone) OwnPage(sessionID, pageNo, 20162);
  for (int32_t pageNo : gone) pages_.RemovePage(sessionID, pageNo);
}

void TKRVDiskBlobManager::DeleteSmall(int32_t sessionID, TKRVBlobReference reference) {
  TKRVPinnedPage page = OwnPage(sessionID, reference.PageNo, 20171);
  uint8_t* data = page->PageData();
  const int64_t d = DataSize();
  const int count = LoadU16(data);
  int64_t offset = 2;
  for (int i = 0; i < count && offset + kBlobHeaderSize <= d; ++i) {
    const int64_t size = kBlobHeaderSize + LoadI64(data + offset + 6);
    // A negative size or a value running past the page end stops the search and leads to 20171.
    if (size < kBlobHeaderSize || offset + size > d) break;
    if (static_cast<int16_t>(LoadU16(data + offset)) != reference.ID) {
      offset += size;
      continue;
    }
    // The index is told first, as in StoreSmall, so a refusal leaves the page unchanged.
    pageIndex_.BytesRemoved(sessionID, reference.PageNo, static_cast<int32_t>(size));
    // The values after this one move down to keep the page without gaps, and the freed tail is
    // zeroed.
    std::memmove(data + offset, data + offset + size, static_cast<size_t>(d - offset - size));
    std::memset(data + d - size, 0, static_cast<size_t>(size));
    StoreU16(data, static_cast<uint16_t>(count - 1));
    page->Dirty = true;
    // A page whose last value went is unpinned and removed.
    if (count == 1) {
      page.Release();
      pages_.RemovePage(sessionID, reference.PageNo);
    }
    return;
  }
  throw KRVError(20171);
}

}  // namespace korvel
