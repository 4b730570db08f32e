/*
 * Reads one table's content from raw pages and claims each page it reaches, together with the type
 * that page must have. Run reads the metadata file, decodes fields, indexes and constraints, then
 * two root page numbers; it then walks the record page index, the BLOB page index when there is
 * one, and each index tree level by level. Record pages listed by the record page index are then
 * read slot by slot, and the BLOB pages their non-null BLOB fields refer to are checked and
 * claimed. Every inconsistency becomes a text in problems. Each Walk call runs one TTableWalk over
 * the caller's references.
 */
#include "engine/disk/table_content_walker.h"

#include <map>
#include <set>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/common/memory_stream.h"
#include "engine/core/btree_page.h"
#include "engine/core/constraint_def.h"
#include "engine/core/field_def.h"
#include "engine/core/index_def.h"
#include "engine/core/record_layout.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_page_header.h"
#include "engine/disk/page_types.h"
#include "engine/disk/small_record_page.h"

namespace korvel {

namespace {

// Size of a page index leaf's value, the u16 record or byte count that follows the key.
constexpr int kPageIndexRefSize = 2;

class TTableWalk {
 public:
  TTableWalk(const TKRVTableListEntry& table, const TKRVRawPages& pages,
             const std::function<void(int32_t, uint16_t)>& claim, std::vector<std::string>& problems)
      : table_(table), pages_(pages), claim_(claim), problems_(problems), d_(pages.PageSize() - kDiskPageHeaderSize) {}

  void Run() {
    std::vector<uint8_t> content;
    std::vector<int32_t> chain;
    std::string problem;
    // A damaged metadata chain ends the walk here without a problem of its own.
    if (!ReadRawTransactedFile(pages_, table_.MetadataPageNo, ptTableMetaData, content, chain, problem)) return;
    TKRVFieldDefs fields;
    TKRVIndexDefs indexes;
    int32_t recordRoot = -1, blobRoot = -1;
    try {
      TKRVMemoryStream stream;
      stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
      stream.SetPosition(0);
      fields.LoadFromStream(stream);
      fields.ComputeOffsets();
      // The stream order is fields, indexes, constraints, then two i32 roots; constraints are read
      // only to reach the roots.
      indexes.LoadFromStream(stream);
      TKRVConstraintDefs constraints;
      constraints.LoadFromStream(stream);
      uint8_t raw[8];
      stream.ReadBuffer(raw, 8);
      recordRoot = LoadI32(raw);
      blobRoot = LoadI32(raw + 4);
    } catch (const EKRVException& error) {
      Problem(std::string("its metadata cannot be read: ") + error.what());
      return;
    }
    std::map<int32_t, int32_t> recordPages, blobPages;
    Tree(recordRoot, "record page index", &recordPages);
    // A BLOB root of -1 means the table has no BLOB page index, while a missing record root is
    // reported by Tree.
    if (blobRoot != -1) Tree(blobRoot, "BLOB page index", &blobPages);
    // Index trees pass no map, so their leaf entries are not collected.
    for (int i = 0; i < indexes.Count(); ++i) Tree(indexes.GetItem(i).RootPageNo(), indexes.GetItem(i).Name(), nullptr);
    Records(fields, recordPages, blobPages);
  }

 private:
  void Problem(const std::string& text) { problems_.push_back(text); }

  // An unreadable page is reported here; a page of the wrong type only returns false, leaving the
  // report to the caller.
  bool Read(int32_t pageNo, std::vector<uint8_t>& bytes, uint16_t type) {
    if (!pages_.Read(pageNo, bytes)) {
      Problem("page " + std::to_string(pageNo) + " cannot be read");
      return false;
    }
    if (LoadU16(bytes.data() + kPageTypeOffset) != type) return false;
    return true;
  }

  // Claims every page of a tree; a page index's leaf entries go to `entries`.
  void Tree(int32_t root, const std::string& name, std::map<int32_t, int32_t>* entries) {
    if (root < 0) {
      Problem("the " + name + " has no root");
      return;
    }
    // The tree is walked one level at a time; seen catches a page reached twice within this tree.
    std::vector<int32_t> level = {root};
    std::set<int32_t> seen;
    std::vector<uint8_t> bytes;
    for (int depth = 0; !level.empty(); ++depth) {
      if (depth > 32) {
        Problem("the " + name + " is deeper than 32 levels");
        return;
      }
      std::vector<int32_t> below;
      bool leaves = false;
      for (int32_t pageNo : level) {
        if (!seen.insert(pageNo).second) {
          Problem("the " + name + " reaches page " + std::to_string(pageNo) + " twice");
          return;
        }
        // The page is claimed before it is read, so it counts as reached even when it turns out
        // damaged.
        claim_(pageNo, ptTableIndex);
        if (!Read(pageNo, bytes, ptTableIndex)) return;
        const uint8_t* data = bytes.data() + kDiskPageHeaderSize;
        const bool leaf = data[1] != 0;
        const int32_t keySize = LoadU16(data + 12), count = LoadU16(data + 14);
        const int32_t start = kBTreeHeaderSize + LoadU16(data + 16);
        const int32_t extra = data[11] != 0 ? 6 : 0;
        // An entry is its key plus a leaf value (2 bytes in a page index, 6 elsewhere) or a child
        // reference, plus 6 more when byte 11 is set. A page index leaf with 4-byte keys takes 6
        // bytes an entry, so 100 entries from start s need 600 + s bytes of the data area.
        const int32_t entry = keySize + (leaf ? (entries ? kPageIndexRefSize : 6) : kNodeRefSize) + extra;
        // Below the root, each page of a level must have the same leaf flag as the page before it;
        // the level's first page sets it.
        if (int64_t{count} * entry + start > d_ || (depth > 0 && leaves != leaf && pageNo != level.front())) {
          Problem("the " + name + " page " + std::to_string(pageNo) + " is damaged");
          return;
        }
        leaves = leaf;
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t* e = data + start + i * entry;
          if (!leaf) {
            // An inner entry's child page number follows its key.
            below.push_back(LoadI32(e + keySize));
          } else if (entries != nullptr) {
            (*entries)[LoadI32(e)] = LoadU16(e + keySize);
          }
        }
      }
      level = std::move(below);
    }
  }

  void Records(const TKRVFieldDefs& fields, const std::map<int32_t, int32_t>& recordPages,
               const std::map<int32_t, int32_t>& blobPages) {
    // Zero or less means one storage record is larger than a page's data area.
    const int32_t perPage = TKRVSmallRecordPage::RecordsPerPageFor(d_, fields.StorageRecordSize());
    if (perPage <= 0) {
      Problem("its records cannot fit a page");
      return;
    }
    std::vector<uint8_t> bytes, memory(static_cast<size_t>(fields.MemoryRecordSize()));
    std::map<int32_t, int32_t> blobBytes;
    std::set<int32_t> blobClaimed;
    for (const auto& [pageNo, count] : recordPages) {
      claim_(pageNo, ptTableRecord);
      // The page must be a record page and carry the table's ID as its owner.
      if (!Read(pageNo, bytes, ptTableRecord) || LoadI32(bytes.data() + kPageOwnerOffset) != table_.TableID) {
        Problem("record page " + std::to_string(pageNo) + " is not one of the table's");
        continue;
      }
      TKRVSmallRecordPage page(bytes.data() + kDiskPageHeaderSize, d_, perPage, fields.StorageRecordSize());
      if (page.RecordCount() != count)
        Problem("record page " + std::to_string(pageNo) + " holds " + std::to_string(page.RecordCount()) +
                " records, its index entry says " + std::to_string(count));
      for (int32_t slot = page.FirstRecord(); slot >= 0; slot = page.NextRecord(slot)) {
        // Records are converted to the memory layout so that null flags and BLOB references can be
        // read by field.
        StorageToMemoryRecord(fields, page.Slot(slot), memory.data());
        for (int f = 0; f < fields.Count(); ++f) {
          if (!IsBlobType(fields.GetItem(f).StorageType()) || IsFieldNull(memory.data(), f)) continue;
          const uint8_t* reference = memory.data() + fields.GetItem(f).MemoryOffset();
          // A BLOB reference is the page number (i32) followed by the value's id (i16).
          Blob(LoadI32(reference), static_cast<int16_t>(LoadU16(reference + 4)), blobBytes, blobClaimed);
        }
      }
    }
    for (const auto& [pageNo, used] : blobBytes) {
      auto it = blobPages.find(pageNo);
      // A page the records use but the BLOB page index lacks is reported against a count of 0.
      if (it == blobPages.end() || it->second != used)
        Problem("BLOB page " + std::to_string(pageNo) + " uses " + std::to_string(used) +
                " bytes, the BLOB page index says " + std::to_string(it == blobPages.end() ? 0 : it->second));
    }
  }

  // One value a record refers to.
  void Blob(int32_t pageNo, int16_t id, std::map<int32_t, int32_t>& blobBytes, std::set<int32_t>& claimed) {
    // A page number of zero or less means the field holds no stored value.
    if (pageNo <= 0) return;
    std::vector<uint8_t> bytes;
    const std::string where = "BLOB page " + std::to_string(pageNo);
    if (!Read(pageNo, bytes, ptTableBlob) || LoadI32(bytes.data() + kPageOwnerOffset) != table_.TableID) {
      // A page that fails is still claimed, so it counts as reached.
      claim_(pageNo, ptTableBlob);
      Problem(where + " is not one of the table's");
      return;
    }
    const uint8_t* data = bytes.data() + kDiskPageHeaderSize;
    // An id of -1, or 255 on a page whose value count is 0, means a large value; anything else is
    // a small value on a shared page.
    if (id != -1 && !(id == 255 && LoadU16(data) == 0)) {
      if (claimed.insert(pageNo).second) {
        claim_(pageNo, ptTableBlob);
        int64_t offset = 2;
        // Small values follow a u16 count, each a 22-byte header with its length at byte 6, then
        // the bytes. Values of 100 and 50 bytes take offset from 2 to 124 to 196, so the page uses
        // 194 bytes.
        for (int i = 0; i < LoadU16(data) && offset + 22 <= d_; ++i) offset += 22 + LoadI64(data + offset + 6);
        if (offset > d_) Problem(where + " holds more than fits it");
        blobBytes[pageNo] = static_cast<int32_t>(offset - 2);
      }
      int64_t offset = 2;
      // The id is searched on every reference, even to a page already claimed.
      for (int i = 0; i < LoadU16(data) && offset + 22 <= d_; ++i, offset += 22 + LoadI64(data + offset + 6))
        if (static_cast<int16_t>(LoadU16(data + offset)) == id) return;
      Problem(where + " holds no value of id " + std::to_string(id));
      return;
    }
    // A large value: its data pages from the list, the list pages through their links.
    const int64_t stored = LoadI64(data + 6);
    int32_t list = LoadI32(data + 22), count = LoadI32(data + 28);
    int64_t offset = LoadU16(data + 26);
    const int64_t capacity = (d_ - TKRVDiskBlobManager::kLargeDataOffset) + (int64_t{count} - 1) * d_;
    // The size must need exactly count pages: with count 2 it must exceed d_ - kLargeDataOffset
    // and be at most 2 * d_ - kLargeDataOffset.
    if (count < 1 || stored > capacity || stored <= capacity - d_) {
      claim_(pageNo, ptTableBlob);
      Problem(where + ": a large value whose page count does not fit its size");
      return;
    }
    std::set<int32_t> own;
    int32_t listed = 0;
    // At most count + 1 list pages are followed, so a looping link stops the walk.
    for (int guard = 0; listed < count && guard <= count; ++guard) {
      if (!Read(list, bytes, ptTableBlob)) {
        Problem(where + ": its page list is broken");
        return;
      }
      own.insert(list);
      // The first list page's page numbers start at the stored offset, later list pages at 0; the
      // set merges duplicates.
      for (; offset + 4 <= d_ && listed < count; offset += 4, ++listed) own.insert(LoadI32(bytes.data() + kDiskPageHeaderSize + offset));
      list = LoadI32(bytes.data() + kPageNextOffset);
      offset = 0;
    }
    if (listed < count) Problem(where + ": its page list is shorter than its size");
    for (int32_t p : own) claim_(p, ptTableBlob);
  }

  const TKRVTableListEntry& table_;
  const TKRVRawPages& pages_;
  const std::function<void(int32_t, uint16_t)>& claim_;
  std::vector<std::string>& problems_;
  int32_t d_;
};

}  // namespace

void TKRVDiskTableContentWalker::Walk(const TKRVTableListEntry& table, const TKRVRawPages& pages,
                                      const std::function<void(int32_t pageNo, uint16_t pageType)>& claim,
                                      std::vector<std::string>& problems) {
  TTableWalk(table, pages, claim, problems).Run();
}

}  // namespace korvel
