#pragma once
// The names of files with more than one link met in one scan, and the one
// name of each file that the scan measures. The choice is a function of the
// tree alone, whatever order the walks meet the names in: a name outside
// every Trash comes before a name inside one, then the first in the byte
// order of their paths. The others are exclusions.
//
// The walks ask as they meet each name (admit). A name behind the file's
// best so far is refused at once; a better one is measured and the one it
// displaces, measured before it, is handed back once every walk has ended
// (displaced) so the scan can take it out of the tree and the folders above
// it again. When the walks meet the best name first, nothing is taken out.
// The index rows of these files wait for the end (measured), so a displaced
// name never reaches the index.
//
//   HardLinkNames names;
//   if (names.admit(volume, inode, name, inTrash)) { count it in its folder }
//   … every walk ends …
//   names.forEachFile([](const Name& measured, const std::vector<OtherName>& others) { rows });
//   for (const HardLinkNames::Name& gone : names.displaced()) { take it out of the tree }
//
// Paths are kept in blocks of the object's own, so a name costs no
// allocation of its own; the views it hands out live as long as it does.
//
// Thread safety: admit() from any number of walks at once (32 shards, each
// behind its own lock held for a comparison and a few stores); the readers
// after the walks have ended.

#include "core/scan/DiskNode.hpp"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class HardLinkNames {
public:
    // One name with what was measured under it: an index row.
    struct Name {
        std::string_view path;
        qint64 logical = 0;
        qint64 allocated = 0;
        bool estimated = false;
        std::optional<double> modified; // seconds since 2001
        std::optional<double> created;
        bool operator==(const Name&) const = default;
    };
    // A name that is not measured. displaced: it was, with these sizes,
    // until a better name of its file came up.
    struct OtherName {
        std::string_view path;
        qint64 logical = 0;
        qint64 allocated = 0;
        bool displaced = false;
    };

    explicit HardLinkNames(int shardCount = 32);
    ~HardLinkNames();
    HardLinkNames(const HardLinkNames&) = delete;
    HardLinkNames& operator=(const HardLinkNames&) = delete;

    // Whether this name is, for now, the one measured of the file (volume,
    // inode). False: another name comes before it, and this one is an
    // exclusion. The path is copied.
    bool admit(quint64 volume, quint64 inode, const Name& name, bool inTrash);

    // Every file met: the name measured and the others, files in no
    // particular order, the others in the order they were met or displaced.
    void forEachFile(const std::function<void(const Name& measured, const std::vector<OtherName>& others)>& visit) const;

    // The displaced names with the sizes they were measured with, in path order.
    std::vector<Name> displaced() const;

    // Whether a comes before b as the name to measure.
    static bool comesBefore(bool aInTrash, std::string_view a, bool bInTrash, std::string_view b);

private:
    struct Identity {
        quint64 volume = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        size_t operator()(const Identity& id) const noexcept
        {
            return std::hash<quint64>()(id.volume * 0x9E3779B97F4A7C15ULL ^ id.inode);
        }
    };
    static constexpr quint32 kNone = 0xFFFFFFFF;
    // The measured name of a file; its other names are a chain in the shard.
    struct File {
        const char* path = nullptr;
        quint32 pathSize = 0;
        quint32 firstOther = kNone;
        qint64 logical = 0;
        qint64 allocated = 0;
        double modified = 0; // NaN: unknown
        double created = 0;
        bool estimated = false;
        bool inTrash = false;
    };
    struct Other {
        const char* path;
        quint32 pathSize;
        quint32 next;
        qint64 logical;
        qint64 allocated;
        bool displaced;
    };
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<Identity, File, IdentityHash> files;
        std::vector<Other> others;
        std::vector<std::unique_ptr<char[]>> blocks; // path bytes; never moved
        size_t blockUsed = 0;
        size_t blockSize = 0;
        const char* keep(std::string_view text);
    };
    static Name nameOf(const File& file);
    std::vector<std::unique_ptr<Shard>> shards_;
};

// The tree with the given names taken out: each name's node leaves its
// folder (or, where the folder rolled it up, the roll-up shrinks by it), and
// every folder, package and roll-up above it loses its sizes and one file.
// Names are absolute paths below root, as the walk spells them (the bytes on
// disk); names not below root are ignored. Untouched subtrees are shared
// with the given tree; changed nodes keep their ids.
DiskNodePtr withdrawNames(const DiskNodePtr& root, const std::vector<HardLinkNames::Name>& names);

} // namespace qv
